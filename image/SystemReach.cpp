#include "image/SystemReach.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "image/ByteReader.h"
#include "image/Formats.h"

namespace Image {
namespace {

namespace F = Format;

// SizeOfImage of a PE image; nothing for anything else (an NE file has no such field).
std::optional<std::uint32_t> SizeOfImage(const FileSource& file) {
  std::array<std::uint8_t, F::DosHeaderSize> dos{};
  if (file.size < dos.size() || !file.read(0, dos)) return std::nullopt;
  ByteReader header(dos);
  if (header.u16() != F::IMAGE_DOS_SIGNATURE) return std::nullopt;
  header.seek(F::DosHeader_e_lfanew);
  const std::uint64_t pe = header.u32();
  std::array<std::uint8_t, F::PeSignatureSize + F::FileHeaderSize + F::OptionalHeader_SizeOfImage + 4> nt{};
  if (!header.ok() || pe > file.size || nt.size() > file.size - pe || !file.read(pe, nt)) return std::nullopt;
  ByteReader reader(nt);
  if (reader.u32() != F::IMAGE_NT_SIGNATURE) return std::nullopt;
  reader.seek(F::PeSignatureSize + F::FileHeaderSize + F::OptionalHeader_SizeOfImage);
  const std::uint32_t size = reader.u32();
  if (!reader.ok()) return std::nullopt;
  return size;
}

struct Reach {
  std::optional<Location> location;
  ReachRefusal refusal = ReachRefusal::None;
};

Reach Find(const FileSource& file, const LanguageOrder& languages) {
  // The loader takes SizeOfImage up to whole pages: from one page below NeverMappedImageSize on,
  // the image is never mapped.
  const auto size = SizeOfImage(file);
  if (size && *size >= SystemImageSizeLimit && *size <= NeverMappedImageSize - 0x1000) {
    return {std::nullopt, ReachRefusal::ImageTooLarge};
  }
  std::uint64_t furthest = 0;
  const FileSource watched{file.size, [&](std::uint64_t offset, std::span<std::uint8_t> out) {
                             // Asked for, whether the file has the bytes or not: the system seeks there too.
                             if (offset <= UINT64_MAX - out.size()) {
                               furthest = std::max<std::uint64_t>(furthest, offset + out.size());
                             } else {
                               furthest = UINT64_MAX;
                             }
                             return file.read(offset, out);
                           }};
  auto location = FindVersionResource(watched, languages);
  // The system's data call reads the whole block, of which the look-up needs only the head.
  if (location && location->offset + location->size > furthest) furthest = location->offset + location->size;
  if (furthest > SystemSeekLimit) return {std::nullopt, ReachRefusal::ReadPastSeekLimit};
  return {location, ReachRefusal::None};
}

}  // namespace

std::optional<Location> FindVersionResourceInSystemReach(const FileSource& file, const LanguageOrder& languages) {
  return Find(file, languages).location;
}

ReachRefusal WhyOutOfSystemReach(const FileSource& file, const LanguageOrder& languages) {
  return Find(file, languages).refusal;
}

}  // namespace Image
