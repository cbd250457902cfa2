// The system's VERSION.DLL called directly, for the tests that compare the project's reader with
// it: whatever the platform layer puts in front of the system's calls, these are the system alone.
#pragma once

#include <windows.h>

#include "winapi/Win32Api.h"

namespace TestWin32 {

struct SystemVersionCalls {
  using SizeFn = DWORD(WINAPI*)(LPCSTR, LPDWORD);
  using DataFn = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
  using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);

  SizeFn size = nullptr;
  DataFn data = nullptr;
  QueryFn query = nullptr;

  [[nodiscard]] bool loaded() const { return size != nullptr && data != nullptr && query != nullptr; }
};

// VERSION.DLL from the system directory; loaded() is false when it or one of the calls is missing.
[[nodiscard]] inline SystemVersionCalls LoadSystemVersionCalls() {
  const HMODULE module = ::LoadLibraryExW(L"version.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return {Win32::EntryPoint<SystemVersionCalls::SizeFn>(module, "GetFileVersionInfoSizeA"),
          Win32::EntryPoint<SystemVersionCalls::DataFn>(module, "GetFileVersionInfoA"),
          Win32::EntryPoint<SystemVersionCalls::QueryFn>(module, "VerQueryValueA")};
}

}  // namespace TestWin32
