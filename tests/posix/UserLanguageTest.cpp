#include "platform/posix/UserLanguage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace {

using Platform::Posix::LanguageOfLocale;

// What Wine 8 takes for the user's UI language under these locales; the scripts compare the whole
// list of the system's locales with Wine itself.
TEST(UserLanguageTest, LocaleGivesTheLanguageWineTakes) {
  struct Case {
    std::string_view locale;
    std::optional<std::uint16_t> language;
  };
  for (const Case& c : {
           Case{"sl_SI.UTF-8", 0x0424},
           Case{"de_AT", 0x0C07},                   // Austrian German, not German
           Case{"de_AT.ISO-8859-15@euro", 0x0C07},  // a modifier that is no script changes nothing
           Case{"de", 0x0407},                      // a language alone: its default country
           Case{"bn", 0x0845},                      // Bengali alone is Bangladesh's, not India's
           Case{"bn_IN.UTF-8", 0x0445},
           Case{"de_BE.UTF-8", 0x0C00},        // known by name only: LOCALE_CUSTOM_DEFAULT
           Case{"sr_RS.UTF-8@latin", 0x241A},  // the script decides
           Case{"sr", 0x241A},
           Case{"sr_RS.UTF-8", std::nullopt},  // a locale Wine does not know
           Case{"be_BY.UTF-8", 0x0423},
           Case{"be_BY.UTF-8@latin", 0x0409},  // nor this script of it
           Case{"uz_UZ.UTF-8@cyrillic", 0x0843},
           Case{"ca_ES.UTF-8@valencia", 0x0803},
           Case{"C", std::nullopt},
           Case{"POSIX", std::nullopt},
           Case{"", std::nullopt},
           Case{"xx_YY.UTF-8", std::nullopt},
           Case{"de_", std::nullopt},
           Case{"@latin", std::nullopt},
       }) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(LanguageOfLocale(c.locale), c.language);
  }
}

// The languages that Wine's resource loader goes by under a locale, measured with files of two or
// three languages under each locale Wine knows by name only: the custom UI language, the parent's
// language with SUBLANG_NEUTRAL, and US English as the system's UI language.
TEST(UserLanguageTest, LocaleKnownByNameOnlyAddsItsParent) {
  struct Case {
    std::string_view locale;
    std::uint16_t user, parent, system;
  };
  for (const Case& c : {
           Case{"de_BE.UTF-8", 0x0C00, 0x0007, 0x0409},  // German neutral, not 0x0407
           Case{"de_IT.UTF-8", 0x0C00, 0x0007, 0x0409},
           Case{"ca_AD.UTF-8", 0x0C00, 0x0003, 0x0409},
           Case{"en_AG.UTF-8", 0x0C00, 0x0009, 0x0409},
           Case{"nl_AW.UTF-8", 0x0C00, 0x0013, 0x0409},
           Case{"ar_SD.UTF-8", 0x0C00, 0x0001, 0x0409},
           Case{"ks_IN.UTF-8", 0x0C00, 0x0460, 0x0409},   // the parent is Kashmiri in Arabic script
           Case{"ast_ES.UTF-8", 0x0C00, 0x0000, 0x0409},  // a language Wine does not know either
           Case{"de_DE.UTF-8", 0x0407, 0x0000, 0x0407},   // known by its identifier: no parent
           Case{"sr_RS.UTF-8", 0x0409, 0x0000, 0x0409},   // not known at all: US English
           Case{"C", 0x0409, 0x0000, 0x0409},
       }) {
    SCOPED_TRACE(c.locale);
    const auto languages = Platform::Posix::LanguagesOfLocale(c.locale);
    EXPECT_EQ(languages.user, c.user);
    EXPECT_EQ(languages.parent, c.parent);
    EXPECT_EQ(languages.system, c.system);
  }
}

}  // namespace
