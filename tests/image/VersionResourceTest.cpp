// Well-formed images: where the version resource is found, which of several it takes, and what
// its root value holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/image/MemoryImage.h"

namespace {

using ImageTest::ReadVersion;
using TestSupport::BuildImage;
using TestSupport::FormatName;
using TestSupport::ImageFormat;
using TestSupport::ImagePlan;
using TestSupport::VersionParts;

ImagePlan PlanWithVersion(ImageFormat format, const VersionParts& version) {
  ImagePlan plan;
  plan.format = format;
  plan.languages.front().version.fileVersion = version;
  return plan;
}

struct MainCase {
  ImageFormat format;
  VersionParts version;
};

class MainPathTest : public testing::TestWithParam<MainCase> {};

TEST_P(MainPathTest, FindsTheBlockAndItsFixedPart) {
  const auto built = BuildImage(PlanWithVersion(GetParam().format, GetParam().version));
  const auto outcome = ReadVersion(built.bytes);
  ASSERT_TRUE(outcome) << "no version";
  EXPECT_EQ(outcome->fileVersion, GetParam().version);
  EXPECT_EQ(outcome->location.offset, built.block().start);
  if (GetParam().format == ImageFormat::Ne) {
    // The NE table gives the length in whole alignment units.
    EXPECT_GE(outcome->location.size, built.block().size);
  } else {
    EXPECT_EQ(outcome->location.size, built.block().size);
  }
  EXPECT_EQ(outcome->root.offset, built.block().value - built.block().start);
  EXPECT_EQ(outcome->root.length, TestSupport::FixedFileInfoSize);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, MainPathTest,
    testing::Values(MainCase{ImageFormat::Pe32, {2, 40, 4512, 1}}, MainCase{ImageFormat::Pe32, {6, 0, 0, 0}},
                    MainCase{ImageFormat::Pe32, {65535, 65535, 65535, 65535}},
                    MainCase{ImageFormat::Pe32Plus, {2, 40, 4512, 1}},
                    MainCase{ImageFormat::Pe32Plus, {65535, 0, 65535, 0}}, MainCase{ImageFormat::Ne, {2, 40, 4512, 1}},
                    MainCase{ImageFormat::Ne, {0, 65535, 0, 65535}}, MainCase{ImageFormat::Ne, {0, 0, 0, 0}}),
    [](const auto& p) { return FormatName(p.param.format) + "_" + std::to_string(p.index); });

// Children after the root value (string tables, translations) change nothing about it.
TEST(VersionResourceTest, StringFileInfoChildrenLeaveTheFixedPart) {
  for (ImageFormat format : {ImageFormat::Pe32, ImageFormat::Pe32Plus, ImageFormat::Ne}) {
    SCOPED_TRACE(FormatName(format));
    ImagePlan plan = PlanWithVersion(format, {7, 0, 2600, 2180});
    plan.languages.front().version.stringFileInfo = true;
    const auto built = BuildImage(plan);
    ASSERT_NE(built.block().firstChild, TestSupport::NoField);
    const auto outcome = ReadVersion(built.bytes);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->fileVersion, (VersionParts{7, 0, 2600, 2180}));
    EXPECT_EQ(outcome->root.length, TestSupport::FixedFileInfoSize);
  }
}

// The value is aligned from the block's own start, not from its address in the file.
TEST(VersionResourceTest, BlocksAtOddAddresses) {
  for (ImageFormat format : {ImageFormat::Pe32, ImageFormat::Pe32Plus}) {
    for (std::uint32_t misalignment : {1u, 2u, 3u}) {
      SCOPED_TRACE(FormatName(format) + " at RVA = " + std::to_string(misalignment) + " mod 4");
      ImagePlan plan = PlanWithVersion(format, {3, 1, 4, 1});
      plan.blockMisalignment = misalignment;
      plan.languages.front().version.stringFileInfo = true;
      const auto built = BuildImage(plan);
      ASSERT_EQ(built.layout.languages.front().rva % 4, misalignment);
      const auto outcome = ReadVersion(built.bytes);
      ASSERT_TRUE(outcome);
      EXPECT_EQ(outcome->fileVersion, (VersionParts{3, 1, 4, 1}));
      EXPECT_EQ(outcome->root.offset, built.block().value - built.block().start);
    }
  }
}

