#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Platform.h"
#include "prefix/WinePrefix.h"

namespace Platform {

// The system directory of a 32-bit program in the prefix Wine itself would use; none when Wine
// would refuse the prefix or it has no system directory.
UINT GetSystemDirectoryA(char* buffer, UINT size) {
  const Wine::WinePrefix prefix = Wine::FindWinePrefix();
  if (prefix.refused) return 0;
  const std::string dir = Wine::SystemDirectoryOf(prefix.path);
  if (dir.empty() || dir.size() >= UINT32_MAX) return 0;

  const auto length = static_cast<UINT>(dir.size());
  if (buffer == nullptr || length >= size) return length + 1;
  std::memcpy(buffer, dir.data(), length);
  buffer[length] = '\0';
  return length;
}

}  // namespace Platform
