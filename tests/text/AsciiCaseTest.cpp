// Names folded as Windows folds them: only 'A' to 'Z' change, 8 bytes at a time or one, and two
// names are the same where they differ only there.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text/AsciiCase.h"

namespace {

// One byte at a time, as the folding is defined.
std::string LoweredByteByByte(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Every byte value, the letters' neighbours ('@', '[', '`', '{') among them, and bytes with the
// high bit set whose lower 7 bits are letters (0xC1 is 'A' | 0x80), at every place of words of
// every length round the word's size.
TEST(AsciiCaseTest, LowersOnlyAsciiCapitalsAtEveryPlace) {
  for (std::size_t size = 0; size <= 25; ++size) {
    for (int value = 0; value < 256; ++value) {
      for (std::size_t at = 0; at < size; ++at) {
        std::string text(size, 'Q');
        text[at] = static_cast<char>(value);
        std::string lowered = text;
        Text::AsciiLowerInPlace(lowered);
        ASSERT_EQ(lowered, LoweredByteByByte(text)) << "size " << size << ", byte " << value << " at " << at;
        ASSERT_EQ(Text::AsciiLowered(text), LoweredByteByByte(text));
        std::string into(size, '-');
        Text::AsciiLowerInto(text, into.data());
        ASSERT_EQ(into, LoweredByteByByte(text));
      }
    }
  }
}

// Two names of one size that differ in one byte, at every place, the overlapping last word
// among them: the same only where the two bytes are one letter's two cases.
TEST(AsciiCaseTest, EqualOnlyWhereTheBytesAreOneLettersCases) {
  for (std::size_t size = 1; size <= 25; ++size) {
    for (std::size_t at = 0; at < size; ++at) {
      for (int x = 0; x < 256; x += 3) {
        for (const int y : {x, x ^ 0x20, x ^ 0x80, (x + 1) & 0xFF}) {
          std::string a(size, 'k');
          std::string b = a;
          a[at] = static_cast<char>(x);
          b[at] = static_cast<char>(y);
          const bool expected = LoweredByteByByte(a) == LoweredByteByByte(b);
          ASSERT_EQ(Text::EqualIgnoringAsciiCase(a, b), expected)
              << "size " << size << ", bytes " << x << " and " << y << " at " << at;
        }
      }
    }
  }
  EXPECT_FALSE(Text::EqualIgnoringAsciiCase("MSJET35.DLL", "msjet35.dl"));
  EXPECT_TRUE(Text::EqualIgnoringAsciiCase("", ""));
}

}  // namespace