// The resource directory is found by its RVA, whatever the section holding it is called and
// wherever it stands in the section table.
TEST(VersionResourceTest, ResourcesInAnySection) {
  struct Case {
    std::string name;
    bool codeSectionFirst;
  };
  for (const Case& c : {Case{".rsrc", false}, Case{".data", true}, Case{"", true}, Case{"RSRC", false},
                        Case{".text", true}, Case{"resource", true}}) {
    for (ImageFormat format : {ImageFormat::Pe32, ImageFormat::Pe32Plus}) {
      SCOPED_TRACE(FormatName(format) + " section \"" + c.name + "\"");
      ImagePlan plan = PlanWithVersion(format, {4, 3, 2, 1});
      plan.sectionName = c.name;
      plan.codeSectionFirst = c.codeSectionFirst;
      const auto outcome = ReadVersion(BuildImage(plan).bytes);
      ASSERT_TRUE(outcome);
      EXPECT_EQ(outcome->fileVersion, (VersionParts{4, 3, 2, 1}));
    }
  }
}

// The loader maps a section's raw data from the start of the 512-byte sector that
// PointerToRawData falls in, whatever the file alignment; where the loader will not map the file
// (a machine of another kind), the system reads it from PointerToRawData itself.
TEST(VersionResourceTest, RawDataFromTheStartOfItsSector) {
  for (ImageFormat format : {ImageFormat::Pe32, ImageFormat::Pe32Plus}) {
    SCOPED_TRACE(FormatName(format));
    auto built = BuildImage(PlanWithVersion(format, {4, 3, 2, 1}));
    const std::size_t pointer = built.layout.sectionPointerToRawData;
    const std::size_t size = built.layout.sectionSizeOfRawData;
    TestSupport::PutU32(built.bytes, pointer, TestSupport::GetU32(built.bytes, pointer) + 0x10);
    TestSupport::PutU32(built.bytes, size, TestSupport::GetU32(built.bytes, size) - 0x10);
    const auto outcome = ReadVersion(built.bytes);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->fileVersion, (VersionParts{4, 3, 2, 1}));
    TestSupport::PutU16(built.bytes, built.layout.machine, 0x01C4);
    EXPECT_FALSE(ReadVersion(built.bytes)) << "read at the pointer itself, the tree is 16 bytes off";
  }
}

// The loader maps the sections in the table's order, a later one over an earlier one: where the
// section after the resources in the table lies over the resource section's second page, what is
// read there is the later section's, though the tree before it is the resource section's.
TEST(VersionResourceTest, LaterSectionOverTheResources) {
  constexpr std::size_t HeaderSize = 40;
  constexpr std::size_t VirtualSize = 8;
  constexpr std::size_t VirtualAddress = 12;
  constexpr std::size_t SizeOfRawData = 16;
  constexpr std::size_t PointerToRawData = 20;
  for (ImageFormat format : {ImageFormat::Pe32, ImageFormat::Pe32Plus}) {
    SCOPED_TRACE(FormatName(format));
    const auto built = BuildImage(PlanWithVersion(format, {4, 3, 2, 1}));
    const auto& layout = built.layout;
    const std::uint32_t resources = layout.sectionRva;
    const std::uint32_t rawSize = TestSupport::GetU32(built.bytes, layout.sectionSizeOfRawData);
    const std::uint32_t rawPointer = TestSupport::GetU32(built.bytes, layout.sectionPointerToRawData);
    ASSERT_LT(rawSize, 0x1000u) << "the resource section's raw data must end in its first page";
    // The code section's header after the resources' in the table, its place in memory the
    // resource section's second page.
    TestSupport::Bytes bytes = built.bytes;
    const std::size_t first = layout.sectionHeader - HeaderSize;
    std::copy_n(built.bytes.begin() + static_cast<std::ptrdiff_t>(layout.sectionHeader), HeaderSize,
                bytes.begin() + static_cast<std::ptrdiff_t>(first));
    std::copy_n(built.bytes.begin() + static_cast<std::ptrdiff_t>(first), HeaderSize,
                bytes.begin() + static_cast<std::ptrdiff_t>(layout.sectionHeader));
    const std::size_t later = layout.sectionHeader;
    TestSupport::PutU32(bytes, first + VirtualSize, 0x2000);
    TestSupport::PutU32(bytes, later + VirtualAddress, resources + 0x1000);
    TestSupport::PutU32(bytes, later + VirtualSize, 0x1000);
    TestSupport::PutU32(bytes, layout.sizeOfImage, resources + 0x2000);
    // The data entry points one page past the block, into the later section.
    const std::uint32_t blockRva = layout.languages.front().rva;
    TestSupport::PutU32(bytes, layout.languages.front().dataRva, blockRva + 0x1000);

    // Its raw data the resource section's own: there, a page on, the block is found again.
    TestSupport::PutU32(bytes, later + SizeOfRawData, rawSize);
    TestSupport::PutU32(bytes, later + PointerToRawData, rawPointer);
    const auto outcome = ReadVersion(bytes);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->fileVersion, (VersionParts{4, 3, 2, 1}));
    // Without raw data, the later section's page is zeros, though the resource section's raw data
    // would be the file's.
    TestSupport::PutU32(bytes, later + SizeOfRawData, 0);
    TestSupport::PutU32(bytes, later + PointerToRawData, 0);
    EXPECT_FALSE(ReadVersion(bytes));
  }
}

