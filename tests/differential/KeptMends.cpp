#include "tests/differential/KeptMends.h"

#include <algorithm>

#include "image/VersionResource.h"

namespace Differential {
namespace {

using Image::Refusal;

enum Row : std::size_t { PeSignature, RootValueAsText, OutsideBlock, OutsideData, OutsideImage, NeWrongForm, NeShift };

Image::FileSource Source(std::span<const std::uint8_t> file) {
  return {file.size(), [file](std::uint64_t offset, std::span<std::uint8_t> out) {
            if (offset > file.size() || out.size() > file.size() - offset) return false;
            std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
            return true;
          }};
}

std::optional<Row> RowOfRefusal(Refusal why) {
  switch (why) {
    case Refusal::PeSignatureOnlyPe: return PeSignature;
    case Refusal::RootValueIsText: return RootValueAsText;
    case Refusal::VersionOutsideBlock: return OutsideBlock;
    case Refusal::VersionOutsideData: return OutsideData;
    case Refusal::OutsideImage: return OutsideImage;
    case Refusal::NeBlockOfTheWrongForm: return NeWrongForm;
    case Refusal::NeShiftTooLarge: return NeShift;
    default: return std::nullopt;
  }
}

}  // namespace

Image::Refusal WhyNoVersion(std::span<const std::uint8_t> file, const Image::LanguageOrder& languages) {
  return Image::WhyNoVersion(Source(file), languages);
}

const std::vector<MendRow>& MendTable() {
  static const std::vector<MendRow> rows = {
      {"PE signature", "only \"PE\\0\\0\" signs a PE image; the system looks at its first two bytes"},
      {"root value as text", "a 32-bit root whose wType is not 0: the system converts the value as text"},
      {"version outside the block", "the file version lies past the block's wLength"},
      {"version outside the data", "the file version lies past what the system copies of the file"},
      {"outside the image", "an entry or the data lies where the system's mapping has nothing"},
      {"NE block of the 32-bit form", "the system reads it as a 16-bit block or converts it past its buffer"},
      {"NE alignment shift above 15", "the system reads past the file's end"},
  };
  return rows;
}

std::optional<MendRow> KeptMend(std::span<const std::uint8_t> file, const Image::LanguageOrder& languages,
                                const std::string& system, const std::string& ours) {
  if (system == ours) return std::nullopt;
  if (ours.empty()) {
    if (const auto row = RowOfRefusal(Image::WhyNoVersion(Source(file), languages))) return MendTable()[*row];
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace Differential
