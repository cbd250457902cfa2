#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Platform.h"
#include "platform/image/Formats.h"
#include "platform/image/VersionResource.h"
#include "platform/posix/FileLookup.h"
#include "platform/posix/UserLanguage.h"

namespace Platform {
namespace {

// The shortest block VerQueryValueA can make sense of: wLength, wValueLength and the byte that
// tells the 16-bit form from the 32-bit one.
constexpr DWORD MinimumBlockSize = Image::Format::VersionBlock_FormByte + 1;

// Where the version resource lies in the file; nothing when the file is not open or has none.
// Of several languages, those the system would ask for under the user's locale.
std::optional<Image::Location> LocateVersionResource(const Posix::ImageFile& file) {
  if (!file.isOpen()) return std::nullopt;
  const Image::FileSource source{file.size(), [&file](std::uint64_t offset, std::span<std::uint8_t> out) {
                                   return file.ReadAt(offset, out);
                                 }};
  // A POSIX system has no UI language of its own apart from the user's.
  const std::uint16_t language = Posix::UserUiLanguage();
  const auto location = Image::FindVersionResource(source, Image::PreferredLanguages(language, language));
  if (!location || location->size < MinimumBlockSize) return std::nullopt;
  return location;
}

// The size call leaves in the handle where it found the block and under which spelling of the
// name, as 16-bit Windows left the block's offset there, so that the data call right after can
// open that file and read the block without looking it up again. Whatever the data call finds
// there that is not a version block, it looks the resource up afresh. 0 is no hint.
constexpr DWORD HintOffsetMask = 0x3FFFFFFF;
constexpr int HintMatchShift = 30;

DWORD MakeHint(Posix::NameMatch match, std::uint64_t offset) {
  if (offset > HintOffsetMask) return 0;
  switch (match) {
    case Posix::NameMatch::AsGiven:
      return DWORD{1} << HintMatchShift | static_cast<DWORD>(offset);
    case Posix::NameMatch::LowerCase:
      return DWORD{2} << HintMatchShift | static_cast<DWORD>(offset);
    default:
      return 0;
  }
}

std::uint16_t LoadU16(const void* at) {
  const auto* bytes = static_cast<const std::uint8_t*>(at);
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

void StoreU16(void* at, std::uint16_t value) {
  auto* bytes = static_cast<std::uint8_t*>(at);
  bytes[0] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

DWORD GetFileVersionInfoSizeA(const char* fileName, DWORD* handle) {
  if (handle != nullptr) *handle = 0;
  const Posix::ImageFile file(fileName);
  const auto location = LocateVersionResource(file);
  if (!location) return 0;
  if (handle != nullptr) *handle = MakeHint(file.match(), location->offset);
  return location->size;
}

// The block as the hint says: in the file under the spelling that the size call found, at the
// offset it found. Nothing when that is not a version block (any more).
bool ReadHintedBlock(const char* fileName, DWORD hint, std::span<std::uint8_t> out) {
  const DWORD match = hint >> HintMatchShift;
  if (match != 1 && match != 2) return false;
  const std::string path = match == 2 ? Posix::LowerCaseName(fileName) : std::string(fileName);
  const Posix::ImageFile file(path.c_str(), Posix::ImageFile::Lookup::Exactly);
  const std::uint64_t offset = hint & HintOffsetMask;
  if (!file.isOpen() || offset >= file.size()) return false;
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), file.size() - offset));
  return file.ReadAt(offset, out.first(count)) && Image::IsVersionBlock(out.first(count));
}

// The file is read again here and may have changed since the size was asked for: at most size
// bytes are copied, and the block's own length is cut to what was copied, so that
// VerQueryValueA never looks past the end of what this call wrote.
BOOL GetFileVersionInfoA(const char* fileName, DWORD handle, DWORD size, void* data) {
  if (fileName == nullptr || data == nullptr || size < MinimumBlockSize) return 0;
  auto* bytes = static_cast<std::uint8_t*>(data);
  std::size_t count = 0;
  if (ReadHintedBlock(fileName, handle, std::span(bytes, size))) {
    count = std::min<std::size_t>(size, LoadU16(bytes));
  } else {
    const Posix::ImageFile file(fileName);
    const auto location = LocateVersionResource(file);
    if (!location) return 0;
    count = std::min(size, location->size);
    if (!file.ReadAt(location->offset, std::span(bytes, count))) return 0;
  }
  if (LoadU16(bytes) > count) StoreU16(bytes, static_cast<std::uint16_t>(count));
  return 1;
}

// Only the root block "\" is looked up: the fixed file information.
BOOL VerQueryValueA(const void* block, const char* subBlock, void** value, UINT* length) {
  if (block == nullptr || subBlock == nullptr || value == nullptr || length == nullptr) return 0;
  if (std::string_view(subBlock) != "\\") return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  const auto root = Image::FindRootValue(std::span(bytes, LoadU16(bytes)));
  if (!root) return 0;
  *value = const_cast<std::uint8_t*>(bytes + root->offset);
  *length = static_cast<UINT>(root->length);
  return 1;
}

}  // namespace Platform
