// Opening a component file the way Windows finds it: by name, without regard to case.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace platform::posix {

// An open regular file, read with pread; closed when it goes out of scope. The first bytes are
// read once at open, since the headers are read piece by piece.
class ImageFile {
 public:
  // Opens the file named path (exact name first, then a case-insensitive match in its
  // directory). Nothing for a missing file, one that cannot be read, or anything but a regular
  // file; it never blocks on a FIFO or a device.
  static std::optional<ImageFile> Open(const char* path);

  ImageFile(ImageFile&& other) noexcept;
  ImageFile& operator=(ImageFile&&) = delete;
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;
  ~ImageFile();

  [[nodiscard]] std::uint64_t size() const { return size_; }
  // Fills out with the bytes at offset; false when the file does not hold them all.
  [[nodiscard]] bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const;

 private:
  ImageFile(int fd, std::uint64_t size);

  static constexpr std::size_t HeadSize = 4096;
  int fd_;
  std::uint64_t size_;
  std::uint8_t head_[HeadSize];
  std::size_t headLength_ = 0;
};

}  // namespace platform::posix
