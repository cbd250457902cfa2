// The case of ASCII letters, as Windows and Wine fold the names of files and modules: 'A' to 'Z'
// and 'a' to 'z' only, whatever the locale, every other byte as it is. The names are looked up
// at every call of a check, so they are lowered and compared 8 bytes at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace Text {

constexpr bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsAsciiLetter(char c) { return IsAsciiUpper(c) || (c >= 'a' && c <= 'z'); }
constexpr char AsciiLower(char c) { return IsAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The bytes of word from 'A' to 'Z' in lower case, 8 at a time.
constexpr std::uint64_t AsciiLowerWord(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t highs = 0x8080808080808080;
  const std::uint64_t low7 = word & ~highs;
  // Per byte, the high bit set from 'A' on, and from past 'Z' on; never carried, on 7 bits.
  const std::uint64_t fromA = low7 + std::uint64_t{0x80 - 'A'} * ones;
  const std::uint64_t pastZ = low7 + std::uint64_t{0x80 - 'Z' - 1} * ones;
  const std::uint64_t upper = fromA & ~pastZ & ~word & highs;
  return word | (upper >> 2);  // 0x80 >> 2 is the bit of lower case
}

namespace Detail {
inline std::uint64_t WordAt(const char* at) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  return word;
}
}  // namespace Detail

// The bytes of from in lower case, into to (as many bytes; the two are the same or do not
// overlap). Of 8 bytes or more, a word at a time, the last word overlapping the one before it
// where the size is no multiple of 8 (lowering twice changes nothing).
inline void AsciiLowerInto(std::string_view from, char* to) {
  if (from.size() < 8) {
    std::transform(from.begin(), from.end(), to, AsciiLower);
    return;
  }
  const auto lowerAt = [&from, to](std::size_t at) {
    const std::uint64_t word = AsciiLowerWord(Detail::WordAt(from.data() + at));
    std::memcpy(to + at, &word, sizeof word);
  };
  for (std::size_t at = 0; at + 8 < from.size(); at += 8) lowerAt(at);
  lowerAt(from.size() - 8);
}

// text in lower case, in place.
inline void AsciiLowerInPlace(std::span<char> text) { AsciiLowerInto({text.data(), text.size()}, text.data()); }

inline std::string AsciiLowered(std::string_view text) {
  std::string lower(text);
  AsciiLowerInPlace(lower);
  return lower;
}

// Whether a and b are the same ignoring the case of ASCII letters.
inline bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.size() < 8) {
    return std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
  }
  const auto sameAt = [&a, &b](std::size_t at) {
    return AsciiLowerWord(Detail::WordAt(a.data() + at)) == AsciiLowerWord(Detail::WordAt(b.data() + at));
  };
  for (std::size_t at = 0; at + 8 < a.size(); at += 8) {
    if (!sameAt(at)) return false;
  }
  return sameAt(a.size() - 8);
}

}  // namespace Text
