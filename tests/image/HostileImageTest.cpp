// Broken and hostile images: cut at every length, one header field at a time set to something
// it should not be, trees that loop, sizes that claim gigabytes. Each gives no version or the
// version the intact file has, never a wrong one, and reads no more than it must.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/image/HostileImages.h"
#include "tests/image/MemoryImage.h"
#include "tests/support/FormatNumbers.h"

namespace {

using ImageTest::Corrupted;
using ImageTest::Corruption;
using ImageTest::Expect;
using ImageTest::ExpectOutcome;
using ImageTest::IntactImage;
using ImageTest::NeCorruptions;
using ImageTest::PeCorruptions;
using ImageTest::ReadVersion;
using ImageTest::Right;
using TestSupport::BuildImage;
using TestSupport::BuiltImage;
using TestSupport::ImageFormat;
using TestSupport::ImageLayout;
using TestSupport::ImagePlan;
using TestSupport::VersionParts;
using TestSupport::Format::HighBit;

TEST(HostileImageTest, IntactImagesAreRead) {
  for (ImageFormat format : {ImageFormat::Pe32, ImageFormat::Pe32Plus, ImageFormat::Ne}) {
    ExpectOutcome(ReadVersion(IntactImage(format).bytes), Expect::Right, Right);
  }
}

// Cut anywhere before the end of the file version the file has no version; cut after it, the
// version is the right one or none, as the system maps the rest. Nothing past the cut is read
// (MemoryFile refuses it).
TEST(HostileImageTest, EveryTruncation) {
  for (ImageFormat format : {ImageFormat::Pe32, ImageFormat::Pe32Plus, ImageFormat::Ne}) {
    const BuiltImage intact = IntactImage(format);
    const std::size_t versionEnd = intact.block().value + 16;
    for (std::size_t length = 0; length < intact.bytes.size(); ++length) {
      SCOPED_TRACE("first " + std::to_string(length) + " of " + std::to_string(intact.bytes.size()) + " bytes");
      const auto outcome = ReadVersion(std::span(intact.bytes).first(length));
      if (length < versionEnd) {
        ExpectOutcome(outcome, Expect::None, Right);
      } else if (outcome) {
        ExpectOutcome(outcome, Expect::RightVersion, Right);
      }
      if (::testing::Test::HasFailure()) return;  // one length tells the story
    }
  }
}

// Every level of the tree leads back to the root: walked three levels deep, no version.
TEST(HostileImageTest, TreeThatLoops) {
  ImagePlan plan;
  plan.otherTypes = {1};  // the root lists types 1 and 16, the IDs each level looks for
  BuiltImage image = BuildImage(plan);
  TestSupport::PutU32(image.bytes, image.layout.typeEntryOffset, HighBit);
  TestSupport::PutU32(image.bytes, image.layout.typeEntryOffset - 8, HighBit);
  ExpectOutcome(ReadVersion(image.bytes), Expect::None, Right);
}

// Sizes that claim gigabytes, in a file that is several gigabytes long (zeros after its first
// kilobytes, as a sparse file reads): the version is read from the bytes it needs, no more.
// SizeOfImage past what can be reserved has the system read the file itself, where a data size
// of hundreds of megabytes is cut to what the block can hold.
TEST(HostileImageTest, ClaimedGigabytesReadKilobytes) {
  constexpr std::uint64_t FileSize = 6ull << 30;
  constexpr std::uint64_t MostRead = 0xFFFF + 16 * 1024;  // one version block, headers and tree

  BuiltImage pe = IntactImage(ImageFormat::Pe32);
  TestSupport::PutU32(pe.bytes, pe.layout.sizeOfImage, 0xFFFFFFFF);
  TestSupport::PutU32(pe.bytes, pe.layout.resourceDirectorySize, 0xFFFFFFFF);
  TestSupport::PutU32(pe.bytes, pe.layout.languages.front().dataSize, 0x0FFFFFF0);

  ImagePlan nePlan;
  nePlan.format = ImageFormat::Ne;
  nePlan.neAlignmentShift = 15;
  nePlan.languages.front().version.fileVersion = Right;
  BuiltImage ne = BuildImage(nePlan);
  TestSupport::PutU16(ne.bytes, ne.layout.neResourceLength, 0x0FFF);  // 128 MiB

  for (const BuiltImage* image : {&pe, &ne}) {
    const ImageTest::MemoryFile file(image->bytes, FileSize);
    const auto outcome = ReadVersion(file);
    ExpectOutcome(outcome, Expect::Right, Right);
    if (outcome) {
      EXPECT_LE(outcome->location.size, Image::MaxVersionResourceSize);
    }
    EXPECT_LE(file.bytesRead(), MostRead);
  }

  // Where the system's size call itself would ask for gigabytes, there is no version.
  BuiltImage claiming = IntactImage(ImageFormat::Pe32);
  for (std::size_t field : {claiming.layout.languages.front().dataSize, claiming.layout.sectionSizeOfRawData,
                            claiming.layout.sectionVirtualSize}) {
    TestSupport::PutU32(claiming.bytes, field, 0xFFFFFFFF);
  }
  const ImageTest::MemoryFile file(claiming.bytes, FileSize);
  ExpectOutcome(ReadVersion(file), Expect::None, Right);
  EXPECT_LE(file.bytesRead(), MostRead);
}

// An NE resource table without its end: the walk stops where the resident-name table begins,
// at most 64 KiB on, whatever the blocks claim.
TEST(HostileImageTest, NeTypeTableWithoutEnd) {
  BuiltImage image = BuildImage([] {
    ImagePlan plan;
    plan.format = ImageFormat::Ne;
    return plan;
  }());
  const std::size_t table = image.bytes.size();
  TestSupport::PutU16(image.bytes, image.layout.neResourceTableOffset,
                      static_cast<std::uint16_t>(table - image.layout.neSignature));
  TestSupport::PutU16(image.bytes, image.layout.neResidentNameTableOffset, 0xFFFF);
  image.bytes.resize(table + 2 + 12000 * 8, 0);
  TestSupport::PutU16(image.bytes, table, 4);  // alignment shift
  for (std::size_t at = table + 2; at < image.bytes.size(); at += 8) {
    TestSupport::PutU16(image.bytes, at, 0x8003);  // another type, no resources
  }
  const ImageTest::MemoryFile file(image.bytes);
  ExpectOutcome(ReadVersion(file), Expect::None, Right);
  EXPECT_LE(file.bytesRead(), std::uint64_t{0x10000} + 1024);
}

// Files that point far from the bytes they start with, in more than one field.
TEST(HostileImageTest, FarPointingFiles) {
  for (const ImageTest::HostileFile& file : ImageTest::FarPointingFiles()) {
    SCOPED_TRACE(file.name);
    ExpectOutcome(ReadVersion(file.bytes), file.expect, Right);
    // A key that runs on to no record there leaves the value out of place.
    if (file.name.ends_with("-key-runs-on-far")) {
      EXPECT_EQ(ImageTest::WhyNoVersion(file.bytes), Image::Refusal::NotTheRecord);
    }
  }
}

// ---- One field at a time -------------------------------------------------------------------

class CorruptionTest : public testing::TestWithParam<std::tuple<ImageFormat, Corruption>> {};

TEST_P(CorruptionTest, GivesNoneOrTheRightVersion) {
  const auto& [format, c] = GetParam();
  const BuiltImage intact = IntactImage(format);
  const TestSupport::Bytes bytes = Corrupted(intact, c);
  ASSERT_FALSE(bytes.empty()) << "the image has no such field";
  ASSERT_NE(bytes, intact.bytes) << "the corruption changes nothing";
  ExpectOutcome(ReadVersion(bytes), c.expect, Right);
  if (c.why != Image::Refusal::None) {
    EXPECT_EQ(ImageTest::WhyNoVersion(bytes), c.why);
  }
}

std::string CorruptionName(const testing::TestParamInfo<std::tuple<ImageFormat, Corruption>>& info) {
  const ImageFormat format = std::get<0>(info.param);
  return TestSupport::FormatName(format) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Pe, CorruptionTest,
                         testing::Combine(testing::Values(ImageFormat::Pe32, ImageFormat::Pe32Plus),
                                          testing::ValuesIn(PeCorruptions())),
                         CorruptionName);
INSTANTIATE_TEST_SUITE_P(Ne, CorruptionTest,
                         testing::Combine(testing::Values(ImageFormat::Ne), testing::ValuesIn(NeCorruptions())),
                         CorruptionName);

}  // namespace