// Resources of other types around RT_VERSION and other names beside ID 1 are passed over.
TEST(VersionResourceTest, TakesVersionIdOneAmongOthers) {
  for (ImageFormat format : {ImageFormat::Pe32, ImageFormat::Pe32Plus}) {
    SCOPED_TRACE(FormatName(format));
    ImagePlan plan = PlanWithVersion(format, {1, 1, 1, 1});
    plan.otherTypes = {1, 3, 6, 14, 15, 17, 24, 0x2000};
    plan.otherNameIds = {2, 3, 0x7FFF};
    const auto outcome = ReadVersion(BuildImage(plan).bytes);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->fileVersion, (VersionParts{1, 1, 1, 1}));
  }
}

// Only RT_VERSION with name ID 1 counts: another ID or a string name is no version, even
// "1" or "VS_VERSION_INFO" as a string.
TEST(VersionResourceTest, OtherNamesAreNoVersion) {
  struct Case {
    std::uint16_t id;
    std::string name;
    std::vector<std::uint16_t> otherIds;
  };
  for (const Case& c : {Case{2, "", {}}, Case{0, "", {}}, Case{0x8001, "", {}}, Case{3, "", {2}}, Case{1, "1", {}},
                        Case{1, "VS_VERSION_INFO", {}}, Case{1, "VERSION", {2}}}) {
    for (ImageFormat format : {ImageFormat::Pe32, ImageFormat::Pe32Plus, ImageFormat::Ne}) {
      if (format == ImageFormat::Ne && (!c.otherIds.empty() || c.id >= 0x8000)) continue;
      SCOPED_TRACE(FormatName(format) + " ID " + std::to_string(c.id) + " name \"" + c.name + "\"");
      ImagePlan plan;
      plan.format = format;
      plan.nameId = c.id;
      plan.stringName = c.name;
      plan.otherNameIds = c.otherIds;
      EXPECT_FALSE(ReadVersion(BuildImage(plan).bytes)) << "a version was read";
    }
  }
}

// Offsets and lengths of NE resources count in units of 1 << shift.
TEST(VersionResourceTest, NeAlignmentShifts) {
  for (std::uint16_t shift : std::initializer_list<std::uint16_t>{0, 1, 2, 4, 9, 12, 15}) {
    SCOPED_TRACE("shift " + std::to_string(shift));
    ImagePlan plan = PlanWithVersion(ImageFormat::Ne, {16, 0, 0, static_cast<std::uint16_t>(shift)});
    plan.neAlignmentShift = shift;
    const auto built = BuildImage(plan);
    const auto outcome = ReadVersion(built.bytes);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->location.offset, built.block().start);
    EXPECT_EQ(outcome->fileVersion, (VersionParts{16, 0, 0, shift}));
  }
}

