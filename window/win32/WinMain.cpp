// DRVCHECK.EXE: the window, or with options the command line (Program.h).
#include <windows.h>

#include <cstdlib>

#include "window/win32/Program.h"

extern "C" int WinMainCRTStartup();
extern "C" int DrvcheckStartup();

// The program's entry point, before the C run-time's.
extern "C" __attribute__((force_align_arg_pointer)) int DrvcheckStartup() {
  Program::LoadDllsFromSystemDirectory();
  return WinMainCRTStartup();
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  return Program::Run(instance, showCommand, __argc, __wargv);
}
