// What the system's 32-bit VERSION.DLL can read correctly, measured under Wine 8: it maps a PE
// image through the loader where it can, and otherwise reads the file itself, seeking with a
// signed 32-bit offset. A seek at or past 2 GiB then fails and it reads whatever lies where it
// stands (another version, a crash, a write past the caller's buffer). Whether the loader maps
// an image depends on the address space the process has free: a 32-bit test process under Wine
// mapped a SizeOfImage of 640 MiB and no longer one of 768 MiB; one of 2 GiB or more never maps
// (a 32-bit program that is not large-address-aware has 2 GiB in all).
//
// So a file is read only where the system reads the same bytes whichever way it takes: every
// read the reader makes lies below 2 GiB, and a PE image is either small enough for any 32-bit
// process to map or too large for any to. Both builds refuse the rest, so that they agree.
#pragma once

#include <cstdint>

#include "image/VersionResource.h"

namespace Image {

// The first file offset that the system cannot seek to.
inline constexpr std::uint64_t SystemSeekLimit = std::uint64_t{1} << 31;
// The SizeOfImage values refused, from the least (far below what the loader could map in a test
// process, far above the largest image of a real component) to the last that some 32-bit
// process might still map.
inline constexpr std::uint32_t SystemImageSizeLimit = 256u << 20;
inline constexpr std::uint32_t NeverMappedImageSize = 2048u << 20;

// FindVersionResource, but nothing where one of its reads reaches SystemSeekLimit
// (Refusal::ReadPastSeekLimit), or where the file is a PE image whose SizeOfImage is at least
// SystemImageSizeLimit and less than NeverMappedImageSize (Refusal::ImageTooLarge).
[[nodiscard]] Result<Location> FindVersionResourceInSystemReach(const FileSource& file, const LanguageOrder& languages);

}  // namespace Image
