/*
 * Builds test images whose parts lie gigabytes apart without holding the gap between them in
 * memory. Make takes an ordinary image from BuildImage, copies its raw section data aside and
 * patches the headers to point at the far place. The result is two byte pieces and a total size,
 * from which ReadFar answers reads and WriteSparseFile writes a file. Both treat everything
 * outside the pieces as zeros, so a change to one layout rule must be made in both.
 */
#include "tests/support/FarImages.h"

#include <algorithm>
#include <cstddef>
#include <fstream>

namespace TestSupport {
namespace {

constexpr std::uint32_t MachineArmThumb = 0x01C4;

struct FarPlan {
  const char* name;
  std::uint64_t resourceAt = 0;   // where the resource section's raw data goes; 0: where it is
  std::uint32_t sizeOfImage = 0;  // 0: as built
  std::uint16_t machine = 0;      // 0: as built
  std::uint64_t size = 0;         // of the file, at least what the parts need; 0: just that
  bool inSystemReach = false;
};

FarImage Make(const FarPlan& plan) {
  ImagePlan imagePlan;
  imagePlan.languages.front().version.fileVersion = FarVersion;
  const BuiltImage built = BuildImage(imagePlan);
  const ImageLayout& layout = built.layout;
  FarImage image{plan.name, built.bytes, 0, {}, 0, plan.inSystemReach};
  if (plan.resourceAt != 0) {
    const std::uint32_t raw = GetU32(built.bytes, layout.sectionPointerToRawData);
    const std::uint32_t rawSize = GetU32(built.bytes, layout.sectionSizeOfRawData);
    image.farOffset = plan.resourceAt;
    const auto start = built.bytes.begin() + static_cast<std::ptrdiff_t>(raw);
    image.farBytes.assign(start, start + static_cast<std::ptrdiff_t>(rawSize));
    // The header field holds 32 bits while farOffset holds 64, so resourceAt must stay below 4 GiB
    // for the two to agree.
    PutU32(image.head, layout.sectionPointerToRawData, static_cast<std::uint32_t>(plan.resourceAt));
    // What stays at the first place is a decoy.
    const std::size_t value = built.block().value;
    // The fixed info has its signature and structure version in bytes 0 to 7, so the file
    // version's two words start at 8 and 12.
    PutU32(image.head, value + 8, std::uint32_t{DecoyVersion[0]} << 16 | DecoyVersion[1]);
    PutU32(image.head, value + 12, std::uint32_t{DecoyVersion[2]} << 16 | DecoyVersion[3]);
  }
  if (plan.sizeOfImage != 0) PutU32(image.head, layout.sizeOfImage, plan.sizeOfImage);
  if (plan.machine != 0) PutU16(image.head, layout.machine, plan.machine);
  // The largest of the three ends wins: the 3 GiB plan has no farBytes and gets 0xC0000000, while
  // a section moved to 0x80000000 ends at that plus its raw size.
  image.size = std::max<std::uint64_t>({image.head.size(), image.farOffset + image.farBytes.size(), plan.size});
  return image;
}

}  // namespace

std::vector<FarImage> FarImages() {
  // Measured under Wine 8: the loader maps an image whose raw data lies past 2 GiB correctly,
  // the file reading that stands in where it does not map cannot seek there.
  const FarPlan plans[] = {
      {"resource ending at 2 GiB", 0x7FFFFE00, 0, 0, 0, true},
      {"resource ending at 2 GiB, another machine", 0x7FFFFE00, 0, MachineArmThumb, 0, true},
      {"resource at 2 GiB", 0x80000000, 0, 0, 0, false},
      {"resource at 2 GiB, another machine", 0x80000000, 0, MachineArmThumb, 0, false},
      {"resource at 2 GiB, image of 1 GiB", 0x80000000, 0x40000000, 0, 0, false},
      {"resource at 4 GiB less a sector", 0xFFFFFE00, 0, 0, 0, false},
      {"image of 256 MiB", 0, 0x10000000, 0, 0, false},
      {"image of 2 GiB less a page", 0, 0x7FFFF000, 0, 0, false},
      {"image of 2 GiB less a byte, which is never mapped", 0, 0x7FFFFFFF, 0, 0, true},
      {"image of 4 GiB, which is never mapped", 0, 0xFFFFF000, 0, 0, true},
      {"image of 256 MiB less a page", 0, 0x0FFFF000, 0, 0, true},
      {"file of 3 GiB, the image at its start", 0, 0, 0, 0xC0000000, true},
  };
  std::vector<FarImage> images;
  for (const FarPlan& plan : plans) images.push_back(Make(plan));
  return images;
}

bool ReadFar(const FarImage& image, std::uint64_t offset, std::span<std::uint8_t> out) {
  // Comparing against the remaining size keeps offset + out.size() from wrapping; the first test
  // keeps the subtraction from doing so.
  if (offset > image.size || out.size() > image.size - offset) return false;
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  const auto copy = [&](std::uint64_t start, const Bytes& part) {
    // Only the overlap is copied: four bytes read at 0x7FFFFDFE with a part at 0x7FFFFE00 fill
    // out[2] and out[3]. Without overlap, from is not below to and the loop does not run.
    const std::uint64_t from = std::max(offset, start);
    const std::uint64_t to = std::min(offset + out.size(), start + part.size());
    for (std::uint64_t at = from; at < to; ++at) {
      out[static_cast<std::size_t>(at - offset)] = part[static_cast<std::size_t>(at - start)];
    }
  };
  copy(0, image.head);
  if (!image.farBytes.empty()) copy(image.farOffset, image.farBytes);
  return true;
}

bool WriteSparseFile(const std::filesystem::path& path, const FarImage& image) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  const auto put = [&](std::uint64_t at, const Bytes& part) {
    file.seekp(static_cast<std::streamoff>(at));
    file.write(reinterpret_cast<const char*>(part.data()), static_cast<std::streamsize>(part.size()));
  };
  put(0, image.head);
  if (!image.farBytes.empty()) put(image.farOffset, image.farBytes);
  // The last byte makes the file as long as it says.
  if (image.size > image.head.size() && image.size > image.farOffset + image.farBytes.size()) put(image.size - 1, {0});
  // Closing flushes what is buffered, so a late write failure reaches good() and file_size sees
  // the final length.
  file.close();
  std::error_code error;
  return file.good() && std::filesystem::file_size(path, error) == image.size && !error;
}

}  // namespace TestSupport
