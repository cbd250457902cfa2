// One input is the bytes of a name or a path. What Printable makes of them must hold for any
// bytes: valid UTF-8 in which the C library (whose tables this checks against, not ours) finds
// no control character, never more than four times as long, and read back to the same bytes, so
// that two names never look alike.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <string>
#include <string_view>

#include "text/Printable.h"

namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "printable fuzzer: %s\n", what);
  std::abort();
}

void UseUtf8Locale() {
  static const bool set = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  Require(set, "no C.UTF-8 locale to check against");
}

// Every character of text, decoded by the C library: none invalid, none a control.
void RequireNoControl(std::string_view text) {
  std::mbstate_t state{};
  const char* at = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    wchar_t c = 0;
    const std::size_t length = std::mbrtowc(&c, at, left, &state);
    Require(length != static_cast<std::size_t>(-1) && length != static_cast<std::size_t>(-2) && length != 0,
            "output is not valid UTF-8");
    Require(!std::iswcntrl(static_cast<wint_t>(c)), "output holds a control character");
    at += length;
    left -= length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  UseUtf8Locale();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string shown = Text::Printable(bytes);
  Require(shown.size() <= 4 * bytes.size(), "output more than four times as long");
  RequireNoControl(shown);
  const auto back = Text::FromPrintable(shown);
  Require(back.has_value() && *back == bytes, "output does not give the bytes back");
  // Read as printable text itself, the input is either what Printable makes or refused.
  if (const auto read = Text::FromPrintable(bytes))
    Require(Text::Printable(*read) == bytes, "a second spelling read back");
  return 0;
}
