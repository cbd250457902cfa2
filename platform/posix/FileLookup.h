// Opening a component file the way Windows finds it: by name, without regard to case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::posix {

// A regular file opened for reading, read with pread; closed when it goes out of scope. The
// headers and the resource directory are read piece by piece, a few bytes at a time: the first
// bytes are read once at open, and past them a read takes a whole window from where it starts,
// which the next pieces (further on, close by) mostly find already there. It is never moved, so
// those bytes are never copied but once.
class ImageFile {
 public:
  // Opens the file named path (exact name first, then a case-insensitive match in its
  // directory). Not open for a missing file, one that cannot be read, or anything but a regular
  // file; it never blocks on a FIFO or a device.
  explicit ImageFile(const char* path);
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;
  ~ImageFile();

  [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
  [[nodiscard]] std::uint64_t size() const { return size_; }
  // Fills out with the bytes at offset; false when the file does not hold them all.
  [[nodiscard]] bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const;

 private:
  static constexpr std::size_t HeadSize = 4096;
  static constexpr std::size_t WindowSize = 4096;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint8_t head_[HeadSize];
  std::size_t headLength_ = 0;
  // Bytes kept from the last read past the head; reading through the window changes no result.
  mutable std::uint8_t window_[WindowSize];
  mutable std::uint64_t windowOffset_ = 0;
  mutable std::size_t windowLength_ = 0;
};

}  // namespace platform::posix
