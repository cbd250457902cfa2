#include "platform/posix/UserLanguage.h"

#include <array>
#include <cstdlib>
#include <utility>

namespace Platform::Posix {
namespace {

// ISO 639-1 codes and the primary language identifiers Windows gives them (LANG_* values of the
// published language identifier tables).
constexpr std::array<std::pair<std::string_view, std::uint16_t>, 45> Languages{{
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06},
    {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C},
    {"he", 0x0D}, {"hu", 0x0E}, {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12},
    {"nl", 0x13}, {"nb", 0x14}, {"nn", 0x14}, {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16},
    {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sr", 0x1A}, {"bs", 0x1A}, {"sk", 0x1B},
    {"sq", 0x1C}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F}, {"id", 0x21}, {"uk", 0x22},
    {"be", 0x23}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27}, {"vi", 0x2A},
    {"mk", 0x2F}, {"ga", 0x3C}, {"hi", 0x39},
}};

}  // namespace

std::optional<std::uint16_t> PrimaryLanguageOfLocale(std::string_view locale) {
  const std::string_view language = locale.substr(0, locale.find_first_of("_.@"));
  for (const auto& [code, id] : Languages) {
    if (code == language) return id;
  }
  return std::nullopt;
}

std::optional<std::uint16_t> UserPrimaryLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return PrimaryLanguageOfLocale(value);
  }
  return std::nullopt;
}

}  // namespace Platform::Posix
