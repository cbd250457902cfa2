#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/Platform.h"
#include "platform/image/Formats.h"
#include "platform/image/VersionResource.h"
#include "platform/posix/FileLookup.h"
#include "platform/posix/UserLanguage.h"

namespace platform {
namespace {

// The shortest block VerQueryValueA can make sense of: wLength, wValueLength and the byte that
// tells the 16-bit form from the 32-bit one.
constexpr DWORD MinimumBlockSize = image::format::VersionBlock_FormByte + 1;

// Of several languages: language-neutral, the user's, US English, then the first one listed.
std::vector<image::LanguagePreference> LanguagePreferences() {
  std::vector<image::LanguagePreference> preferences{{image::format::LANG_NEUTRAL, false}};
  if (const auto user = posix::UserPrimaryLanguage()) preferences.push_back({*user, true});
  preferences.push_back({image::format::LANG_ENGLISH_US, false});
  return preferences;
}

// Where the version resource lies in the file; nothing when the file is not open or has none.
std::optional<image::Location> LocateVersionResource(const posix::ImageFile& file) {
  if (!file.isOpen()) return std::nullopt;
  const image::FileSource source{file.size(), [&file](std::uint64_t offset, std::span<std::uint8_t> out) {
                                   return file.ReadAt(offset, out);
                                 }};
  const auto location = image::FindVersionResource(source, LanguagePreferences());
  if (!location || location->size < MinimumBlockSize) return std::nullopt;
  return location;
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
  const posix::ImageFile file(fileName);
  const auto location = LocateVersionResource(file);
  return location ? location->size : 0;
}

// The file is read again here and may have changed since the size was asked for: at most size
// bytes are copied, and the block's own length is cut to what was copied, so that
// VerQueryValueA never looks past the end of what this call wrote.
BOOL GetFileVersionInfoA(const char* fileName, DWORD /*handle*/, DWORD size, void* data) {
  if (data == nullptr || size < MinimumBlockSize) return 0;
  const posix::ImageFile file(fileName);
  const auto location = LocateVersionResource(file);
  if (!location) return 0;
  const DWORD count = std::min(size, location->size);
  auto* bytes = static_cast<std::uint8_t*>(data);
  if (!file.ReadAt(location->offset, std::span(bytes, count))) return 0;
  if (LoadU16(bytes) > count) StoreU16(bytes, static_cast<std::uint16_t>(count));
  return 1;
}

// Only the root block "\" is looked up: the fixed file information.
BOOL VerQueryValueA(const void* block, const char* subBlock, void** value, UINT* length) {
  if (block == nullptr || subBlock == nullptr || value == nullptr || length == nullptr) return 0;
  if (std::string_view(subBlock) != "\\") return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  const auto root = image::FindRootValue(std::span(bytes, LoadU16(bytes)));
  if (!root) return 0;
  *value = const_cast<std::uint8_t*>(bytes + root->offset);
  *length = static_cast<UINT>(root->length);
  return 1;
}

}  // namespace platform
