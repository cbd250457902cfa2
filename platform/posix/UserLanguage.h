// The user's language as Windows numbers languages, taken from the POSIX locale settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Platform::Posix {

// The primary language (the low 10 bits of a Windows language ID) of a locale name such as
// "sl_SI.UTF-8"; nothing for "C", "POSIX" or a language this table does not know.
[[nodiscard]] std::optional<std::uint16_t> PrimaryLanguageOfLocale(std::string_view locale);

// The primary language of the locale that messages are shown in: the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty.
[[nodiscard]] std::optional<std::uint16_t> UserPrimaryLanguage();

}  // namespace Platform::Posix
