#include "platform/win32/FencedBuffer.h"

#include <cstddef>

namespace Platform {

FencedBuffer::FencedBuffer(std::uint32_t size) {
  SYSTEM_INFO system;
  ::GetSystemInfo(&system);
  const std::size_t page = system.dwPageSize;
  const std::size_t pages = (std::size_t{size} + page - 1) / page;
  base_ = static_cast<std::uint8_t*>(::VirtualAlloc(nullptr, (pages + 2) * page, MEM_RESERVE, PAGE_NOACCESS));
  if (base_ == nullptr) return;
  if (pages > 0 && ::VirtualAlloc(base_ + page, pages * page, MEM_COMMIT, PAGE_READWRITE) == nullptr) return;
  data_ = base_ + page + pages * page - size;
}

FencedBuffer::~FencedBuffer() {
  if (base_ != nullptr) ::VirtualFree(base_, 0, MEM_RELEASE);
}

}  // namespace Platform
