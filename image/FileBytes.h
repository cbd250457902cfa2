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
    if (!reach(offset, out.size())) return false;
    if (out.empty()) return true;
    // A read may move what the source shows.
    held_ = {};
    return source_.read(offset, out);
  }

  // The count bytes at offset (1 to MostViewed of them), valid until the next read or view;
  // empty when the file does not hold them all. Like read, they count as read.
  [[nodiscard]] std::span<const std::uint8_t> view(std::uint64_t offset, std::size_t count) {
    if (count - 1 >= MostViewed) return {};  // none, or more than a view holds
    // Most views fall among the bytes the source showed last, which are still where it showed them,
    // and which are the file's.
    if (Holds(offset, count)) {
      furthest_ = std::max(furthest_, offset + count);
    } else if (!reach(offset, count) || !Show(offset, count)) {
      return {};
    }
    return held_.subspan(static_cast<std::size_t>(offset - heldOffset_), count);
  }

  // The end of the furthest bytes read.
  [[nodiscard]] std::uint64_t furthest() const { return furthest_; }

 private:
  [[nodiscard]] bool Holds(std::uint64_t offset, std::size_t count) const {
    return offset >= heldOffset_ && offset - heldOffset_ <= held_.size() &&
           count <= held_.size() - (offset - heldOffset_);
  }
  // Has the source show the count bytes at offset, or reads them into scratch_, as what is held;
  // false (nothing held) when the file does not have them.
  bool Show(std::uint64_t offset, std::size_t count);

  const FileSource& source_;
  std::uint64_t furthest_ = 0;
  // What the source showed last (or scratch_ holds), from heldOffset_ on, no further than the
  // file's size: valid until the source's next read or view.
  std::span<const std::uint8_t> held_;
  std::uint64_t heldOffset_ = 0;
  // Where view puts the bytes of a source that cannot show them where it keeps them.
  std::array<std::uint8_t, MostViewed> scratch_;
};

}  // namespace Image
