// The version resource of a PE32 or PE32+ image, found as the system's VERSION.DLL finds it.
#pragma once

#include <cstdint>

#include "image/Lookup.h"

namespace Image {

// The version block of the PE image whose signature lies at peOffset.
[[nodiscard]] Result<Location> FindPeVersion(FileBytes& file, std::uint64_t peOffset, const LanguageOrder& languages,
                                             const ReadLimits& limits);

}  // namespace Image
