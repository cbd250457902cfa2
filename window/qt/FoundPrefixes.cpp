#include "window/qt/FoundPrefixes.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cerrno>
#include <cstring>

#include "text/Printable.h"
#include "wine/frontends/Frontends.h"

namespace FoundPrefixes {
namespace {

using Wine::Frontends::FrontEnd;

// The front-end as the menu names it, in its own spelling.
QString MenuName(FrontEnd frontEnd) {
  switch (frontEnd) {
    case FrontEnd::WinePrefixVariable: return QStringLiteral("WINEPREFIX");
    case FrontEnd::Wine: return QStringLiteral("Wine");
    case FrontEnd::Winetricks: return QStringLiteral("winetricks");
    case FrontEnd::Bottles: return QStringLiteral("Bottles");
    case FrontEnd::Lutris: return QStringLiteral("Lutris");
    case FrontEnd::PlayOnLinux: return QStringLiteral("PlayOnLinux");
    case FrontEnd::Steam: return QStringLiteral("Steam");
  }
  return {};
}

}  // namespace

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
    text += Text::Printable(prefix.path);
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
    choices.push_back(
        {MenuName(prefix.frontEnd) + QStringLiteral(": ") + QString::fromStdString(Text::Printable(prefix.path)),
         prefix.path});
  }
  return choices;
}

void Choose(const std::string& path) {
  // qputenv holds Qt's environment lock, which Qt's own threads take to read it.
  qputenv("WINEPREFIX", QByteArray::fromStdString(path));
}

}  // namespace FoundPrefixes
