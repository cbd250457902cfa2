#include "window/qt/CheckedPrefix.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "prefix/WinePrefix.h"
#include "text/Printable.h"

namespace CheckedPrefix {
namespace {

using Wine::PrefixContents;
using Wine::PrefixSource;

// A path as it is written into the one line: escaped, so that no byte of a directory's name
// breaks the line or acts on the terminal.
std::string Shown(const std::string& path) { return Text::Printable(path); }

std::string Refusal(const Wine::WinePrefix& prefix) {
  const std::string given = "\"" + Shown(prefix.path) + "\"";
  switch (prefix.source) {
    case PrefixSource::WinePrefixVariable:
      return "WINEPREFIX is " + given + ", not an absolute path, which Wine refuses: no prefix is checked";
    case PrefixSource::HomeVariable:
      return "HOME is " + given + ", not an absolute path, which Wine refuses: there is no ~/.wine to check";
    case PrefixSource::UserDatabase: break;
  }
  if (prefix.path.empty()) return "there is no home directory (HOME is not set), so no ~/.wine to check";
  return "the home directory " + given + " is not an absolute path, which Wine refuses: there is no ~/.wine to check";
}

std::string WhatIsWrong(const std::string& path, const PrefixContents& contents) {
  const std::string prefix = "the Wine prefix " + Shown(path);
  switch (contents.state) {
    case PrefixContents::State::HasSystemDirectory: break;
    case PrefixContents::State::Missing: return prefix + " does not exist";
    case PrefixContents::State::NotADirectory: return prefix + " is not a directory";
    case PrefixContents::State::Unreachable: return prefix + " cannot be read (" + std::strerror(contents.error) + ")";
    case PrefixContents::State::NoSystemDirectory:
      if (contents.missing.empty()) {
        return prefix +
               " has no system directory: neither drive_c/windows/syswow64 nor drive_c/windows/system32 is there";
      }
      return prefix + " has no system directory: there is no " + contents.missing;
  }
  return prefix;
}

// Where the prefix probably is when the path given is a common wrong one: a folder inside the
// prefix's drive_c (its system32 or syswow64 itself, say), or a Steam compatdata folder, which
// keeps its prefix in pfx. Only a path that does have a system directory is offered.
std::optional<std::string> Suggestion(const std::string& path) {
  std::vector<std::string> candidates;
  if (const std::size_t drive = path.rfind("/drive_c");
      drive != std::string::npos && drive > 0 && (drive + 8 == path.size() || path[drive + 8] == '/')) {
    candidates.push_back(path.substr(0, drive));
  }
  candidates.push_back(path + "/pfx");
  for (const std::string& candidate : candidates) {
    if (Wine::InspectPrefix(candidate).state == PrefixContents::State::HasSystemDirectory) {
      return candidate;
    }
  }
  return std::nullopt;
}

std::string Origin(PrefixSource source, bool fromOption) {
  if (fromOption) return "from --prefix";
  return source == PrefixSource::WinePrefixVariable ? "from WINEPREFIX" : "the default, ~/.wine";
}

std::string Empty(const std::string& why) { return why + ", zato je stolpec »Trenutno« prazen."; }

std::string NoticeOfRefusal(const Wine::WinePrefix& prefix) {
  if (prefix.source == PrefixSource::WinePrefixVariable) {
    return Empty("WINEPREFIX ni absolutna pot, zato ni preverjena nobena predpona Wine");
  }
  if (prefix.source == PrefixSource::UserDatabase && prefix.path.empty()) {
    return Empty("Domače mape ni, zato ni predpone ~/.wine");
  }
  return Empty("Domača mapa ni absolutna pot, zato ni predpone ~/.wine");
}

std::string NoticeOf(const std::string& path, const PrefixContents& contents) {
  const std::string shown = Shown(path);
  switch (contents.state) {
    case PrefixContents::State::Missing: return Empty("Predpona Wine " + shown + " ne obstaja");
    case PrefixContents::State::NotADirectory: return Empty("Predpona Wine " + shown + " ni mapa");
    case PrefixContents::State::Unreachable: return Empty("Predpone Wine " + shown + " ni mogoče prebrati");
    case PrefixContents::State::HasSystemDirectory:
    case PrefixContents::State::NoSystemDirectory: break;
  }
  return Empty("Predpona Wine " + shown + " nima sistemske mape");
}

}  // namespace

bool Use(const std::string& dir) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(dir, error);
  if (error) return false;
  // The stand-ins find the prefix as Wine does, in WINEPREFIX; setting it for this process is
  // exactly what Wine would be told, and leaves one way of choosing the prefix.
  return ::setenv("WINEPREFIX", absolute.c_str(), 1) == 0;
}

std::optional<std::string> Problem(bool fromOption) {
  const Wine::WinePrefix prefix = Wine::FindWinePrefix();
  if (prefix.refused) {
    return "drvcheck: " + Refusal(prefix) + "; choose one with --prefix DIR or an absolute WINEPREFIX\n";
  }
  const PrefixContents contents = Wine::InspectPrefix(prefix.path);
  if (contents.state == PrefixContents::State::HasSystemDirectory) return std::nullopt;
  const std::string line = "drvcheck: " + WhatIsWrong(prefix.path, contents) + " (" +
                           Origin(prefix.source, fromOption) + ")";
  if (const auto suggestion = Suggestion(prefix.path)) return line + "; did you mean " + Shown(*suggestion) + "?\n";
  return line + "; choose another with --prefix DIR or WINEPREFIX=DIR\n";
}

std::optional<std::string> Path() {
  const Wine::WinePrefix prefix = Wine::FindWinePrefix();
  if (prefix.refused) return std::nullopt;
  return prefix.path;
}

std::string UnderHome(const std::string& path, const std::string& home) {
  std::string_view root = home;
  while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
  if (root.size() <= 1 || path.compare(0, root.size(), root) != 0) return path;
  if (path.size() != root.size() && path[root.size()] != '/') return path;
  return "~" + path.substr(root.size());
}

std::optional<std::string> Notice() {
  const Wine::WinePrefix prefix = Wine::FindWinePrefix();
  if (prefix.refused) return NoticeOfRefusal(prefix);
  const PrefixContents contents = Wine::InspectPrefix(prefix.path);
  if (contents.state == PrefixContents::State::HasSystemDirectory) return std::nullopt;
  std::string notice = NoticeOf(prefix.path, contents);
  if (const auto suggestion = Suggestion(prefix.path)) notice += " Ste mislili " + Shown(*suggestion) + "?";
  return notice;
}

}  // namespace CheckedPrefix
