// Small helpers over the Win32 API that every Windows part of the program uses alike: text
// between the program's UTF-8 and the system's UTF-16 or ANSI code page, and entry points that
// an older Windows may lack, looked up at run time.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace Win32 {

// text (in codePage) as UTF-16. A sequence the code page does not have becomes U+FFFD; text too
// long for the system's calls (2 GiB) throws std::length_error.
[[nodiscard]] std::wstring Widen(std::string_view text, UINT codePage = CP_UTF8);

// UTF-16 text in codePage. A character the code page lacks becomes its default character ('?');
// text too long for the system's calls throws std::length_error.
[[nodiscard]] std::string Narrow(std::wstring_view wide, UINT codePage = CP_UTF8);

// The entry point name of module as a pointer of type Function, or nullptr when the module does
// not export it.
template <typename Function>
[[nodiscard]] Function EntryPoint(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  const FARPROC address = ::GetProcAddress(module, name);
  if (address == nullptr) return nullptr;
  // FARPROC is GetProcAddress's generic function pointer; the way through void (*)() converts it
  // to any other function pointer type without a cast-function-type warning.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

}  // namespace Win32
