// Whether a file may be handed to a reader that trusts its offsets and sizes, as the system's own
// does: well-formed images may, and nothing that would lead such a reader outside the file, on the
// way to any language of the version resource.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/image/VersionResource.h"
#include "tests/image/HostileImages.h"
#include "tests/image/MemoryImage.h"

namespace {

using ImageTest::HostileFile;
using ImageTest::IntactImage;
using TestSupport::BuildImage;
using TestSupport::Bytes;
using TestSupport::ImageFormat;
using TestSupport::ImagePlan;

bool SafeToTrust(const Bytes& bytes) {
  const ImageTest::MemoryFile file(bytes);
  return Image::IsSafeToTrust(file.source());
}

HostileFile Named(const std::vector<HostileFile>& files, const std::string& name) {
  for (const HostileFile& file : files) {
    if (file.name == name) return file;
  }
  ADD_FAILURE() << "no file " << name;
  return {};
}

TEST(SafeToTrust, WellFormedImagesAre) {
  for (ImageFormat format : {ImageFormat::Pe32, ImageFormat::Pe32Plus, ImageFormat::Ne}) {
    EXPECT_TRUE(SafeToTrust(IntactImage(format).bytes));
    ImagePlan plan;
    plan.format = format;
    plan.languages = {{TestSupport::LanguageNeutral, {}},
                      {TestSupport::LanguageGerman, {}},
                      {TestSupport::LanguageEnglishUs, {}}};
    plan.blockMisalignment = 3;
    plan.otherNameIds = {2};
    EXPECT_TRUE(SafeToTrust(BuildImage(plan).bytes));
  }
  for (std::uint16_t shift : {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{9}}) {
    ImagePlan ne;
    ne.format = ImageFormat::Ne;
    ne.neAlignmentShift = shift;
    EXPECT_TRUE(SafeToTrust(BuildImage(ne).bytes)) << "shift " << shift;
  }
}

// What made the system's own reader fault, or read past its buffer: each is refused, though the
// reader (which checks rather than trusts) reads some of them.
TEST(SafeToTrust, FilesThatLeadATrustingReaderOutsideAreNot) {
  const auto all = ImageTest::AllHostileFiles();
  for (const char* name : {
           "pe32-language_leads_outside", "pe32plus-language_leads_outside",
           "pe32-data_size_4KiB_past_the_image", "pe32plus-data_size_4KiB_past_the_image",
           "pe32-data_size_1MiB_past_the_image", "pe32plus-data_size_1MiB_past_the_image",
           "pe32-data_size_2GiB_and_16", "pe32-data_size_2GiB", "pe32-data_size_4GiB",
           "pe32-data_rva_past_the_image", "pe32plus-data_rva_past_the_image", "pe32-data_rva_huge",
           "pe32-tree-goes-on-in-another-section", "pe32plus-tree-goes-on-in-another-section",
           "pe32-second-language-leads-outside", "pe32plus-second-language-leads-outside",
           "pe32-second-language-data-past-the-image", "pe32-second-language-size-1MiB-past-the-image",
           "ne-type-table-walks-off-the-table-0", "ne-type-table-walks-off-the-table-4096",
           "ne-type-table-walks-off-the-table-300000", "ne-type-table-walks-off-the-file",
       }) {
    EXPECT_FALSE(SafeToTrust(Named(all, name).bytes)) << name;
  }
}

// The reader finds a version in these: only a look at every language, and at where a trusting
// reader would look, tells them apart.
TEST(SafeToTrust, ReaderReadsSomeOfWhatIsNotSafeToTrust) {
  const auto far = ImageTest::FarPointingFiles();
  for (const char* name : {"pe32-tree-goes-on-in-another-section", "pe32-second-language-leads-outside",
                           "ne-type-table-walks-off-the-table-0"}) {
    const auto outcome = ImageTest::ReadVersion(Named(far, name).bytes);
    ASSERT_TRUE(outcome) << name;
    EXPECT_EQ(outcome->fileVersion, ImageTest::Right) << name;
  }
}

// The declared size may reach the end of the file, not a byte further.
TEST(SafeToTrust, DataSizeUpToTheEndOfTheFile) {
  const auto intact = IntactImage(ImageFormat::Pe32);
  const auto& language = intact.layout.languages.front();
  const auto toTheEnd = static_cast<std::uint32_t>(intact.bytes.size() - language.block.start);
  for (std::uint32_t size : {toTheEnd - 1, toTheEnd, toTheEnd + 1}) {
    Bytes bytes = intact.bytes;
    TestSupport::PutU32(bytes, language.dataSize, size);
    EXPECT_EQ(SafeToTrust(bytes), size <= toTheEnd) << size;
  }
}

// An NE walk ends inside the table when the resident-name table starts right after it; one byte
// earlier and the version's name entry runs into it.
TEST(SafeToTrust, NeWalkUpToTheResidentNames) {
  const auto intact = IntactImage(ImageFormat::Ne);
  const auto& l = intact.layout;
  const std::size_t entryEnd = l.neResourceId + 6;  // ID, then 4 reserved bytes
  for (std::size_t tableEnd : {entryEnd - 1, entryEnd, entryEnd + 2}) {
    Bytes bytes = intact.bytes;
    TestSupport::PutU16(bytes, l.neResidentNameTableOffset, static_cast<std::uint16_t>(tableEnd - l.neSignature));
    EXPECT_EQ(SafeToTrust(bytes), tableEnd >= entryEnd) << tableEnd;
  }
}

// Never safe where the reader finds nothing: whatever passes, the reader reads, under any
// preferences, so a check that passes a file never turns a version into none by itself.
TEST(SafeToTrust, OnlyWhereTheReaderFindsAVersion) {
  const Image::LanguagePreference german[] = {{TestSupport::LanguageGerman, false}};
  std::size_t safe = 0;
  for (const HostileFile& file : ImageTest::AllHostileFiles()) {
    if (!SafeToTrust(file.bytes)) continue;
    ++safe;
    EXPECT_TRUE(ImageTest::ReadVersion(file.bytes)) << file.name;
    EXPECT_TRUE(ImageTest::ReadVersion(file.bytes, german)) << file.name;
  }
  // The truncations past the end of the version block and the harmless corruptions.
  EXPECT_GT(safe, 100u);
}

}  // namespace
