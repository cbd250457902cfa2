#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Platform.h"

namespace Platform {
namespace {

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The prefix Wine itself would use: $WINEPREFIX, else ~/.wine.
std::string WinePrefix() {
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix != nullptr && *prefix != '\0') return prefix;
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return std::string(home) + "/.wine";
  return "";
}

}  // namespace

// A 32-bit program in a 64-bit prefix sees syswow64 as its system directory; a 32-bit prefix
// has only system32.
UINT GetSystemDirectoryA(char* buffer, UINT size) {
  std::string prefix = WinePrefix();
  if (prefix.empty()) return 0;
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();

  std::string dir;
  for (const char* candidate : {"/drive_c/windows/syswow64", "/drive_c/windows/system32"}) {
    if (IsDirectory(prefix + candidate)) {
      dir = prefix + candidate;
      break;
    }
  }
  if (dir.empty() || dir.size() >= UINT32_MAX) return 0;

  const auto length = static_cast<UINT>(dir.size());
  if (buffer == nullptr || length >= size) return length + 1;
  std::memcpy(buffer, dir.data(), length);
  buffer[length] = '\0';
  return length;
}

}  // namespace Platform
