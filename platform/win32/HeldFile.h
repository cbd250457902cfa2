// A file held open while the system reads it, so that the bytes the project's reader checked are
// the bytes the system is given: nobody may write to the file, delete it or rename it as long as
// the object lives. Held for one platform call at a time, never between calls.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

#include "image/VersionResource.h"

namespace Platform {

class HeldFile {
 public:
  // fileName in the ANSI code page, as the system's calls take it. Anything but a file on a disk
  // (a directory, a device, a pipe) is not held.
  explicit HeldFile(const char* fileName);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  [[nodiscard]] bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

  // Which file this is and how it stood when it was opened: volume, file index, size and times.
  // A process that the share mode does not bind (a Linux process under Wine) can still put
  // another file under the name; the file under it then has another identity.
  struct Identity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    std::uint64_t size = 0;
    std::uint64_t created = 0;
    std::uint64_t written = 0;
    bool operator==(const Identity&) const = default;
  };
  [[nodiscard]] const Identity& identity() const { return identity_; }

  // The file for the reader; refers to this object.
  [[nodiscard]] Image::FileSource source() const;

 private:
  [[nodiscard]] bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const;

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::uint64_t size_ = 0;
  Identity identity_;
};

}  // namespace Platform
