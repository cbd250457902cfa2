/*
 * Tells Wine's own files by the text stamped near their start, and uses that to locate the
 * directories of 32-bit built-in DLLs. The hints become one main directory and a list of extra
 * ones, and single DLL names are then looked up in that result. Directory search and name lookup
 * both end in the same mark check, so a file with the right name but no stamp is passed over.
 * Nothing is cached; each lookup goes to the file system again.
 */
#include "wine/Installation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "text/AsciiCase.h"

namespace Wine {
namespace {

constexpr std::size_t MarkOffset = 64;
constexpr std::string_view BuiltinText = "Wine builtin DLL";
constexpr std::string_view PlaceholderText = "Wine placeholder DLL";

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Empty parts are dropped, so "/a::/b:" gives "/a" and "/b", and a caller may take front() of a
// part without a check.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  while (true) {
    const auto end = text.find(separator);
    if (const auto part = text.substr(0, end); !part.empty()) parts.emplace_back(part);
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

// Only a directory that holds Wine's own marked ntdll.dll is a directory of built-ins: the
// cross-architecture directories of Debian's packages hold a stamped zlib1.dll and no more.
bool HoldsBuiltins(const std::string& dir) { return MarkOf(dir + "/ntdll.dll") == Mark::Builtin; }

// Trailing slashes go first, but a lone "/" stays: "/opt//" and "wine" give "/opt/wine", "/" and
// "wine" give "/wine". An empty dir also lands at the root.
std::string Joined(const std::string& dir, std::string_view rest) {
  std::string path = dir;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path != "/") path += '/';
  path += rest;
  return path;
}

// The wine program that PATH finds, its symbolic links resolved; empty when none.
std::string WineOnPath(const std::string& path) {
  for (const std::string& dir : Split(path, ':')) {
    if (dir.front() != '/') continue;  // the current directory is no place to look for Wine
    const std::string candidate = Joined(dir, "wine");
    // A directory passes the X_OK test too when it can be searched, so it is ruled out separately.
    if (::access(candidate.c_str(), X_OK) != 0 || IsDirectory(candidate)) continue;
    std::error_code error;
    const auto real = std::filesystem::canonical(candidate, error);
    return error ? candidate : real.string();
  }
  return "";
}

}  // namespace

Mark MarkIn(std::string_view head) {
  if (head.size() <= MarkOffset) return Mark::None;
  const std::string_view field = head.substr(MarkOffset);
  const auto marked = [&field](std::string_view text) {
    // The NUL must lie within the bytes given: the 16-character built-in text needs at least 64 +
    // 16 + 1 = 81 of them. A longer text that merely begins the same way does not match.
    return field.size() > text.size() && field.starts_with(text) && field[text.size()] == '\0';
  };
  if (marked(BuiltinText)) return Mark::Builtin;
  if (marked(PlaceholderText)) return Mark::Placeholder;
  return Mark::None;
}

Mark MarkOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return Mark::None;
  // O_NONBLOCK keeps the open from hanging if a FIFO has taken the file's place since the stat;
  // the fstat below then checks what was really opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Mark::None;
  char head[96];
  ssize_t got = 0;
  struct stat opened {};
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) got = ::pread(fd, head, sizeof head, 0);
  ::close(fd);
  return got > 0 ? MarkIn({head, static_cast<std::size_t>(got)}) : Mark::None;
}

std::string BuiltinDirectoryIn(const std::string& dir) {
  if (dir.empty()) return "";
  for (const std::string_view below :
       {"", "i386-windows", "lib/wine/i386-windows", "lib/i386-linux-gnu/wine/i386-windows", "lib32/wine/i386-windows",
        "lib64/wine/i386-windows"}) {
    const std::string candidate = below.empty() ? dir : Joined(dir, below);
    if (HoldsBuiltins(candidate)) return candidate;
  }
  return "";
}

BuiltinDirectories FindBuiltinDirectories(const InstallationHints& hints) {
  BuiltinDirectories dirs;
  if (hints.explicitDirectory) {
    dirs.main = BuiltinDirectoryIn(*hints.explicitDirectory);
    // Set even when the directory holds no built-ins; the other places are not tried then.
    dirs.foundBy = "--wine";
  } else {
    for (const std::string& root : hints.runnerRoots) {
      dirs.main = BuiltinDirectoryIn(root);
      if (!dirs.main.empty()) {
        dirs.foundBy = "the front-end's runner, " + root;
        break;
      }
    }
    if (dirs.main.empty() && hints.path) {
      if (const std::string wine = WineOnPath(*hints.path); !wine.empty()) {
        const std::filesystem::path bin = std::filesystem::path(wine).parent_path();
        // Beside the program (a build or an unpacked runner), or in the tree above its bin/.
        for (const auto& base : {bin, bin.parent_path()}) {
          dirs.main = BuiltinDirectoryIn(base.string());
          if (!dirs.main.empty()) {
            dirs.foundBy = "beside the wine on PATH, " + wine;
            break;
          }
        }
      }
    }
    for (const std::string_view known :
         {"/usr/lib/i386-linux-gnu/wine/i386-windows", "/opt/wine-stable", "/opt/wine-devel", "/opt/wine-staging"}) {
      if (!dirs.main.empty()) break;
      dirs.main = BuiltinDirectoryIn(std::string(known));
      if (!dirs.main.empty()) dirs.foundBy = known;
    }
  }
  if (hints.wineDllPath) {
    for (std::string& entry : Split(*hints.wineDllPath, ':')) dirs.extra.push_back(std::move(entry));
  }
  for (const std::string& dir : hints.runnerDirectories) dirs.extra.push_back(dir);
  return dirs;
}

// An unset variable leaves its hint without a value; one set to nothing gives an empty string,
// which Split turns into no entries.
InstallationHints HintsFromEnvironment() {
  InstallationHints hints;
  if (const char* value = std::getenv("WINEDLLPATH")) hints.wineDllPath = value;
  if (const char* value = std::getenv("PATH")) hints.path = value;
  return hints;
}

std::string FindBuiltin(const BuiltinDirectories& dirs, std::string_view name) {
  // The name must be a single path component, or the lookup could leave the directory being
  // searched.
  if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..") return "";
  const std::string lower = Text::AsciiLowered(name);
  const auto marked = [](const std::string& path) { return MarkOf(path) == Mark::Builtin; };
  // An empty main joined with a name would point into the root directory.
  if (!dirs.main.empty()) {
    if (std::string path = Joined(dirs.main, lower); marked(path)) return path;
  }
  for (const std::string& dir : dirs.extra) {
    if (std::string path = Joined(dir, "i386-windows/" + lower); marked(path)) return path;
    if (std::string path = Joined(dir, lower); marked(path)) return path;
  }
  return "";
}

}  // namespace Wine