// The root value is as long as the block declares: a short one fills only the front of the
// record, and its version parts beyond it stay 0.
TEST(VersionResourceTest, RootValueOfDeclaredLength) {
  struct Case {
    std::uint16_t length;
    VersionParts expected;
  };
  for (const Case& c : {Case{0, {0, 0, 0, 0}}, Case{8, {0, 0, 0, 0}}, Case{10, {0, 40, 0, 0}}, Case{12, {2, 40, 0, 0}},
                        Case{14, {2, 40, 0, 1}}, Case{16, {2, 40, 4512, 1}}, Case{20, {2, 40, 4512, 1}},
                        Case{52, {2, 40, 4512, 1}}, Case{256, {2, 40, 4512, 1}}}) {
    for (ImageFormat format : {ImageFormat::Pe32, ImageFormat::Pe32Plus, ImageFormat::Ne}) {
      SCOPED_TRACE(FormatName(format) + " wValueLength " + std::to_string(c.length));
      ImagePlan plan = PlanWithVersion(format, {2, 40, 4512, 1});
      plan.languages.front().version.rootValueLength = c.length;
      plan.languages.front().version.stringFileInfo = true;
      const auto outcome = ReadVersion(BuildImage(plan).bytes);
      ASSERT_TRUE(outcome);
      EXPECT_EQ(outcome->root.length, c.length);
      EXPECT_EQ(outcome->fileVersion, c.expected);
    }
  }
}

// ---- Languages ----------------------------------------------------------------------------

// The orders measured against the system's VERSION.DLL under several locales.
TEST(PreferredLanguagesTest, NeutralUserSystemThenEnglishUs) {
  const Image::LanguageOrder austrianOnBritish = Image::PreferredLanguages(0x0C07, 0x0809);
  EXPECT_EQ(austrianOnBritish.mapped,
            (std::array<std::uint16_t, 7>{0x0000, 0x0C07, 0x0007, 0x0000, 0x0809, 0x0009, 0x0409}));
  EXPECT_EQ(austrianOnBritish.read,
            (std::array<std::uint16_t, 9>{0x0000, 0x0C07, 0x0007, 0x0407, 0x0000, 0x0809, 0x0009, 0x0409, 0x0409}));
  const Image::LanguageOrder slovenian = Image::PreferredLanguages(0x0424, 0x0424);
  EXPECT_EQ(slovenian.mapped, (std::array<std::uint16_t, 7>{0x0000, 0x0424, 0x0024, 0x0000, 0x0424, 0x0024, 0x0409}));
  // Belgian German, which Wine knows by name only: the custom UI language, German neutral (the
  // parent's), then US English as the system's, and English neutral after it.
  const Image::LanguageOrder belgianGerman = Image::PreferredLanguages(0x0C00, 0x0409, 0x0007);
  EXPECT_EQ(belgianGerman.mapped,
            (std::array<std::uint16_t, 7>{0x0000, 0x0C00, 0x0000, 0x0007, 0x0409, 0x0009, 0x0409}));
}

struct LanguageCase {
  std::string name;
  std::vector<std::uint16_t> languages;  // as listed in the directory, sorted unless the case says
  std::uint16_t userUiLanguage;
  std::uint16_t systemUiLanguage;
  std::uint16_t expected;
  std::uint16_t parentLanguage = 0;  // of a locale known by name only
};

class LanguageTest : public testing::TestWithParam<std::tuple<LanguageCase, ImageFormat>> {};

// Each language's resource carries its language ID as its first version part, so the version
// read says which one was taken.
TEST_P(LanguageTest, TakesThePreferredLanguage) {
  const auto& [c, format] = GetParam();
  ImagePlan plan;
  plan.format = format;
  plan.languages.clear();
  for (std::uint16_t language : c.languages) {
    TestSupport::LanguageResource resource;
    resource.language = language;
    resource.version.fileVersion = {language, 1, 2, 3};
    plan.languages.push_back(resource);
  }
  const auto outcome = ReadVersion(BuildImage(plan).bytes,
                                   Image::PreferredLanguages(c.userUiLanguage, c.systemUiLanguage, c.parentLanguage));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->fileVersion[0], c.expected) << ImageTest::Describe(outcome);
}

