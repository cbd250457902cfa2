// Files whose parts lie where the system's 32-bit reader cannot follow: past 2 GiB, or in an
// image larger than a 32-bit process can be sure to map. The reader alone finds the version in
// all of them; within the system's reach only where the system reads the same bytes.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "image/SystemReach.h"
#include "tests/support/FarImages.h"

namespace {

using TestSupport::FarImage;

Image::FileSource SourceOf(const FarImage& image) {
  return {
      image.size,
      [&image](std::uint64_t offset, std::span<std::uint8_t> out) { return TestSupport::ReadFar(image, offset, out); },
      {}};
}

const Image::LanguageOrder Languages =
    Image::PreferredLanguages(TestSupport::LanguageEnglishUs, TestSupport::LanguageEnglishUs);

class SystemReachTest : public testing::TestWithParam<FarImage> {};

TEST_P(SystemReachTest, OnlyWhatTheSystemReadsAlikeIsRead) {
  const FarImage& image = GetParam();
  const Image::FileSource source = SourceOf(image);
  const auto anywhere = Image::FindVersionResource(source, Languages);
  const auto inReach = Image::FindVersionResourceInSystemReach(source, Languages);
  // The reader by itself follows every one of them: what refuses them is the system's reach.
  ASSERT_TRUE(anywhere.has_value());
  if (image.inSystemReach) {
    ASSERT_TRUE(inReach.has_value());
    EXPECT_EQ(inReach->offset, anywhere->offset);
    EXPECT_EQ(inReach->size, anywhere->size);
    EXPECT_EQ(inReach.why(), Image::Refusal::None);
  } else {
    EXPECT_FALSE(inReach.has_value());
    EXPECT_TRUE(inReach.why() == Image::Refusal::ReadPastSeekLimit || inReach.why() == Image::Refusal::ImageTooLarge)
        << static_cast<int>(inReach.why());
  }
}

INSTANTIATE_TEST_SUITE_P(Far, SystemReachTest, testing::ValuesIn(TestSupport::FarImages()),
                         [](const testing::TestParamInfo<FarImage>& param) {
                           std::string name;
                           for (char c : param.param.name)
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST(SystemReach, TheReasonIsTheOneThatHolds) {
  for (const FarImage& image : TestSupport::FarImages()) {
    if (image.inSystemReach) continue;
    const Image::Refusal expected = image.farOffset >= Image::SystemSeekLimit ? Image::Refusal::ReadPastSeekLimit
                                                                              : Image::Refusal::ImageTooLarge;
    // An image too large is told first, wherever its parts are.
    const bool large = TestSupport::GetU32(image.head, TestSupport::BuildImage({}).layout.sizeOfImage) >=
                       Image::SystemImageSizeLimit;  // and never as large as is never mapped here
    EXPECT_EQ(Image::FindVersionResourceInSystemReach(SourceOf(image), Languages).why(),
              large ? Image::Refusal::ImageTooLarge : expected)
        << image.name;
  }
}

}  // namespace
