// A section at RVA 0 over the headers, and sections without raw bytes: each file gives what the
// system's VERSION.DLL gives for it under Wine (measured with the differential's probe).
#include <gtest/gtest.h>

#include "tests/image/HostileImages.h"
#include "tests/image/MemoryImage.h"
#include "tests/image/SectionAtZero.h"

namespace {

using ImageTest::SectionAtZeroFile;

class SectionAtZeroTest : public ::testing::TestWithParam<SectionAtZeroFile> {};

TEST_P(SectionAtZeroTest, GivesTheSystemsAnswer) {
  const SectionAtZeroFile& file = GetParam();
  ImageTest::ExpectOutcome(ImageTest::ReadVersion(file.bytes), file.expect, ImageTest::Right);
  EXPECT_EQ(ImageTest::WhyNoVersion(file.bytes), file.why);
}

INSTANTIATE_TEST_SUITE_P(Rows, SectionAtZeroTest, ::testing::ValuesIn(ImageTest::SectionAtZeroFiles()),
                         [](const ::testing::TestParamInfo<SectionAtZeroFile>& row) { return row.param.name; });

}  // namespace
