// Little-endian reads over bytes: a bounds-checked cursor, where a read past the end sets a
// sticky error and yields zero, so a sequence of reads is checked once, at the end, with ok();
// and a record of a fixed size, whose fields the compiler checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace Image {

// Byte by byte whatever the host's order; with the width a constant, the compiler makes one load
// of the shifts.
template <std::size_t... index>
std::uint64_t LittleEndian(const std::uint8_t* at, std::index_sequence<index...>) {
  return ((std::uint64_t{at[index]} << (8 * index)) | ...);
}

// The fields of a record of a fixed size, at offsets known when compiling: the compiler checks
// each against the record's size, so none is checked when it runs.
template <std::size_t size>
class FixedReader {
 public:
  explicit FixedReader(std::span<const std::uint8_t, size> bytes) : at_(bytes.data()) {}

  template <std::size_t offset>
  [[nodiscard]] std::uint32_t u32() const {
    static_assert(offset + 4 <= size);
    return static_cast<std::uint32_t>(LittleEndian(at_ + offset, std::make_index_sequence<4>{}));
  }

 private:
  const std::uint8_t* at_;
};

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes, std::size_t offset = 0)
      : bytes_(bytes), offset_(offset), ok_(offset <= bytes.size()) {}

  [[nodiscard]] bool ok() const { return ok_; }
  [[nodiscard]] std::size_t offset() const { return offset_; }
  [[nodiscard]] std::size_t remaining() const { return ok_ ? bytes_.size() - offset_ : 0; }

  void seek(std::size_t offset) {
    if (offset > bytes_.size()) ok_ = false;
    if (ok_) offset_ = offset;
  }
  void skip(std::size_t count) {
    if (count > remaining()) ok_ = false;
    if (ok_) offset_ += count;
  }

  std::uint8_t u8() { return static_cast<std::uint8_t>(read<1>()); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(read<2>()); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(read<4>()); }

  // A field at offset: a seek, then a read.
  std::uint16_t u16At(std::size_t offset) { return static_cast<std::uint16_t>(readAt<2>(offset)); }
  std::uint32_t u32At(std::size_t offset) { return static_cast<std::uint32_t>(readAt<4>(offset)); }

 private:
  template <std::size_t width>
  std::uint64_t read() {
    if (width > remaining()) {
      ok_ = false;
      return 0;
    }
    const std::uint64_t value = LittleEndian(bytes_.data() + offset_, std::make_index_sequence<width>{});
    offset_ += width;
    return value;
  }

  template <std::size_t width>
  std::uint64_t readAt(std::size_t offset) {
    if (!ok_ || offset > bytes_.size() || width > bytes_.size() - offset) {
      ok_ = false;
      return 0;
    }
    offset_ = offset + width;
    return LittleEndian(bytes_.data() + offset, std::make_index_sequence<width>{});
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t offset_;
  bool ok_;
};

}  // namespace Image
