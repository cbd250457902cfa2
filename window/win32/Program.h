// What DRVCHECK.EXE and its console twin DRVCHECK.COM both run: the window, or the command line.
#pragma once

#include <windows.h>

namespace Program {

// Before the C run-time starts: DLLs from the system directory only, and from there the
// window's DLLs, which the programs import late so that none of them (nor what they import) is
// looked for beside the program at start. ole32 and msimg32 are what Wine's own DLLs load late
// for the window, in a way that does not keep to the search set here; loaded first, they are
// found loaded. Ends the process with status 1 when that cannot be done.
void LoadDllsFromSystemDirectory();

// The command line's exit status when it has options (CommandLine.h); else Form1 and its
// message loop until the window is closed.
[[nodiscard]] int Run(HINSTANCE instance, int showCommand, int argc, wchar_t** argv);

}  // namespace Program
