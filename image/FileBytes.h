// The file as the reader reads it: bounds-checked reads into the caller's bytes, and how far
// into the file they went.
#pragma once

#include <algorithm>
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

  // The end of the furthest bytes read.
  [[nodiscard]] std::uint64_t furthest() const { return furthest_; }

 private:
  const FileSource& source_;
  std::uint64_t furthest_ = 0;
};

}  // namespace Image
