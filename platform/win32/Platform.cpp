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
// the same reader, finds.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "platform/Platform.h"
#include "platform/image/VersionResource.h"
#include "platform/win32/HeldFile.h"
#include "platform/win32/Win32Api.h"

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

// Whether the system's reader may be given the held file: the project's reader finds the version
// block that the system's would, in the languages the system asks for (the user's UI language,
// then the system's, as its resource loader takes them).
bool SystemMayRead(const HeldFile& file) {
  const LANGID user = ::GetUserDefaultUILanguage();
  return file.isOpen() &&
         Image::FindVersionResource(file.source(),
                                    Image::PreferredLanguages(user, ::GetSystemDefaultUILanguage(), ParentLanguage(user)))
             .has_value();
}

}  // namespace

DWORD GetFileVersionInfoSizeA(const char* fileName, DWORD* handle) {
  if (handle != nullptr) *handle = 0;
  const HeldFile file(fileName);
  if (!SystemMayRead(file)) return 0;
  return Version().getFileVersionInfoSize(fileName, reinterpret_cast<LPDWORD>(handle));
}

BOOL GetFileVersionInfoA(const char* fileName, DWORD handle, DWORD size, void* data) {
  // Checked afresh: the file may have changed since the size was asked for.
  const HeldFile file(fileName);
  if (!SystemMayRead(file)) return 0;
  return Version().getFileVersionInfo(fileName, handle, size, data);
}

BOOL VerQueryValueA(const void* block, const char* subBlock, void** value, UINT* length) {
  return Version().verQueryValue(block, subBlock, value, length);
}

std::string TextToAnsi(std::string_view text) { return Win32::Narrow(Win32::Widen(text, CP_UTF8), CP_ACP); }
std::string AnsiToText(std::string_view ansi) { return Win32::Narrow(Win32::Widen(ansi, CP_ACP), CP_UTF8); }

}  // namespace Platform
