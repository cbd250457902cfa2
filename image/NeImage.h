// The version resource of a 16-bit NE file, found as the system's VERSION.DLL finds it.
#pragma once

#include <cstdint>

#include "image/FileBytes.h"
#include "image/Result.h"
#include "image/VersionResource.h"

namespace Image {

// The version block of the NE file whose header lies at neOffset.
[[nodiscard]] Result<Location> FindNeVersion(FileBytes& file, std::uint64_t neOffset);

}  // namespace Image
