/*
 * Reads small files, lists directories and takes paths apart. The file calls report failure
 * through an empty result and throw no error of their own. Directory identity rests on device and
 * inode, so two spellings of one directory compare equal. The path functions work on the text
 * alone and never touch the disk.
 */
#include "wine/frontends/ConfigFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Wine::Frontends {

std::optional<std::string> ReadConfigFile(const std::string& path, std::size_t maxBytes) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> text;
  // Type and size are taken from the open descriptor, so they describe the very file that is read
  // below, even if the path is replaced meanwhile.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
      static_cast<unsigned long long>(info.st_size) <= maxBytes) {
    std::string bytes;
    char buffer[16384];
    bool failed = false;
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        failed = true;
        break;
      }
      if (got == 0) break;
      // The file may grow after fstat: it is still held to the bound.
      if (static_cast<std::size_t>(got) > maxBytes - bytes.size()) {
        failed = true;
        break;
      }
      // The check above keeps bytes.size() at or below maxBytes, so its subtraction cannot wrap
      // around.
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (!failed) text = std::move(bytes);
  }
  ::close(fd);
  return text;
}

std::vector<std::string> ListDirectory(const std::string& dir, std::size_t maxEntries) {
  std::vector<std::string> names;
  DIR* stream = ::opendir(dir.c_str());
  if (stream == nullptr) return names;
  // The limit applies before sorting: in a larger directory, readdir's order decides which names
  // are kept.
  while (names.size() < maxEntries) {
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  ::closedir(stream);
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<DirectoryId> IdOfDirectory(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return DirectoryId{info.st_dev, info.st_ino};
}

bool IsDirectory(const std::string& path) { return IdOfDirectory(path).has_value(); }

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string Join(std::string_view dir, std::string_view name) {
  std::string path(dir);
  // An empty dir counts as the root: "" and "a" give "/a".
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// "/a//b/" gives "/a", "/b" gives "/", and "b" gives an empty string, as does "" itself.
std::string Parent(const std::string& path) {
  std::string trimmed = WithoutTrailingSlashes(path);
  const std::size_t slash = trimmed.find_last_of('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return WithoutTrailingSlashes(trimmed.substr(0, slash));
}

std::string BaseName(const std::string& path) {
  const std::string trimmed = WithoutTrailingSlashes(path);
  const std::size_t slash = trimmed.find_last_of('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// A NUL is refused because a C path call would stop at it and open another name.
bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace Wine::Frontends
