// DRVCHECK.EXE in a process of its own, used through its window as another program can: the
// button pressed, the text box read, the window closed. Nothing of it runs in the test's process.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace TestWin32 {

class ProgramWindow {
 public:
  // Starts program (a Windows path) in workingDirectory, or in the test's own when it is empty,
  // and waits for its window; error says why when it does not come.
  ProgramWindow(const std::wstring& program, const std::wstring& workingDirectory = L"");
  ~ProgramWindow();
  ProgramWindow(const ProgramWindow&) = delete;
  ProgramWindow& operator=(const ProgramWindow&) = delete;

  [[nodiscard]] bool ready() const { return text1_ != nullptr && command1_ != nullptr; }
  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] bool running() const;

  // Presses Command1 and returns when the check it starts has put its report in Text1; false
  // when the program no longer answers.
  [[nodiscard]] bool PressCommand1();
  [[nodiscard]] std::optional<std::wstring> Text1() const;

  // As a person would before and after a check: types into Text1, and copies all of its text to
  // the clipboard. false when the program no longer answers.
  [[nodiscard]] bool TypeIntoText1(std::wstring_view text);
  [[nodiscard]] bool CopyText1();

  // Closes the window and waits for the program to end: its exit code, or nothing when it does
  // not end in time.
  [[nodiscard]] std::optional<DWORD> Close();

 private:
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
  HWND text1_ = nullptr;
  HWND command1_ = nullptr;
  std::string error_;
};

}  // namespace TestWin32
