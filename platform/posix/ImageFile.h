// A component file open for reading: only ever a regular file, read with pread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace Platform::Posix {

// A regular file open for reading; closed when it goes out of scope.
//
// Nothing but a regular file is opened: the entry is looked at first, so that a FIFO, a device,
// a socket or a directory is never opened at all (opening some devices does something by
// itself: a watchdog, a tape, a serial line). What was opened is then checked to be the file
// looked at, still regular, since the entry may have been replaced in between.
//
// The headers and the resource directory are read piece by piece, a few bytes at a time: a read
// takes a whole window from where it starts, which the next pieces (further on, close by)
// mostly find already there. It is never moved, so those bytes are never copied but once.
class ImageFile {
 public:
  static constexpr std::size_t WindowSize = 4096;

  enum class Opening {
    Opened,   // a regular file, now open
    Missing,  // nothing under that name, or a symbolic link to nothing
    Refused,  // something else, or a file that cannot be looked at, opened or read
  };

  ImageFile() = default;
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;
  ~ImageFile();

  // Opens the file at path in place of any opened before. It never blocks.
  Opening Open(const char* path);

  [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
  [[nodiscard]] std::uint64_t size() const { return size_; }
  // Fills out with the bytes at offset; false when the file does not hold them all.
  [[nodiscard]] bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const;
  // The bytes at offset in the window, read into it as ReadAt reads: at least count of them (1 to
  // WindowSize), and the rest of the window after them. Valid until the file is next read or
  // viewed. Empty when the file does not hold count bytes there.
  [[nodiscard]] std::span<const std::uint8_t> ViewAt(std::uint64_t offset, std::size_t count) const {
    // Most views find their bytes in the window, which only ever holds bytes of the open file.
    if (count != 0 && InWindow(offset, count)) return FromWindow(offset);
    return ViewAfterReading(offset, count);
  }
  // Reads the bytes at offset straight into out, fewer where the file ends: how many it read.
  [[nodiscard]] std::size_t ReadUpTo(std::uint64_t offset, std::span<std::uint8_t> out) const;

 private:
  void Close();
  [[nodiscard]] bool InWindow(std::uint64_t offset, std::size_t count) const {
    return offset >= windowOffset_ && offset - windowOffset_ <= windowLength_ &&
           count <= windowLength_ - (offset - windowOffset_);
  }
  // The window from offset on, which it holds.
  [[nodiscard]] std::span<const std::uint8_t> FromWindow(std::uint64_t offset) const {
    const auto at = static_cast<std::size_t>(offset - windowOffset_);
    return {window_ + at, windowLength_ - at};
  }
  // ViewAt, where the window does not hold the bytes yet.
  [[nodiscard]] std::span<const std::uint8_t> ViewAfterReading(std::uint64_t offset, std::size_t count) const;

  int fd_ = -1;
  std::uint64_t size_ = 0;
  // Bytes kept from the last read; reading through the window changes no result.
  mutable std::uint8_t window_[WindowSize];
  mutable std::uint64_t windowOffset_ = 0;
  mutable std::size_t windowLength_ = 0;
};

}  // namespace Platform::Posix
