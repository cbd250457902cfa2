#include "image/FileBytes.h"

namespace Image {

bool FileBytes::Show(std::uint64_t offset, std::size_t count) {
  heldOffset_ = offset;
  if (source_.view) {
    held_ = source_.view(offset, count);
  } else {
    const std::span<std::uint8_t> out = std::span(scratch_).first(count);
    held_ = source_.read(offset, out) ? out : std::span<const std::uint8_t>{};
  }
  // Never past the file's end, whatever the source showed: what is held is the file's.
  if (held_.size() > source_.size - offset) held_ = held_.first(static_cast<std::size_t>(source_.size - offset));
  if (held_.size() >= count) return true;
  held_ = {};
  return false;
}

}  // namespace Image
