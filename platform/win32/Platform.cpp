// The Windows calls themselves. VERSION.DLL is loaded from the system directory only, at first
// use, so that a version.dll placed beside the program or in the working directory is never
// the one that runs.
//
// The system's reader of version resources takes a file at its word, and faults inside its own
// code (where nothing can catch it) on files whose offsets lead outside them. So it is given a
// file only when the project's own reader, which reads a file as the system does and refuses
// every file the system cannot read safely, finds a version in it under the languages the system
// asks for; and only while the file is held, so that it cannot change between that check and the
// system's read. Any other file has no version, exactly as the Linux build, which reads it with
// the same reader, finds. Under Wine a Linux process is not bound by the hold: there the calls
// run inside a fault guard, into a buffer fenced by pages that fault, and what they give back
// counts only when it is what was checked.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/SystemReach.h"
#include "image/VersionResource.h"
#include "platform/Platform.h"
#include "platform/win32/FaultGuard.h"
#include "platform/win32/FencedBuffer.h"
#include "platform/win32/HeldFile.h"
#include "winapi/Win32Api.h"

namespace Platform {
namespace {

using GetFileVersionInfoSizeFn = DWORD(WINAPI*)(LPCSTR, LPDWORD);
using GetFileVersionInfoFn = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
using VerQueryValueFn = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);

struct VersionLibrary {
  GetFileVersionInfoSizeFn getFileVersionInfoSize;
  GetFileVersionInfoFn getFileVersionInfo;
  VerQueryValueFn verQueryValue;
};

HMODULE LoadFromSystemDirectory(const wchar_t* name) {
  HMODULE module = ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module != nullptr || ::GetLastError() != ERROR_INVALID_PARAMETER) return module;
  // Systems without the search flags: name the file in the system directory in full.
  wchar_t dir[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(dir, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  const std::wstring path = std::wstring(dir, length) + L"\\" + name;
  return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

template <typename Fn>
Fn Resolve(HMODULE module, const char* name) {
  const Fn function = Win32::EntryPoint<Fn>(module, name);
  if (function == nullptr) throw std::runtime_error(std::string("VERSION.DLL lacks ") + name);
  return function;
}

// Loaded on the first call. Should it fail, the exception leaves the static uninitialised and
// the next call tries again.
const VersionLibrary& Version() {
  static const VersionLibrary library = [] {
    HMODULE module = LoadFromSystemDirectory(L"version.dll");
    if (module == nullptr) throw std::runtime_error("VERSION.DLL could not be loaded");
    return VersionLibrary{
        Resolve<GetFileVersionInfoSizeFn>(module, "GetFileVersionInfoSizeA"),
        Resolve<GetFileVersionInfoFn>(module, "GetFileVersionInfoA"),
        Resolve<VerQueryValueFn>(module, "VerQueryValueA"),
    };
  }();
  return library;
}

}  // namespace

UINT GetSystemDirectoryA(char* buffer, UINT size) { return ::GetSystemDirectoryA(buffer, size); }

namespace {

// Under a locale known by name only (its UI language is a custom one), the resource loader also
// asks for the language of the locale's parent ("de" of "de-BE") with SUBLANG_NEUTRAL; 0 for none.
std::uint16_t ParentLanguage(LANGID user) {
  if (user != LOCALE_CUSTOM_DEFAULT && user != LOCALE_CUSTOM_UNSPECIFIED) return 0;
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) == 0) return 0;
  std::wstring parent(name);
  const auto dash = parent.rfind(L'-');
  if (dash == std::wstring::npos) return 0;
  parent.resize(dash);
  const LCID lcid = ::LocaleNameToLCID(parent.c_str(), 0);
  if (lcid == 0 || LANGIDFROMLCID(lcid) == LOCALE_CUSTOM_UNSPECIFIED) return 0;
  return static_cast<std::uint16_t>(MAKELANGID(PRIMARYLANGID(LANGIDFROMLCID(lcid)), SUBLANG_NEUTRAL));
}

// Where the held file's version block lies, when the system's reader may be given the file: the
// project's reader finds the block that the system's would, in the languages the system asks for
// (the user's UI language, then the system's, as its resource loader takes them), and reads the
// same bytes the system would.
std::optional<Image::Location> SystemMayRead(const HeldFile& file) {
  if (!file.isOpen()) return std::nullopt;
  const LANGID user = ::GetUserDefaultUILanguage();
  const auto location = Image::FindVersionResourceInSystemReach(
      file.source(), Image::PreferredLanguages(user, ::GetSystemDefaultUILanguage(), ParentLanguage(user)));
  if (!location) return std::nullopt;
  return *location;
}

// Whether the name still leads to the file that was checked. The share mode keeps Windows
// processes from changing it, but not a Linux process under Wine, which can rename another file
// over it while the system reads: then what the system read is not what was checked.
bool StillTheSameFile(const char* fileName, const HeldFile& checked) {
  const HeldFile now(fileName);
  return now.isOpen() && now.identity() == checked.identity();
}

// Whether the block the system copied is the one the project's reader found in the held file,
// as far as the block's own length and the buffer reach (past its length the system writes a
// mark of its own).
bool CopiedWhatWasChecked(const HeldFile& file, const Image::Location& location, const std::uint8_t* copied,
                          DWORD size) {
  std::vector<std::uint8_t> checked(std::min<std::size_t>(location.size, size));
  if (!file.source().read(location.offset, checked)) return false;
  if (checked.size() >= 2) {
    const std::size_t declared = Image::DeclaredLength(std::span<const std::uint8_t, 2>(checked.data(), 2));
    checked.resize(std::min(checked.size(), declared));
  }
  return std::equal(checked.begin(), checked.end(), copied);
}

// Under Wine the system's reader answers for a name that Wine ships a built-in DLL of with the
// built-in's resources (unless the load order says native first), whatever file lies under the
// name. Such a block counts when it is the one the project's reader finds in Wine's built-in of
// that name, in the directories Wine names to its processes: WINEDLLDIR0 (the installation's),
// then WINEDLLDIR1... (WINEDLLPATH), each as an NT path, the 32-bit built-ins in i386-windows.
bool CopiedFromWineBuiltin(const char* fileName, const std::uint8_t* copied, DWORD size) {
  const std::string_view path(fileName);
  const std::size_t slash = path.find_last_of("\\/");
  const std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  if (name.empty()) return false;
  for (int n = 0; n < 64; ++n) {
    const std::wstring variable = L"WINEDLLDIR" + std::to_wstring(n);
    wchar_t value[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(variable.c_str(), value, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) break;
    std::wstring dir(value, length);
    if (dir.rfind(L"\\??\\", 0) == 0) dir.erase(0, 4);
    const std::string ansiDir = Win32::Narrow(dir, CP_ACP);
    for (const std::string& candidate : {ansiDir + "\\i386-windows\\" + name, ansiDir + "\\" + name}) {
      const HeldFile builtin(candidate.c_str());
      const auto location = SystemMayRead(builtin);
      if (location && CopiedWhatWasChecked(builtin, *location, copied, size)) return true;
    }
  }
  return false;
}

// The most the size call may ask for. For a PE file the system asks for a few times the block
// (room for a converted copy); for an NE file it goes by the length that the resource table gives
// the resource, up to 32 MiB and more where the block is far shorter. The system then reads the
// version all the same, so such a size is taken; past 256 MiB it is the system taking a length at
// its word (it asks for gigabytes, and fails), not a version. Whatever the size, what the system
// writes stays inside the buffer: it is fenced.
constexpr DWORD MostBuffer = DWORD{1} << 28;

}  // namespace

// Each call holds the file, checks it, and hands it to the system inside the fault guard; what
// the system gives back counts only while the name still leads to the file that was checked.
DWORD GetFileVersionInfoSizeA(const char* fileName, DWORD* handle) {
  if (handle != nullptr) *handle = 0;
  const HeldFile file(fileName);
  const auto location = SystemMayRead(file);
  if (!location) return 0;
  const VersionLibrary& version = Version();
  DWORD size = 0;
  ::DWORD systemHandle = 0;
  auto call = [&] { size = version.getFileVersionInfoSize(fileName, &systemHandle); };
  if (!RunGuarded(call) || !StillTheSameFile(fileName, file) || size > MostBuffer) return 0;
  if (handle != nullptr) *handle = static_cast<DWORD>(systemHandle);
  return size;
}

BOOL GetFileVersionInfoA(const char* fileName, DWORD handle, DWORD size, void* data) {
  if (data == nullptr || size == 0) return 0;
  // Checked afresh: the file may have changed since the size was asked for.
  const HeldFile file(fileName);
  const auto location = SystemMayRead(file);
  if (!location) return 0;
  const VersionLibrary& version = Version();
  const FencedBuffer buffer(size);
  if (buffer.data() == nullptr) return 0;
  BOOL filled = 0;
  auto call = [&] { filled = version.getFileVersionInfo(fileName, handle, size, buffer.data()); };
  if (!RunGuarded(call) || !filled || !StillTheSameFile(fileName, file) ||
      !(CopiedWhatWasChecked(file, *location, buffer.data(), size) ||
        CopiedFromWineBuiltin(fileName, buffer.data(), size))) {
    return 0;
  }
  std::memcpy(data, buffer.data(), size);
  return 1;
}

BOOL VerQueryValueA(const void* block, const char* subBlock, void** value, UINT* length) {
  const VersionLibrary& version = Version();
  BOOL found = 0;
  auto call = [&] { found = version.verQueryValue(block, subBlock, value, length); };
  return RunGuarded(call) ? found : 0;
}

std::string TextToAnsi(std::string_view text) { return Win32::Narrow(Win32::Widen(text, CP_UTF8), CP_ACP); }
std::string AnsiToText(std::string_view ansi) { return Win32::Narrow(Win32::Widen(ansi, CP_ACP), CP_UTF8); }

}  // namespace Platform
