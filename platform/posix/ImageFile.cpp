#include "platform/posix/ImageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Platform::Posix {
namespace {

ImageFile::Opening Failed(int error) {
  return error == ENOENT ? ImageFile::Opening::Missing : ImageFile::Opening::Refused;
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

}  // namespace

ImageFile::~ImageFile() { Close(); }

void ImageFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  windowLength_ = 0;
}

ImageFile::Opening ImageFile::Open(const char* path) {
  Close();
  // Neither is zeroed first: each is read only where its call filled it, and zeroing them cost a
  // string store apiece at every open.
  struct stat looked;
  if (::stat(path, &looked) != 0) return Failed(errno);
  if (!S_ISREG(looked.st_mode)) return Opening::Refused;
  // Should the entry turn into a FIFO or a terminal before the open, O_NONBLOCK and O_NOCTTY keep
  // the open from waiting for a writer or from taking a controlling terminal.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Failed(errno);
  struct stat opened;
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != looked.st_dev ||
      opened.st_ino != looked.st_ino || opened.st_size < 0) {
    ::close(fd);
    return Opening::Refused;
  }
  fd_ = fd;
  size_ = static_cast<std::uint64_t>(opened.st_size);
  return Opening::Opened;
}

bool ImageFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (out.size() > WindowSize) {
    if (!isOpen() || offset > size_ || out.size() > size_ - offset) return false;
    return ReadFully(fd_, out.data(), out.size(), offset) == out.size();
  }
  if (out.empty()) return isOpen() && offset <= size_;
  const std::span<const std::uint8_t> bytes = ViewAt(offset, out.size());
  if (bytes.empty()) return false;
  std::memcpy(out.data(), bytes.data(), out.size());
  return true;
}

std::span<const std::uint8_t> ImageFile::ViewAfterReading(std::uint64_t offset, std::size_t count) const {
  if (count == 0 || count > WindowSize || !isOpen() || offset > size_ || count > size_ - offset) return {};
  windowOffset_ = offset;
  const std::uint64_t want = std::min<std::uint64_t>(WindowSize, size_ - offset);
  windowLength_ = ReadFully(fd_, window_, static_cast<std::size_t>(want), offset);
  // Short of what was asked: the file shrank under us.
  if (!InWindow(offset, count)) return {};
  return FromWindow(offset);
}

std::size_t ImageFile::ReadUpTo(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (!isOpen() || offset >= size_) return 0;
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_ - offset));
  return ReadFully(fd_, out.data(), count, offset);
}

}  // namespace Platform::Posix