const LanguageCase LanguageCases[] = {
    {"NeutralFirst", {0x0000, 0x0407, 0x0409, 0x0424}, 0x0424, 0x0424, 0x0000},
    {"UserLanguage", {0x0407, 0x0409, 0x0424}, 0x0424, 0x0424, 0x0424},
    // A user in Austria gets the Austrian German resource, not the first German one.
    {"UserSublanguageExactly", {0x0407, 0x0807, 0x0C07}, 0x0C07, 0x0C07, 0x0C07},
    {"OtherSublanguageIsNotTheUsers", {0x0405, 0x0407, 0x040C}, 0x0C07, 0x0C07, 0x0405},
    {"UserPrimaryLanguageNeutral", {0x0007, 0x0409, 0x0C07}, 0x0407, 0x0407, 0x0007},
    {"UserPrimaryLanguageBeforeEnglishUs", {0x0007, 0x0409}, 0x0C07, 0x0C07, 0x0007},
    {"EnglishUsAfterTheUsers", {0x0407, 0x0409, 0x0424}, 0x0C07, 0x0C07, 0x0409},
    {"EnglishNeutralIsNotEnglishUs", {0x0005, 0x0009}, 0x0407, 0x0407, 0x0005},
    {"NeutralWithDefaultSublanguageIsNoNeutral", {0x0005, 0x0400}, 0x0407, 0x0407, 0x0005},
    {"SystemLanguageAfterTheUsers", {0x0405, 0x0407, 0x040C}, 0x0424, 0x040C, 0x040C},
    {"FirstWhenNonePreferred", {0x0405, 0x0407, 0x040C}, 0x0424, 0x0424, 0x0405},
    {"OnlyOne", {0x0411}, 0x0409, 0x0409, 0x0411},
    // Unsorted: the search probes the first of two entries first, so the neutral one listed
    // second is not found, nor the user's listed after a larger ID.
    {"UnsortedHidesNeutral", {0x0409, 0x0000}, 0x0409, 0x0409, 0x0409},
    {"UnsortedHidesTheUsers", {0x0800, 0x040C}, 0x040C, 0x040C, 0x0800},
    // Locales Wine knows by name only (de_BE, de_IT, en_AG, ca_AD...), measured: the custom UI
    // language first, then the parent's language neutral, then US English (the system's UI
    // language) and English neutral.
    {"CustomParentBeforeEnglishUs", {0x0007, 0x0409}, 0x0C00, 0x0409, 0x0007, 0x0007},
    {"CustomParentNotItsDefaultSublanguage", {0x0407, 0x0409}, 0x0C00, 0x0409, 0x0409, 0x0007},
    {"CustomItselfBeforeTheParent", {0x0007, 0x0C00}, 0x0C00, 0x0409, 0x0C00, 0x0007},
    {"CustomEnglishNeutralAfterEnglishUs", {0x0005, 0x0009}, 0x0C00, 0x0409, 0x0009, 0x0007},
    {"CustomEnglishParent", {0x0009, 0x0409}, 0x0C00, 0x0409, 0x0009, 0x0009},
    {"CustomScriptParent", {0x0060, 0x0409, 0x0460}, 0x0C00, 0x0409, 0x0460, 0x0460},
};

// Reading a file that the loader will not map (a machine of another kind), the system also asks
// for the primary language with SUBLANG_DEFAULT: German for a user in Austria, before US English.
TEST(LanguageReadByTheSystemTest, AlsoAsksForTheDefaultSublanguage) {
  ImagePlan plan;
  plan.languages.clear();
  for (std::uint16_t language : {std::uint16_t{0x0405}, std::uint16_t{0x0407}, std::uint16_t{0x0409}}) {
    TestSupport::LanguageResource resource;
    resource.language = language;
    resource.version.fileVersion = {language, 1, 2, 3};
    plan.languages.push_back(resource);
  }
  auto built = BuildImage(plan);
  const auto austrian = Image::PreferredLanguages(0x0C07, 0x0C07);
  const auto mapped = ReadVersion(built.bytes, austrian);
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->fileVersion[0], 0x0409);
  TestSupport::PutU16(built.bytes, built.layout.machine, 0x01C4);
  const auto read = ReadVersion(built.bytes, austrian);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->fileVersion[0], 0x0407);
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageTest,
                         testing::Combine(testing::ValuesIn(LanguageCases),
                                          testing::Values(ImageFormat::Pe32, ImageFormat::Pe32Plus)),
                         [](const auto& p) {
                           return std::get<0>(p.param).name + "_" + FormatName(std::get<1>(p.param));
                         });

}  // namespace
