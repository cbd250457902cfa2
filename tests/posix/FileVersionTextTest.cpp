// FileVersionText over the stand-ins, on real files: the version text of each format, the
// language a user gets, and "" for everything that is not a readable version.
#include <gtest/gtest.h>

#include <string>

#include "tests/posix/PosixFixtures.h"
#include "version/Module1.h"

namespace {

using PosixTest::ScopedLocale;
using PosixTest::TempDir;
using TestSupport::BuildImage;
using TestSupport::ImageFormat;
using TestSupport::ImagePlan;
using TestSupport::VersionParts;

struct TextCase {
  ImageFormat format;
  VersionParts version;
  std::uint16_t rootValueLength;
  std::string text;
};

TEST(FileVersionTextTest, TextOfEachFormat) {
  const TextCase cases[] = {
      {ImageFormat::Pe32, {2, 40, 4512, 1}, 52, "24045121"},
      {ImageFormat::Pe32, {6, 0, 0, 0}, 52, "6000"},
      // No separators, so different versions can read alike.
      {ImageFormat::Pe32Plus, {1, 11, 1, 1}, 52, "11111"},
      {ImageFormat::Ne, {11, 1, 1, 1}, 52, "11111"},
      {ImageFormat::Pe32, {65535, 65535, 65535, 65535}, 52, "65535655356553565535"},
      {ImageFormat::Ne, {0, 0, 0, 0}, 52, "0000"},
      // A short root value fills the front of the record only.
      {ImageFormat::Pe32, {2, 40, 4512, 1}, 20, "24045121"},
      {ImageFormat::Pe32Plus, {2, 40, 4512, 1}, 12, "24000"},
      {ImageFormat::Ne, {2, 40, 4512, 1}, 0, "0000"},
      // A longer one is cut to the record.
      {ImageFormat::Pe32, {3, 5, 7, 9}, 256, "3579"},
  };
  const TempDir dir;
  for (const TextCase& c : cases) {
    ImagePlan plan;
    plan.format = c.format;
    plan.languages.front().version.fileVersion = c.version;
    plan.languages.front().version.rootValueLength = c.rootValueLength;
    plan.languages.front().version.stringFileInfo = true;
    const std::string path = dir.write("COMPONENT.DLL", BuildImage(plan).bytes);
    EXPECT_EQ(Module1::FileVersionText(path), c.text) << c.text;
    EXPECT_EQ(Module1::FileVersionText(path), c.text) << "asked a second time";
  }
}

TEST(FileVersionTextTest, ReadFixedFileInfoLeavesTheRecordWhenThereIsNone) {
  const TempDir dir;
  const std::string path = dir.write("PLAIN.DLL", std::vector<std::uint8_t>(300, 'x'));
  Module1::VS_FIXEDFILEINFO info{};
  info.dwFileVersionMS = 0x12345678;
  EXPECT_FALSE(Module1::ReadFixedFileInfo(path, info));
  EXPECT_EQ(info.dwFileVersionMS, 0x12345678u);

  const std::string versioned =
      dir.write("VERSIONED.DLL", TestSupport::BuildImageWithVersion(ImageFormat::Pe32, {1, 2, 3, 4}));
  ASSERT_TRUE(Module1::ReadFixedFileInfo(versioned, info));
  EXPECT_EQ(info.dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(info.dwFileVersionMS, 0x00010002u);
  EXPECT_EQ(info.dwFileVersionLS, 0x00030004u);
}

// Of several languages: neutral, then the user's exactly (from LC_ALL, LC_MESSAGES or LANG, the
// first one set) and its primary language alone, then US English, then the first listed.
TEST(FileVersionTextTest, LanguageOfTheUser) {
  using std::nullopt;
  const auto image = [](std::initializer_list<std::uint16_t> languages) {
    ImagePlan plan;
    plan.languages.clear();
    for (std::uint16_t language : languages) {
      TestSupport::LanguageResource resource;
      resource.language = language;
      // The first part tells which language was read.
      resource.version.fileVersion = {static_cast<std::uint16_t>(language & 0xFF), 1, 0, 0};
      plan.languages.push_back(resource);
    }
    return BuildImage(plan).bytes;
  };
  struct Case {
    std::optional<std::string> lcAll, lcMessages, lang;
    std::string text;
  };
  const TempDir dir;
  const std::string three = dir.write("THREE.DLL", image({0x0407, 0x0409, 0x0424}));
  for (const Case& c :
       {Case{"sl_SI.UTF-8", nullopt, nullopt, "36100"}, Case{nullopt, "de_DE.UTF-8", "sl_SI.UTF-8", "7100"},
        Case{nullopt, nullopt, "sl_SI", "36100"}, Case{"", "", "de_AT.UTF-8", "9100"},  // Austrian German is not German
        Case{"sl", nullopt, nullopt, "36100"},
        Case{"C", nullopt, "sl_SI.UTF-8", "9100"},  // LC_ALL decides, and C is none
        Case{nullopt, nullopt, "fr_FR.UTF-8", "9100"}, Case{nullopt, nullopt, nullopt, "9100"}}) {
    const ScopedLocale locale(c.lcAll, c.lcMessages, c.lang);
    EXPECT_EQ(Module1::FileVersionText(three), c.text)
        << "LC_ALL=" << c.lcAll.value_or("(unset)") << " LC_MESSAGES=" << c.lcMessages.value_or("(unset)")
        << " LANG=" << c.lang.value_or("(unset)");
  }

  const ScopedLocale slovenian("sl_SI.UTF-8", nullopt, nullopt);
  EXPECT_EQ(Module1::FileVersionText(dir.write("NEUTRAL.DLL", image({0x0000, 0x0424}))), "0100")
      << "neutral comes before the user's language";
  EXPECT_EQ(Module1::FileVersionText(dir.write("OTHERS.DLL", image({0x0405, 0x040C}))), "5100");
}

}  // namespace
