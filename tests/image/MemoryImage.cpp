#include "tests/image/MemoryImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace ImageTest {

MemoryFile::MemoryFile(std::span<const std::uint8_t> bytes, std::uint64_t claimedSize) : bytes_(bytes) {
  source_.size = std::max<std::uint64_t>(claimedSize, bytes.size());
  source_.read = [this](std::uint64_t offset, std::span<std::uint8_t> out) {
    const bool read = Read(offset, out);
    if (read) bytesRead_ += out.size();
    return read;
  };
  viewing_.size = source_.size;
  viewing_.read = [this](std::uint64_t offset, std::span<std::uint8_t> out) { return Read(offset, out); };
  viewing_.view = [this](std::uint64_t offset, std::size_t count) -> std::span<const std::uint8_t> {
    if (count == 0 || count > zeros_.size() || offset > source_.size || count > source_.size - offset) return {};
    // A few bytes more than asked where the buffer has them, as a source may show: the reader's
    // next view may lie among them, or run past them.
    if (offset <= bytes_.size() && count <= bytes_.size() - offset) {
      const auto shown = std::min<std::uint64_t>(count + ShownBeyond, bytes_.size() - offset);
      return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(shown));
    }
    // Reaching past the buffer: zeros there, as read gives them.
    std::fill(zeros_.begin(), zeros_.end(), std::uint8_t{0});
    if (offset < bytes_.size())
      std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), bytes_.end(), zeros_.begin());
    return std::span(zeros_).first(count);
  };
}

bool MemoryFile::Read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (offset > source_.size || out.size() > source_.size - offset) return false;
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  if (offset < bytes_.size()) {
    const auto count = std::min<std::uint64_t>(out.size(), bytes_.size() - offset);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, out.begin());
  }
  return true;
}

std::optional<ReadOutcome> ReadVersion(const MemoryFile& file, const Image::LanguageOrder& preferences) {
  const Image::FileSource& source = file.source();
  const auto location = Image::FindVersionResource(source, preferences);
  // Whether the source shows its bytes in place or has them read into the reader's own buffer
  // changes nothing.
  const auto viewed = Image::FindVersionResource(file.viewingSource(), preferences);
  EXPECT_EQ(viewed.why(), location.why()) << "viewed and read differ";
  if (viewed && location) {
    EXPECT_TRUE(viewed->offset == location->offset && viewed->size == location->size) << "viewed and read differ";
  }
  if (!location) return std::nullopt;
  if (location->offset > source.size || location->size > source.size - location->offset) {
    ADD_FAILURE() << "location " << location->offset << "+" << location->size << " outside a file of " << source.size
                  << " bytes";
    return std::nullopt;
  }
  if (location->size > Image::MaxVersionResourceSize) {
    ADD_FAILURE() << "location of " << location->size << " bytes, more than a version block holds";
    return std::nullopt;
  }
  std::vector<std::uint8_t> block(location->size);
  if (!source.read(location->offset, block)) return std::nullopt;

  // As the stand-ins' data call hands it on: declared as long as it was copied.
  Image::DeclareCopiedLength(block);
  const auto root = Image::FindRootValue(block);
  if (!root) return std::nullopt;
  if (root->offset > block.size() || root->length > block.size() - root->offset) {
    ADD_FAILURE() << "root value " << root->offset << "+" << root->length << " outside a block of " << block.size()
                  << " bytes";
    return std::nullopt;
  }

  // As the report reads it: the record is filled as far as the value reaches.
  std::uint8_t record[TestSupport::FixedFileInfoSize] = {};
  std::memcpy(record, block.data() + root->offset, std::min<std::size_t>(root->length, sizeof record));
  ReadOutcome outcome{*location, *root, {}};
  outcome.fileVersion = {TestSupport::GetU16(record, 10), TestSupport::GetU16(record, 8),
                         TestSupport::GetU16(record, 14), TestSupport::GetU16(record, 12)};
  return outcome;
}

std::optional<ReadOutcome> ReadVersion(std::span<const std::uint8_t> bytes, const Image::LanguageOrder& preferences) {
  const MemoryFile file(bytes);
  return ReadVersion(file, preferences);
}

std::string Describe(const std::optional<ReadOutcome>& outcome) {
  if (!outcome) return "no version";
  const auto& v = outcome->fileVersion;
  return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]) +
         " (root value " + std::to_string(outcome->root.length) + " bytes at " + std::to_string(outcome->root.offset) +
         ")";
}

void ExpectOutcome(const std::optional<ReadOutcome>& outcome, Expect expect, const TestSupport::VersionParts& right) {
  const bool isRight = outcome && outcome->fileVersion == right &&
                       outcome->root.length == TestSupport::FixedFileInfoSize;
  switch (expect) {
    case Expect::None: EXPECT_FALSE(outcome.has_value()) << "read " << Describe(outcome); break;
    case Expect::Right: EXPECT_TRUE(isRight) << "read " << Describe(outcome); break;
    case Expect::NoneOrRight: EXPECT_TRUE(!outcome || isRight) << "read " << Describe(outcome); break;
    case Expect::RightVersion:
      EXPECT_TRUE(outcome && outcome->fileVersion == right) << "read " << Describe(outcome);
      break;
    case Expect::InBounds: break;  // ReadVersion has checked the bounds
  }
}

Image::Refusal WhyNoVersion(std::span<const std::uint8_t> bytes) {
  const MemoryFile file(bytes);
  return Image::FindVersionResource(file.source(), DefaultPreferences).why();
}

}  // namespace ImageTest
