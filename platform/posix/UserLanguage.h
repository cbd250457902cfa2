// The user's UI language as Windows numbers languages, taken from the POSIX locale settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Platform::Posix {

// The Windows language ID that Wine takes for a locale name such as "sl_SI.UTF-8", "de_AT@euro"
// or "de" (a language alone stands for its default country); nothing for "C", "POSIX" or a
// locale for which Wine takes US English, not knowing it.
[[nodiscard]] std::optional<std::uint16_t> LanguageOfLocale(std::string_view locale);

// The language of the locale that messages are shown in (the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty), or US English when that names none this table knows, which
// is what Wine takes for the UI language of such a user.
[[nodiscard]] std::uint16_t UserUiLanguage();

}  // namespace Platform::Posix
