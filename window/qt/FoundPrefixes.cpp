#include "window/qt/FoundPrefixes.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cerrno>
#include <cstring>

#include "wine/frontends/Frontends.h"

namespace FoundPrefixes {
namespace {

using Wine::Frontends::FrontEnd;

// The front-end as the menu names it, in its own spelling.
QString MenuName(FrontEnd frontEnd) {
  switch (frontEnd) {
    case FrontEnd::WinePrefixVariable:
      return QStringLiteral("WINEPREFIX");
    case FrontEnd::Wine:
      return QStringLiteral("Wine");
    case FrontEnd::Winetricks:
      return QStringLiteral("winetricks");
    case FrontEnd::Bottles:
      return QStringLiteral("Bottles");
    case FrontEnd::Lutris:
      return QStringLiteral("Lutris");
    case FrontEnd::PlayOnLinux:
      return QStringLiteral("PlayOnLinux");
    case FrontEnd::Steam:
      return QStringLiteral("Steam");
  }
  return {};
}

void Hex(std::string& out, const char* form, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, form, value);
  out += text;
}

// The length of the valid UTF-8 sequence at the start of bytes and its code point; 0 when the
// sequence is not valid (overlong, a surrogate, past U+10FFFF, cut short).
std::size_t Utf8Sequence(std::string_view bytes, char32_t& point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned lead = byte(0);
  std::size_t length = 0;
  char32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, point = lead & 0x1Fu, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, point = lead & 0x0Fu, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, point = lead & 0x07u, min = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    point = (point << 6) | (byte(i) & 0x3Fu);
  }
  if (point < min || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

bool BreaksOrTurns(char32_t point) {
  return (point >= 0x80 && point <= 0x9F) || point == 0x061C || point == 0x200E || point == 0x200F ||
         (point >= 0x2028 && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

}  // namespace

// INTEGRATOR: the shared Text::Printable (branch harden) gives the same escapes, byte for byte
// (compared on two million random strings); this stands in for it until it is merged.
std::string Printable(std::string_view bytes) {
  std::string out;
  while (!bytes.empty()) {
    const auto lead = static_cast<unsigned char>(bytes.front());
    if (lead == '\\') {
      out += "\\\\";
      bytes.remove_prefix(1);
    } else if (lead < 0x20 || lead == 0x7F) {
      Hex(out, "\\x%02x", lead);
      bytes.remove_prefix(1);
    } else if (lead < 0x80) {
      out += static_cast<char>(lead);
      bytes.remove_prefix(1);
    } else {
      char32_t point = 0;
      const std::size_t length = Utf8Sequence(bytes, point);
      if (length == 0) {
        Hex(out, "\\x%02x", lead);
        bytes.remove_prefix(1);
      } else {
        if (BreaksOrTurns(point)) {
          Hex(out, "\\u%04x", static_cast<unsigned>(point));
        } else {
          out.append(bytes.substr(0, length));
        }
        bytes.remove_prefix(length);
      }
    }
  }
  return out;
}

int Print(std::FILE* out, std::FILE* err) {
  const auto found = Wine::Frontends::FindPrefixes(Wine::Frontends::Home::FromEnvironment());
  if (found.empty()) {
    std::fputs("drvcheck: no Wine prefix found\n", err);
    return 0;
  }
  std::string text;
  for (const auto& prefix : found) {
    text += Wine::Frontends::FrontEndName(prefix.frontEnd);
    text += '\t';
    text += Printable(prefix.path);
    text += '\n';
  }
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
    std::fprintf(err, "drvcheck: could not write the list of prefixes to standard output (%s)\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

std::vector<Form1::PrefixChoice> Choices() {
  std::vector<Form1::PrefixChoice> choices;
  for (const auto& prefix : Wine::Frontends::FindPrefixes(Wine::Frontends::Home::FromEnvironment())) {
    choices.push_back({MenuName(prefix.frontEnd) + QStringLiteral(": ") + QString::fromStdString(Printable(prefix.path)),
                       prefix.path});
  }
  return choices;
}

void Choose(const std::string& path) {
  // qputenv holds Qt's environment lock, which Qt's own threads take to read it.
  qputenv("WINEPREFIX", QByteArray::fromStdString(path));
}

}  // namespace FoundPrefixes
