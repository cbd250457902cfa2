#include "platform/posix/FileLookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace Platform::Posix {
namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// O_NONBLOCK: opening a FIFO must not wait for a writer. Anything that is not a regular file is
// turned away after fstat, before a single byte is read.
int OpenForReading(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

struct Opened {
  int fd = -1;
  NameMatch match = NameMatch::None;
};

// Windows looks names up without regard to case; a Wine prefix holds its files in lower case.
// Tried in order: the name as given, the name in lower case, then the first (by byte order)
// entry of the directory that matches it ignoring ASCII case, so the result never depends on
// the order in which the directory lists its entries.
Opened OpenByName(const std::string& path) {
  int fd = OpenForReading(path);
  if (fd >= 0) return {fd, NameMatch::AsGiven};
  if (errno != ENOENT) return {};

  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return {};

  const std::string lower = LowerCaseName(path);
  if (lower != path) {
    fd = OpenForReading(lower);
    if (fd >= 0) return {fd, NameMatch::LowerCase};
    if (errno != ENOENT) return {};
  }

  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return {};
  std::string best;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view candidate = entry->d_name;
    if (EqualsIgnoringAsciiCase(candidate, name) && (best.empty() || candidate < best)) {
      best = candidate;
    }
  }
  ::closedir(listing);
  if (best.empty()) return {};
  return {OpenForReading(dir + best), NameMatch::Other};
}

// Up to count bytes at offset, fewer only where the file ends (or shrank under us) or fails.
std::size_t ReadFully(int fd, std::uint8_t* out, std::size_t count, std::uint64_t offset) {
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(fd, out + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// Copies out from a buffer that holds the file's bytes from start on, when it holds all of them.
bool CopyFromBuffer(const std::uint8_t* buffer, std::uint64_t start, std::size_t length,
                    std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset < start || offset - start > length || out.size() > length - (offset - start)) return false;
  std::memcpy(out.data(), buffer + (offset - start), out.size());
  return true;
}

}  // namespace

std::string LowerCaseName(std::string_view path) {
  std::string lower(path);
  const std::size_t slash = lower.rfind('/');
  for (std::size_t i = slash == std::string::npos ? 0 : slash + 1; i < lower.size(); ++i) {
    lower[i] = AsciiLower(lower[i]);
  }
  return lower;
}

ImageFile::ImageFile(const char* path, Lookup lookup) {
  if (path == nullptr || *path == '\0') return;
  const Opened opened =
      lookup == Lookup::ByName ? OpenByName(path) : Opened{OpenForReading(path), NameMatch::AsGiven};
  if (opened.fd < 0) return;
  struct stat info {};
  if (::fstat(opened.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    ::close(opened.fd);
    return;
  }
  fd_ = opened.fd;
  match_ = opened.match;
  size_ = static_cast<std::uint64_t>(info.st_size);
}

ImageFile::~ImageFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool ImageFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (!isOpen() || offset > size_ || out.size() > size_ - offset) return false;
  if (out.empty()) return true;
  if (CopyFromBuffer(window_, windowOffset_, windowLength_, offset, out)) return true;
  if (out.size() > WindowSize) return ReadFully(fd_, out.data(), out.size(), offset) == out.size();
  windowOffset_ = offset;
  const std::uint64_t want = std::min<std::uint64_t>(WindowSize, size_ - offset);
  windowLength_ = ReadFully(fd_, window_, static_cast<std::size_t>(want), offset);
  // Short of what was asked: the file shrank under us.
  return CopyFromBuffer(window_, windowOffset_, windowLength_, offset, out);
}

}  // namespace Platform::Posix
