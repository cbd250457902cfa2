// Starts a program with the window of DRVCHECK.EXE in a working directory and uses it as a person
// would: types into the text box, presses the button, copies the report to the clipboard, closes
// the window. What the text box held after the check goes to standard output (UTF-8):
//   press_command1.exe PROGRAM WORKING-DIRECTORY
// The exit code is the program's, or 2 when the window did not do its part.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <cstdio>
#include <string>

#include "tests/win32/ProgramWindow.h"
#include "winapi/Win32Api.h"

// The entry point that -municode looks for; GCC knows main alone as one.
int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: press_command1.exe PROGRAM WORKING-DIRECTORY\n", stderr);
    return 2;
  }
  TestWin32::ProgramWindow window(argv[1], argv[2]);
  if (!window.ready()) {
    std::fprintf(stderr, "press_command1: %s\n", window.error().c_str());
    return 2;
  }
  if (!window.TypeIntoText1(L"typed") || !window.PressCommand1()) {
    std::fputs("press_command1: the program is gone after the button was pressed\n", stderr);
    return 2;
  }
  const auto text = window.Text1();
  if (!text || !window.CopyText1()) {
    std::fputs("press_command1: the text box does not answer\n", stderr);
    return 2;
  }
  const std::string report = Win32::Narrow(*text);
  if (_setmode(_fileno(stdout), _O_BINARY) == -1 ||
      std::fwrite(report.data(), 1, report.size(), stdout) != report.size() || std::fflush(stdout) != 0) {
    return 2;
  }
  const auto code = window.Close();
  if (!code) {
    std::fputs("press_command1: the program did not end after its window was closed\n", stderr);
    return 2;
  }
  return static_cast<int>(*code);
}
