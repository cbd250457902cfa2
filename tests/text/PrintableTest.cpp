// What a name or a path looks like once it is written for a person: every control shown
// escaped, whatever its encoding, and every other character of valid UTF-8 kept.
#include <gtest/gtest.h>

#include <string>

#include "text/Printable.h"

namespace {

struct Case {
  const char* name;
  std::string bytes;
  std::string shown;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PrintableTest : public testing::TestWithParam<Case> {};

TEST_P(PrintableTest, ShowsTheBytesEscapedAndGivesThemBack) {
  const Case& c = GetParam();
  EXPECT_EQ(Text::Printable(c.bytes), c.shown);
  EXPECT_EQ(Text::FromPrintable(c.shown), c.bytes);
}

using namespace std::string_literals;

const Case Cases[] = {
    {"Plain", "/home/ana/.wine", "/home/ana/.wine"},
    {"Empty", "", ""},
    {"PrintableUtf8Kept", "/home/\xc5\xbeiga/\xe2\x82\xac/\xf0\x9f\x8d\xb7",
     "/home/\xc5\xbeiga/\xe2\x82\xac/\xf0\x9f\x8d\xb7"},
    {"ReplacementCharacterKept", "x\xef\xbf\xbd", "x\xef\xbf\xbd"},
    {"Backslash", "a\\x41", "a\\\\x41"},
    {"Newline", "two\nlines", "two\\x0alines"},
    {"Nul", "a\0b"s, "a\\x00b"},
    {"Tab", "a\tb", "a\\x09b"},
    {"EscapeSequence", "\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},
    {"Delete", "a\x7f", "a\\x7f"},
    {"BareC1Csi",
     "a\x9b"
     "31m",
     "a\\x9b31m"},
    {"BareC1Osc",
     "\x9d"
     "0;t\x9c",
     "\\x9d0;t\\x9c"},
    {"EncodedC1Csi",
     "a\xc2\x9b"
     "31m",
     "a\\u009b31m"},
    {"EncodedC1Range", "\xc2\x80\xc2\x85\xc2\x9f\xc2\xa0", "\\u0080\\u0085\\u009f\xc2\xa0"},
    {"LineAndParagraphSeparators",
     "a\xe2\x80\xa8"
     "b\xe2\x80\xa9",
     "a\\u2028b\\u2029"},
    {"DirectionOverride",
     "evil\xe2\x80\xae"
     "lld.exe",
     "evil\\u202elld.exe"},
    {"DirectionIsolates", "\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069"},
    {"LatinOneByte", "caf\xe9", "caf\\xe9"},
    {"StrayContinuation",
     "\x80"
     "a",
     "\\x80a"},
    {"OverlongSlash", "\xc0\xaf", "\\xc0\\xaf"},
    {"OverlongNul", "\xc0\x80", "\\xc0\\x80"},
    {"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"BeyondUnicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    {"CutSequence", "a\xe2\x82", "a\\xe2\\x82"},
    {"LeadBeforeControl", "\xc3\n", "\\xc3\\x0a"},
    {"AllFF", "\xff\xfe", "\\xff\\xfe"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PrintableTest, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

TEST(Printable, NoControlByteOrC1CharacterIsLeft) {
  std::string every;
  for (int byte = 0; byte < 256; ++byte) every += static_cast<char>(byte);
  for (int c = 0x80; c <= 0x9F; ++c) every += "\xc2"s + static_cast<char>(c);
  const std::string shown = Text::Printable(every);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto byte = static_cast<unsigned char>(shown[i]);
    EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "control byte at " << i;
    if (byte == 0xC2 && i + 1 < shown.size()) {
      EXPECT_FALSE(static_cast<unsigned char>(shown[i + 1]) <= 0x9F) << "C1 character at " << i;
    }
  }
  EXPECT_EQ(Text::FromPrintable(shown), every);
  EXPECT_LE(shown.size(), 4 * every.size());
}

TEST(Printable, OnlyItsOwnSpellingsAreReadBack) {
  for (const char* text : {"\\", "\\q", "\\x4", "\\xZZ", "\\x41", "\\u0041", "\\u00", "\\XFF", "\\xFF", "\n", "\x1b",
                           "\xc2\x9b", "\xe9"}) {
    EXPECT_EQ(Text::FromPrintable(text), std::nullopt) << text;
  }
}

}  // namespace
