#include "prefix/WinePrefix.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace Wine {
namespace {

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// prefix and a path under it, with one slash between them, also for the root.
std::string Under(const std::string& prefix, std::string_view relative) {
  std::string path = prefix;
  if (path.empty() || path.back() != '/') path += '/';
  path += relative;
  return path;
}

// The home directory of the user's entry in the password database; empty when there is none.
std::string HomeOfUser() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 4096);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < 1024 * 1024) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr || found->pw_dir == nullptr) return "";
    return found->pw_dir;
  }
}

constexpr std::string_view SystemDirectories[] = {"drive_c/windows/syswow64", "drive_c/windows/system32"};

}  // namespace

WinePrefix FindWinePrefix() {
  if (const char* prefix = std::getenv("WINEPREFIX")) {
    if (prefix[0] != '/') return {PrefixSource::WinePrefixVariable, prefix, true};
    return {PrefixSource::WinePrefixVariable, WithoutTrailingSlashes(prefix), false};
  }
  PrefixSource source = PrefixSource::HomeVariable;
  std::string home;
  if (const char* variable = std::getenv("HOME")) {
    home = variable;
  } else {
    source = PrefixSource::UserDatabase;
    home = HomeOfUser();
  }
  if (home.empty() || home.front() != '/') return {source, home, true};
  return {source, Under(WithoutTrailingSlashes(home), ".wine"), false};
}

std::string SystemDirectoryOf(const std::string& prefix) {
  for (const std::string_view candidate : SystemDirectories) {
    std::string dir = Under(prefix, candidate);
    if (IsDirectory(dir)) return dir;
  }
  return "";
}

PrefixContents InspectPrefix(const std::string& prefix) {
  PrefixContents contents;
  struct stat info {};
  if (::stat(prefix.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      contents.state = PrefixContents::State::Missing;
    } else {
      contents.state = PrefixContents::State::Unreachable;
      contents.error = errno;
    }
    return contents;
  }
  if (!S_ISDIR(info.st_mode)) {
    contents.state = PrefixContents::State::NotADirectory;
    return contents;
  }
  contents.systemDirectory = SystemDirectoryOf(prefix);
  if (!contents.systemDirectory.empty()) {
    contents.state = PrefixContents::State::HasSystemDirectory;
    return contents;
  }
  contents.state = PrefixContents::State::NoSystemDirectory;
  for (const std::string_view part : {"drive_c", "drive_c/windows"}) {
    if (!IsDirectory(Under(prefix, part))) {
      contents.missing = part;
      break;
    }
  }
  return contents;
}

}  // namespace Wine
