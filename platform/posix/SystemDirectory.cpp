#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Platform.h"
#include "platform/posix/FileLookup.h"
#include "prefix/WinePrefix.h"
#include "wine/Check.h"

namespace Platform {

// The system directory of a 32-bit program in the prefix Wine itself would use; none when Wine
// would refuse the prefix or it has no system directory. A check starts here: what Wine's
// registry says of the load order is read now, and directories are read afresh.
UINT GetSystemDirectoryA(char* buffer, UINT size) {
  const Wine::WinePrefix prefix = Wine::FindWinePrefix();
  const std::string dir = prefix.refused ? "" : Wine::SystemDirectoryOf(prefix.path);
  Posix::ForgetDirectoryListings();
  Wine::BeginCheck(prefix.refused ? "" : prefix.path, dir);
  if (prefix.refused) return 0;
  if (dir.empty() || dir.size() >= UINT32_MAX) return 0;

  const auto length = static_cast<UINT>(dir.size());
  if (buffer == nullptr || length >= size) return length + 1;
  std::memcpy(buffer, dir.data(), length);
  buffer[length] = '\0';
  return length;
}

}  // namespace Platform
