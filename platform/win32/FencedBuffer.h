// Memory for a call that may write past what it is given: exactly size bytes, with pages on
// either side that cannot be touched, so that a write past the buffer (or before it) faults at
// its first byte, which the fault guard turns into a failed call, instead of landing on the
// program's heap.
#pragma once

#include <windows.h>

#include <cstdint>

namespace Platform {

class FencedBuffer {
 public:
  explicit FencedBuffer(std::uint32_t size);
  ~FencedBuffer();
  FencedBuffer(const FencedBuffer&) = delete;
  FencedBuffer& operator=(const FencedBuffer&) = delete;

  // nullptr when the memory could not be had.
  [[nodiscard]] std::uint8_t* data() const { return data_; }

 private:
  std::uint8_t* base_ = nullptr;
  std::uint8_t* data_ = nullptr;
};

}  // namespace Platform
