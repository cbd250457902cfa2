#include "platform/win32/HeldFile.h"

#include <algorithm>

namespace Platform {

HeldFile::HeldFile(const char* fileName) {
  // Sharing for reading only: the system's own open for reading goes through, a writer's or
  // a deleter's does not, and one that already has the file open for either keeps us out.
  handle_ =
      ::CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION information;
  if (::GetFileType(handle_) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle_, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return;
  }
  const auto wide = [](DWORD high, DWORD low) { return std::uint64_t{high} << 32 | low; };
  size_ = wide(information.nFileSizeHigh, information.nFileSizeLow);
  identity_ = {information.dwVolumeSerialNumber,
               information.nFileIndexHigh,
               information.nFileIndexLow,
               size_,
               wide(information.ftCreationTime.dwHighDateTime, information.ftCreationTime.dwLowDateTime),
               wide(information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime)};
}

HeldFile::~HeldFile() {
  if (isOpen()) ::CloseHandle(handle_);
}

Image::FileSource HeldFile::source() const {
  return Image::FileSource{
      size_, [this](std::uint64_t offset, std::span<std::uint8_t> out) { return ReadAt(offset, out); }, {}};
}

bool HeldFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (!isOpen() || offset > size_ || out.size() > size_ - offset) return false;
  // The reader asks for small pieces; one ReadFile each, as long as the system hands them over.
  std::size_t done = 0;
  while (done < out.size()) {
    const std::uint64_t at = offset + done;
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at & 0xFFFFFFFF);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, 1u << 20));
    DWORD read = 0;
    if (!::ReadFile(handle_, out.data() + done, wanted, &read, &position) || read == 0) return false;
    done += read;
  }
  return true;
}

}  // namespace Platform
