// DRVCHECK.COM: DRVCHECK.EXE as a console program, so that cmd.exe and PowerShell wait for it,
// show its output in order and keep its exit status. Typed as `drvcheck`, it is the one that
// runs, since a console looks for .COM before .EXE. With no options it opens the same window.
#include <windows.h>

#include "window/win32/Program.h"

extern "C" int mainCRTStartup();
extern "C" int DrvcheckConsoleStartup();
int wmain(int argc, wchar_t** argv);

extern "C" __attribute__((force_align_arg_pointer)) int DrvcheckConsoleStartup() {
  Program::LoadDllsFromSystemDirectory();
  return mainCRTStartup();
}

int wmain(int argc, wchar_t** argv) { return Program::Run(GetModuleHandleW(nullptr), SW_SHOWDEFAULT, argc, argv); }
