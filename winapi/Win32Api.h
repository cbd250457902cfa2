// Small helpers over the Win32 API that every Windows part of the program uses alike: text
// between the program's UTF-8 and the system's UTF-16 or ANSI code page, entry points that an
// older Windows may lack, looked up at run time, and DLLs from the system directory only.
#pragma once

#include <windows.h>

#include <initializer_list>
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

// From here on the process loads DLLs named without a path from the system directory alone, never
// from the program's folder or the working directory, whoever asks (the program, a system DLL,
// the loader for a DLL's own imports), so that no file planted there runs in place of a system
// DLL; then loads libraries from there. Meant as the first thing a program does, before its
// C run-time starts: it uses nothing but kernel32. false when one of the libraries could not be
// loaded. Where the system lacks SetDefaultDllDirectories (Windows 7 without update KB2533623)
// only the working directory is taken out of the search.
[[nodiscard]] bool LoadDllsFromSystemDirectoryOnly(std::initializer_list<const wchar_t*> libraries = {});

}  // namespace Win32
