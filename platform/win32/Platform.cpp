// The Windows calls themselves. VERSION.DLL is loaded from the system directory only, at first
// use, so that a version.dll placed beside the program or in the working directory is never
// the one that runs.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "platform/Platform.h"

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
  const FARPROC proc = ::GetProcAddress(module, name);
  if (proc == nullptr) throw std::runtime_error(std::string("VERSION.DLL lacks ") + name);
  // FARPROC is the generic function-pointer type of GetProcAddress; the detour through void(*)()
  // is the accepted way to convert it without a cast-function-type warning.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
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

std::wstring Widen(std::string_view text, UINT codePage) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int inLength = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(codePage, 0, text.data(), inLength, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(codePage, 0, text.data(), inLength, wide.data(), length);
  return wide;
}

std::string Narrow(const std::wstring& wide, UINT codePage) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int inLength = static_cast<int>(wide.size());
  const int length = ::WideCharToMultiByte(codePage, 0, wide.data(), inLength, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(codePage, 0, wide.data(), inLength, text.data(), length, nullptr, nullptr);
  return text;
}

}  // namespace

UINT GetSystemDirectoryA(char* buffer, UINT size) { return ::GetSystemDirectoryA(buffer, size); }

DWORD GetFileVersionInfoSizeA(const char* fileName, DWORD* handle) {
  return Version().getFileVersionInfoSize(fileName, reinterpret_cast<LPDWORD>(handle));
}

BOOL GetFileVersionInfoA(const char* fileName, DWORD handle, DWORD size, void* data) {
  return Version().getFileVersionInfo(fileName, handle, size, data);
}

BOOL VerQueryValueA(const void* block, const char* subBlock, void** value, UINT* length) {
  return Version().verQueryValue(block, subBlock, value, length);
}

std::string TextToAnsi(std::string_view text) { return Narrow(Widen(text, CP_UTF8), CP_ACP); }
std::string AnsiToText(std::string_view ansi) { return Narrow(Widen(ansi, CP_ACP), CP_UTF8); }

}  // namespace Platform
