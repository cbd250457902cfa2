#include "window/qt/CheckedPrefix.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/posix/WinePrefix.h"
#include "text/Printable.h"

namespace CheckedPrefix {
namespace {

using Platform::Posix::PrefixContents;
using Platform::Posix::PrefixSource;

// A path as it is written into the one line: escaped, so that no byte of a directory's name
// breaks the line or acts on the terminal.
std::string Shown(const std::string& path) { return Text::Printable(path); }

std::string Refusal(const Platform::Posix::WinePrefix& prefix) {
  const std::string given = "\"" + Shown(prefix.path) + "\"";
  switch (prefix.source) {
    case PrefixSource::WinePrefixVariable:
      return "WINEPREFIX is " + given + ", not an absolute path, which Wine refuses: no prefix is checked";
    case PrefixSource::HomeVariable:
      return "HOME is " + given + ", not an absolute path, which Wine refuses: there is no ~/.wine to check";
    case PrefixSource::UserDatabase:
      break;
  }
  if (prefix.path.empty()) return "there is no home directory (HOME is not set), so no ~/.wine to check";
  return "the home directory " + given + " is not an absolute path, which Wine refuses: there is no ~/.wine to check";
}

std::string WhatIsWrong(const std::string& path, const PrefixContents& contents) {
  const std::string prefix = "the Wine prefix " + Shown(path);
  switch (contents.state) {
    case PrefixContents::State::HasSystemDirectory:
      break;
    case PrefixContents::State::Missing:
      return prefix + " does not exist";
    case PrefixContents::State::NotADirectory:
      return prefix + " is not a directory";
    case PrefixContents::State::Unreachable:
      return prefix + " cannot be read (" + std::strerror(contents.error) + ")";
    case PrefixContents::State::NoSystemDirectory:
      if (contents.missing.empty()) {
        return prefix +
               " has no system directory: neither drive_c/windows/syswow64 nor drive_c/windows/system32 is there";
      }
      return prefix + " has no system directory: there is no " + contents.missing;
  }
  return prefix;
}

std::string Origin(PrefixSource source, bool fromOption) {
  if (fromOption) return "from --prefix";
  return source == PrefixSource::WinePrefixVariable ? "from WINEPREFIX" : "the default, ~/.wine";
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
  const Platform::Posix::WinePrefix prefix = Platform::Posix::FindWinePrefix();
  if (prefix.refused) {
    return "drvcheck: " + Refusal(prefix) + "; choose one with --prefix DIR or an absolute WINEPREFIX\n";
  }
  const PrefixContents contents = Platform::Posix::InspectPrefix(prefix.path);
  if (contents.state == PrefixContents::State::HasSystemDirectory) return std::nullopt;
  return "drvcheck: " + WhatIsWrong(prefix.path, contents) + " (" + Origin(prefix.source, fromOption) +
         "); choose another with --prefix DIR or WINEPREFIX=DIR\n";
}

}  // namespace CheckedPrefix
