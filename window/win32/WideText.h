// The report and the shared texts are UTF-8; the window's controls take UTF-16.
#pragma once

#include <string>
#include <string_view>

// UTF-16 of UTF-8 text; a malformed sequence becomes U+FFFD.
[[nodiscard]] std::wstring Widen(std::string_view utf8);
