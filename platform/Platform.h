// The operating-system calls that the version report is built on, under their Windows names.
// On Windows they are the system's own (kernel32, VERSION.DLL); elsewhere they are stand-ins
// with the same contracts that look into a Wine prefix.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace Platform {

using DWORD = std::uint32_t;
using UINT = unsigned int;
using BOOL = int;

// The fixed file-information record of a version resource, laid out as it is stored in the file
// (thirteen little-endian 32-bit words). It is filled by copying bytes, so it only means what it
// says on a little-endian machine, which every target of this program is.
struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);
static_assert(std::endian::native == std::endian::little);

#ifdef _WIN32
inline constexpr char PathSeparator = '\\';
// When GetSystemDirectoryA fails, a name after the bare separator is looked for in the root of
// the current drive, as Windows resolves "\\NAME".
inline constexpr bool RootStandsInForNoSystemDirectory = true;
// The program's text (UTF-8) and the ANSI code page differ: paths are converted for the calls.
inline constexpr bool TextIsAnsi = false;
#else
inline constexpr char PathSeparator = '/';
// The stand-ins fail only where the prefix has no system directory; there is nothing to read
// then, and the root of this system is no Windows drive.
inline constexpr bool RootStandsInForNoSystemDirectory = false;
// File names are bytes, taken as UTF-8: TextToAnsi and AnsiToText change nothing.
inline constexpr bool TextIsAnsi = true;
#endif

// Writes the system directory into buffer (size characters, terminator included) and returns
// its length; when it does not fit, returns the size needed instead; 0 on failure.
UINT GetSystemDirectoryA(char* buffer, UINT size);

// Size in bytes of the file's version resource, 0 when the file is missing or has none.
// *handle is set for GetFileVersionInfoA.
DWORD GetFileVersionInfoSizeA(const char* fileName, DWORD* handle);

// Copies up to size bytes of the file's version resource into data; nonzero on success.
BOOL GetFileVersionInfoA(const char* fileName, DWORD handle, DWORD size, void* data);

// Looks up a value in a version resource that GetFileVersionInfoA filled. For subBlock "\" it
// points *value at the fixed file information and sets *length to its length; nonzero on success.
BOOL VerQueryValueA(const void* block, const char* subBlock, void** value, UINT* length);

// Conversions between the program's text (UTF-8) and the system's ANSI code page, in which the
// calls above take and give paths. Characters the code page lacks become '?'.
std::string TextToAnsi(std::string_view text);
std::string AnsiToText(std::string_view ansi);

}  // namespace Platform
