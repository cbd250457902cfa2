#include "image/SystemReach.h"

#include "image/Lookup.h"

namespace Image {

Result<Location> FindVersionResourceInSystemReach(const FileSource& file, const LanguageOrder& languages) {
  FileBytes bytes(file);
  // The loader takes SizeOfImage up to whole pages: from one page below NeverMappedImageSize on,
  // the image is never mapped.
  auto location = FindVersion(bytes, languages, ReadLimits{SystemImageSizeLimit, NeverMappedImageSize - 0x1000 + 1});
  // The system's data call reads the whole block, which the look-up has read as far as it needed.
  const std::uint64_t furthest = location ? std::max(bytes.furthest(), location->offset + location->size)
                                          : bytes.furthest();
  if (furthest > SystemSeekLimit) return Refusal::ReadPastSeekLimit;
  return location;
}

}  // namespace Image
