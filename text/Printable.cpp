/*
 * Turns any bytes into text that shows on one line without acting on the display, and turns such
 * text back into the same bytes. Printable walks the bytes with DecodeOne, copies valid UTF-8 and
 * escapes the rest; FromPrintable undoes the escapes, then runs Printable on the result and
 * accepts only an exact match. A change to what Printable escapes therefore also changes which
 * texts FromPrintable accepts.
 */
#include "text/Printable.h"

#include <cstddef>
#include <cstdint>

namespace Text {
namespace {

constexpr char HexDigits[] = "0123456789abcdef";

// The code point of the valid UTF-8 sequence at the start of bytes and its length; length 0
// when the first byte does not start one (shortest form only, no surrogates, at most U+10FFFF).
struct Decoded {
  char32_t codePoint = 0;
  // Tells failure from success: a NUL byte decodes to code point 0 too, but with length 1.
  std::size_t length = 0;
};

// bytes must not be empty, as the first byte is read unchecked; Printable's loop sees to that.
Decoded DecodeOne(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t codePoint = 0;
  // The least code point that needs this many bytes; a lower result is an overlong form, such as
  // E0 80 80.
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
    smallest = 0x10000;
  } else {
    return {};
  }
  // Must come before the loop, which reads length bytes.
  if (bytes.size() < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {};
    // E2 80 AE: 0x2, then 0x80, then 0x202E.
    codePoint = codePoint << 6 | (byte(i) & 0x3F);
  }
  if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return {};
  return {codePoint, length};
}

// Characters that print nothing but act: controls, and those that break a line or turn the
// direction of what follows (which can make one name look like another).
bool IsControl(char32_t c) { return c < 0x20 || c == 0x7F; }
bool IsEscapedCharacter(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

void AppendHex(std::string& out, std::uint32_t value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += HexDigits[value >> shift & 0xF];
}

// Upper-case digits are refused, since AppendHex writes lower case only.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::uint32_t> ParseHex(std::string_view text, std::size_t at, std::size_t digits) {
  if (text.size() < at + digits) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const int digit = HexValue(text[at + i]);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return value;
}

}  // namespace

// Writes three bytes at most, so code must not exceed 0xFFFF.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string Printable(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const Decoded decoded = DecodeOne(bytes);
    // Only one byte is consumed, and decoding resumes at the next: E2 82 41 becomes \xe2\x82A. A
    // control is a single byte, so this covers it whole.
    if (decoded.length == 0 || IsControl(decoded.codePoint)) {
      out += "\\x";
      AppendHex(out, static_cast<unsigned char>(bytes.front()), 2);
      bytes.remove_prefix(1);
      continue;
    }
    if (IsEscapedCharacter(decoded.codePoint)) {
      out += "\\u";
      AppendHex(out, static_cast<std::uint32_t>(decoded.codePoint), 4);
    } else if (decoded.codePoint == '\\') {
      // Doubled, so that a backslash in the input cannot be read back as the start of an escape.
      out += "\\\\";
    } else {
      out += bytes.substr(0, decoded.length);
    }
    bytes.remove_prefix(decoded.length);
  }
  return out;
}

std::optional<std::string> FromPrintable(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      bytes += text[i++];
      continue;
    }
    if (i + 1 >= text.size()) return std::nullopt;
    const char kind = text[i + 1];
    if (kind == '\\') {
      bytes += '\\';
      i += 2;
    } else if (kind == 'x') {
      // Any two digits pass here, but \x41 fails the comparison at the end, because Printable
      // writes that byte as A.
      const auto value = ParseHex(text, i + 2, 2);
      if (!value) return std::nullopt;
      bytes += static_cast<char>(*value);
      i += 4;
    } else if (kind == 'u') {
      const auto value = ParseHex(text, i + 2, 4);
      if (!value || !IsEscapedCharacter(*value)) return std::nullopt;
      AppendUtf8(bytes, *value);
      i += 6;
    } else {
      return std::nullopt;
    }
  }
  // Only what Printable itself writes: the one spelling of each byte string.
  if (Printable(bytes) != text) return std::nullopt;
  return bytes;
}

}  // namespace Text
