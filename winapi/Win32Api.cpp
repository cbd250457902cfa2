#include "winapi/Win32Api.h"

#include <limits>
#include <stdexcept>

namespace Win32 {
namespace {

int CheckedLength(std::size_t size) {
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::length_error("text too long for the system's conversion calls");
  }
  return static_cast<int>(size);
}

}  // namespace

std::wstring Widen(std::string_view text, UINT codePage) {
  if (text.empty()) return {};
  const int length = CheckedLength(text.size());
  const int wideLength = ::MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
  if (wideLength <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  if (::MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), wideLength) != wideLength) return {};
  return wide;
}

std::string Narrow(std::wstring_view wide, UINT codePage) {
  if (wide.empty()) return {};
  const int length = CheckedLength(wide.size());
  const int narrowLength = ::WideCharToMultiByte(codePage, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (narrowLength <= 0) return {};
  std::string text(static_cast<std::size_t>(narrowLength), '\0');
  if (::WideCharToMultiByte(codePage, 0, wide.data(), length, text.data(), narrowLength, nullptr, nullptr) !=
      narrowLength) {
    return {};
  }
  return text;
}

bool LoadDllsFromSystemDirectoryOnly(std::initializer_list<const wchar_t*> libraries) {
  using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  const auto setDefaultDllDirectories =
      EntryPoint<SetDefaultDllDirectoriesFunction>(::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
  if (setDefaultDllDirectories == nullptr || !setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    ::SetDllDirectoryW(L"");
  }
  for (const wchar_t* library : libraries) {
    if (::LoadLibraryW(library) == nullptr) return false;
  }
  return true;
}

}  // namespace Win32
