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

// Of a locale that Wine knows by name only (its language is LOCALE_CUSTOM_DEFAULT), the language
// of its parent that Wine's resource loader also asks for: the language alone with
// SUBLANG_NEUTRAL (0x0007 for "de_BE"), or that of a script ("ks_IN": 0x0460). 0 for any other
// locale, and for one whose language Wine does not know either.
[[nodiscard]] std::uint16_t ParentLanguageOfLocale(std::string_view locale);

// The languages that the system's resource loader goes by under a locale: the user's UI
// language, its parent's (0 for none) and the system's UI language, which Wine takes to be the
// user's, or US English under a locale it knows by name only.
struct ResourceLanguages {
  std::uint16_t user;
  std::uint16_t parent;
  std::uint16_t system;
};
[[nodiscard]] ResourceLanguages LanguagesOfLocale(std::string_view locale);

// Those of the locale that messages are shown in, as UserUiLanguage takes it.
[[nodiscard]] ResourceLanguages UserResourceLanguages();

}  // namespace Platform::Posix
