#include "window/win32/CommandLine.h"

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Version.h"
#include "version/Module1.h"
#include "version/ReportOutput.h"

namespace CommandLine {
namespace {

// The Linux program's help in the layout of its option parser, without --prefix, which only
// it has.
constexpr std::string_view HelpText =
    "Usage: drvcheck [options]\n"
    "Lists the versions of shared database and run-time components in the system\n"
    "directory, beside the recommended ones. Without --print or --json it opens its\n"
    "window. DRVCHECK.COM, beside DRVCHECK.EXE, takes the same options and is the one\n"
    "that a console waits for.\n"
    "\n"
    "Options:\n"
    "  -h, --help, /?  Displays help on commandline options.\n"
    "  -v, --version   Displays version information.\n"
    "  --print         Write the report to standard output, with LF line ends,\n"
    "                  instead of opening the window.\n"
    "  --json          Write the report to standard output as one JSON object\n"
    "                  (UTF-8), instead of opening the window.\n";

enum class Action { Print, Json, Help, Version, Invalid };

struct Parsed {
  Action action = Action::Invalid;
  std::string error;
};

std::string Utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  }
  return out;
}

std::wstring Utf16(std::string_view text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// As the Linux program's parser (Qt's, with short options run together) takes them: every option
// once or more; after "--" only arguments; "-hv" is -h and -v; unknown options, all of them
// named, are the error before a stray argument; --help before --version before the report.
Parsed Parse(int argc, wchar_t** argv) {
  bool help = false, version = false, print = false, json = false, onlyArguments = false;
  std::vector<std::string> unknown;
  std::optional<std::string> stray;
  const auto take = [&](std::wstring_view option) {
    if (option == L"h" || option == L"help") {
      help = true;
    } else if (option == L"v" || option == L"version") {
      version = true;
    } else if (option == L"print") {
      print = true;
    } else if (option == L"json") {
      json = true;
    } else {
      return false;
    }
    return true;
  };
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view argument = argv[i];
    if (onlyArguments || argument == L"-" || argument.empty() || argument.front() != L'-') {
      if (!onlyArguments && argument == L"/?") {
        help = true;
      } else if (!stray) {
        stray = Utf8(argument);
      }
    } else if (argument == L"--") {
      onlyArguments = true;
    } else if (argument.starts_with(L"--")) {
      const std::wstring_view name = argument.substr(2, argument.find(L'=') - 2);
      if (name.size() + 2 < argument.size() && take(name)) {
        return {Action::Invalid, "Unexpected value after '--" + Utf8(name) + "'."};
      }
      if (!take(name)) unknown.push_back(Utf8(name));
    } else {
      for (std::size_t c = 1; c < argument.size(); ++c) {
        if (!take(argument.substr(c, 1))) unknown.push_back(Utf8(argument.substr(c, 1)));
      }
    }
  }
  if (unknown.size() == 1) return {Action::Invalid, "Unknown option '" + unknown.front() + "'."};
  if (unknown.size() > 1) {
    std::string names;
    for (const std::string& name : unknown) names += (names.empty() ? "" : ", ") + name;
    return {Action::Invalid, "Unknown options: " + names + "."};
  }
  if (stray) return {Action::Invalid, "Unexpected argument '" + *stray + "'."};
  if (help) return {Action::Help, {}};
  if (version) return {Action::Version, {}};
  if (print && json) return {Action::Invalid, "--print and --json cannot be given together."};
  return {json ? Action::Json : Action::Print, {}};
}

// A standard handle that can be written to, or INVALID_HANDLE_VALUE.
HANDLE Given(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
  return GetFileType(handle) == FILE_TYPE_UNKNOWN ? INVALID_HANDLE_VALUE : handle;
}

class Output {
 public:
  Output() : out_(Given(STD_OUTPUT_HANDLE)), err_(Given(STD_ERROR_HANDLE)) {
    if (out_ != INVALID_HANDLE_VALUE && err_ != INVALID_HANDLE_VALUE) return;
    // A GUI program gets no console of its own: the one of the shell that started it, if any.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) return;
    console_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (out_ == INVALID_HANDLE_VALUE) out_ = console_;
    if (err_ == INVALID_HANDLE_VALUE) err_ = console_;
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() {
    if (console_ != INVALID_HANDLE_VALUE) CloseHandle(console_);
  }

  bool Out(std::string_view text) const { return Write(out_, text); }
  bool Err(std::string_view text) const { return Write(err_, text); }

 private:
  // The bytes as they are to a file or a pipe; to a console as its characters, which it shows
  // whatever its code page.
  static bool Write(HANDLE handle, std::string_view text) {
    if (handle == INVALID_HANDLE_VALUE) return false;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
      const std::wstring wide = Utf16(text);
      DWORD written = 0;
      return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
             written == wide.size();
    }
    while (!text.empty()) {
      DWORD written = 0;
      if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0) {
        return false;
      }
      text.remove_prefix(written);
    }
    return true;
  }

  HANDLE out_;
  HANDLE err_;
  HANDLE console_ = INVALID_HANDLE_VALUE;
};

std::string ReportText(Action action) {
  const std::vector<Module1::ReportRow> rows = Module1::CheckComponents();
  if (action == Action::Print) return ReportOutput::PrintText(rows);
  const ReportOutput::JsonHeader header{DRVCHECK_VERSION_TEXT, Module1::SystemDir, std::nullopt};
  return ReportOutput::JsonText(ReportOutput::JsonObject(header, rows));
}

}  // namespace

bool HasOptions(int argc) { return argc > 1; }

int Run(int argc, wchar_t** argv) {
  const Parsed parsed = Parse(argc, argv);
  const Output output;
  switch (parsed.action) {
    case Action::Help: return output.Out(HelpText) ? 0 : 1;
    case Action::Version: return output.Out("drvcheck " DRVCHECK_VERSION_TEXT "\n") ? 0 : 1;
    case Action::Print:
    case Action::Json:
      if (!output.Out(ReportText(parsed.action))) {
        (void)output.Err("drvcheck: could not write the report to standard output (Windows error " +
                         std::to_string(GetLastError()) + ")\n");
        return 1;
      }
      return 0;
    case Action::Invalid: break;
  }
  (void)output.Err("drvcheck: " + parsed.error + '\n' + std::string(HelpText));
  return 2;
}

}  // namespace CommandLine
