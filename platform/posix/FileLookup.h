// Opening a component file the way Windows finds it: by name, without regard to case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Platform::Posix {

// Which spelling of a name found the file.
enum class NameMatch {
  None,       // not found, or not opened
  AsGiven,    // the name exactly as given
  LowerCase,  // the name in lower case, as a Wine prefix holds its files
  Other,      // another spelling, found by reading the directory
};

// path with its last component in lower case: the spelling NameMatch::LowerCase stands for.
[[nodiscard]] std::string LowerCaseName(std::string_view path);

// A regular file opened for reading, read with pread; closed when it goes out of scope. The
// headers and the resource directory are read piece by piece, a few bytes at a time: a read
// takes a whole window from where it starts, which the next pieces (further on, close by)
// mostly find already there. It is never moved, so those bytes are never copied but once.
class ImageFile {
 public:
  enum class Lookup {
    ByName,   // the name as given, then in lower case, then ignoring case in its directory
    Exactly,  // the name as given only
  };

  // Opens the file named path. Not open for a missing file, one that cannot be read, or
  // anything but a regular file; it never blocks on a FIFO or a device.
  explicit ImageFile(const char* path, Lookup lookup = Lookup::ByName);
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;
  ~ImageFile();

  [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
  [[nodiscard]] NameMatch match() const { return match_; }
  [[nodiscard]] std::uint64_t size() const { return size_; }
  // Fills out with the bytes at offset; false when the file does not hold them all.
  [[nodiscard]] bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const;

 private:
  static constexpr std::size_t WindowSize = 4096;
  int fd_ = -1;
  NameMatch match_ = NameMatch::None;
  std::uint64_t size_ = 0;
  // Bytes kept from the last read; reading through the window changes no result.
  mutable std::uint8_t window_[WindowSize];
  mutable std::uint64_t windowOffset_ = 0;
  mutable std::size_t windowLength_ = 0;
};

}  // namespace Platform::Posix
