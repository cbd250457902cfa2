// Names and paths as they are written where a person reads them (a terminal, the window): the
// bytes of a file name or of an argument may be anything, and a control character among them
// (a newline, an escape sequence, C1's CSI as one byte or two) must not act on the terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Text {

// bytes as printable UTF-8, every character that does not print shown escaped:
//   \\      a backslash
//   \xHH    a C0 control (U+0000..U+001F), DEL, or a byte that is not part of valid UTF-8
//           (a bare C1 byte, a stray continuation, an overlong form, a surrogate...)
//   \uHHHH  a C1 control in its UTF-8 form (U+0080..U+009F), or a character that breaks a line
//           or turns the direction of the text (U+061C, U+200E, U+200F, U+2028..U+202E,
//           U+2066..U+2069)
// Everything else that is valid UTF-8 stays as it is. The result is at most four times as long
// as bytes, and FromPrintable gives bytes back from it, so two names never look alike.
[[nodiscard]] std::string Printable(std::string_view bytes);

// The bytes that Printable made text of; nothing when text is not something Printable makes.
[[nodiscard]] std::optional<std::string> FromPrintable(std::string_view text);

// Appends the UTF-8 form of code, a character below U+10000 (a UTF-16 unit, as escapes give).
void AppendUtf8(std::string& out, std::uint32_t code);

}  // namespace Text
