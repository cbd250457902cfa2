#include "tests/win32/ProgramWindow.h"

#include <vector>

#include "winapi/Win32Api.h"
#include "window/Form1Design.h"

namespace TestWin32 {
namespace {

// Ample for a loaded machine: a check of 48 files takes milliseconds.
constexpr DWORD AnswerTimeout = 120'000;
constexpr DWORD StartTimeout = 60'000;
constexpr DWORD PollInterval = 50;

}  // namespace

ProgramWindow::ProgramWindow(const std::wstring& program, const std::wstring& workingDirectory) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  std::wstring commandLine = L"\"" + program + L"\"";
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup, &process_)) {
    error_ = "could not start the program (error " + std::to_string(GetLastError()) + ")";
    process_ = {};
    return;
  }
  const std::wstring caption = Win32::Widen(Form1Design::Caption);
  for (DWORD waited = 0; waited < StartTimeout && window_ == nullptr; waited += PollInterval) {
    if (!running()) break;
    // Of the windows with this caption, the one that belongs to this process.
    for (HWND candidate = FindWindowExW(nullptr, nullptr, nullptr, caption.c_str()); candidate != nullptr;
         candidate = FindWindowExW(nullptr, candidate, nullptr, caption.c_str())) {
      DWORD owner = 0;
      GetWindowThreadProcessId(candidate, &owner);
      if (owner == process_.dwProcessId && IsWindowVisible(candidate)) window_ = candidate;
    }
    if (window_ == nullptr) Sleep(PollInterval);
  }
  if (window_ == nullptr) {
    error_ = running() ? "no window called \"" + std::string(Form1Design::Caption) + "\"" : "the program ended";
    return;
  }
  text1_ = FindWindowExW(window_, nullptr, L"Edit", nullptr);
  command1_ = FindWindowExW(window_, nullptr, L"Button", nullptr);
  if (!ready()) error_ = "the window lacks its text box or its button";
}

ProgramWindow::~ProgramWindow() {
  if (process_.hProcess == nullptr) return;
  if (running()) TerminateProcess(process_.hProcess, 1);
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

bool ProgramWindow::running() const {
  return process_.hProcess != nullptr && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

bool ProgramWindow::PressCommand1() {
  // The button sends its click to the window and the check runs there, before this returns.
  DWORD_PTR result = 0;
  return ready() && SendMessageTimeoutW(command1_, BM_CLICK, 0, 0, SMTO_NORMAL, AnswerTimeout, &result) != 0 &&
         running();
}

std::optional<std::wstring> ProgramWindow::Text1() const {
  DWORD_PTR length = 0;
  if (!ready() || !SendMessageTimeoutW(text1_, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, AnswerTimeout, &length)) {
    return std::nullopt;
  }
  std::vector<wchar_t> text(length + 1);
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(text1_, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL,
                           AnswerTimeout, &copied)) {
    return std::nullopt;
  }
  return std::wstring(text.data(), copied);
}

bool ProgramWindow::TypeIntoText1(std::wstring_view text) {
  DWORD_PTR result = 0;
  for (wchar_t c : text) {
    if (!ready() || !SendMessageTimeoutW(text1_, WM_CHAR, c, 1, SMTO_NORMAL, AnswerTimeout, &result)) return false;
  }
  return running();
}

bool ProgramWindow::CopyText1() {
  DWORD_PTR result = 0;
  return ready() && SendMessageTimeoutW(text1_, EM_SETSEL, 0, -1, SMTO_NORMAL, AnswerTimeout, &result) &&
         SendMessageTimeoutW(text1_, WM_COPY, 0, 0, SMTO_NORMAL, AnswerTimeout, &result) && running();
}

std::optional<DWORD> ProgramWindow::Close() {
  if (process_.hProcess == nullptr) return std::nullopt;
  if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process_.hProcess, AnswerTimeout) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  if (!GetExitCodeProcess(process_.hProcess, &code)) return std::nullopt;
  return code;
}

}  // namespace TestWin32
