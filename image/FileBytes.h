// The file as the reader reads it: bounds-checked reads into the caller's bytes, and how far
// into the file they went.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "image/VersionResource.h"

namespace Image {

class FileBytes {
 public:
  explicit FileBytes(const FileSource& source) : source_(source) {}

  [[nodiscard]] std::uint64_t size() const { return source_.size; }

  // Whether the file holds count bytes at offset; when it does, they count as read, as the
  // system reads a table or a block whole.
  bool reach(std::uint64_t offset, std::uint64_t count) {
    if (offset > source_.size || count > source_.size - offset) return false;
    furthest_ = std::max(furthest_, offset + count);
    return true;
  }

  // Fills out with the bytes at offset; false when the file does not hold them all.
  [[nodiscard]] bool read(std::uint64_t offset, std::span<std::uint8_t> out) {
    return reach(offset, out.size()) && (out.empty() || source_.read(offset, out));
  }

  // The count bytes at offset (1 to MostViewed of them), valid until the next read or view;
  // empty when the file does not hold them all. Like read, they count as read.
  [[nodiscard]] std::span<const std::uint8_t> view(std::uint64_t offset, std::size_t count) {
    if (count == 0 || count > MostViewed || !reach(offset, count)) return {};
    if (source_.view) {
      const std::span<const std::uint8_t> bytes = source_.view(offset, count);
      return bytes.size() == count ? bytes : std::span<const std::uint8_t>{};
    }
    const std::span<std::uint8_t> out = std::span(scratch_).first(count);
    return source_.read(offset, out) ? out : std::span<const std::uint8_t>{};
  }

  // The end of the furthest bytes read.
  [[nodiscard]] std::uint64_t furthest() const { return furthest_; }

 private:
  const FileSource& source_;
  std::uint64_t furthest_ = 0;
  // Where view puts the bytes of a source that cannot show them where it keeps them.
  std::array<std::uint8_t, MostViewed> scratch_;
};

}  // namespace Image
