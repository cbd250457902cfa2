// The look-up behind both public ones: of any file, with the limits the caller sets.
#pragma once

#include <cstdint>

#include "image/FileBytes.h"
#include "image/Result.h"
#include "image/VersionResource.h"

namespace Image {

// What a look-up must also refuse, beyond what the file itself says.
struct ReadLimits {
  // PE images whose SizeOfImage is at least imageSizeFrom and less than imageSizeTo are refused
  // (Refusal::ImageTooLarge); none is, where the two are equal.
  std::uint32_t imageSizeFrom = 0;
  std::uint32_t imageSizeTo = 0;
};

// The version block of the file, an NE or a PE image, by one reading of it.
[[nodiscard]] Result<Location> FindVersion(FileBytes& file, const LanguageOrder& languages, const ReadLimits& limits);

}  // namespace Image
