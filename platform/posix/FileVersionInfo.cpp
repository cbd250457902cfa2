#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "image/Formats.h"
#include "image/SystemReach.h"
#include "image/VersionResource.h"
#include "platform/Platform.h"
#include "platform/posix/FileLookup.h"
#include "platform/posix/HandleHint.h"
#include "platform/posix/ImageFile.h"
#include "platform/posix/UserLanguage.h"
#include "prefix/WinePrefix.h"
#include "wine/Check.h"

namespace Platform {
namespace {

// The shortest block VerQueryValueA can make sense of: wLength, wValueLength and the byte that
// tells the 16-bit form from the 32-bit one.
constexpr DWORD MinimumBlockSize = Image::Format::VersionBlock_FormByte + 1;

// Where the version resource lies in the file; nothing when the file is not open or has none.
// Of several languages, those the system would ask for under the user's locale.
std::optional<Image::Location> LocateVersionResource(const Posix::ImageFile& file) {
  if (!file.isOpen()) return std::nullopt;
  static_assert(Image::MostViewed <= Posix::ImageFile::WindowSize, "the window shows what the reader views");
  const Image::FileSource source{
      file.size(), [&file](std::uint64_t offset, std::span<std::uint8_t> out) { return file.ReadAt(offset, out); },
      [&file](std::uint64_t offset, std::size_t count) { return file.ViewAt(offset, count); }};
  // A POSIX system has no UI language of its own: the languages Wine takes from the locale.
  const Posix::ResourceLanguages languages = Posix::UserResourceLanguages();
  // Where the system's reader would read other bytes than these, no version, as on Windows.
  const auto location = Image::FindVersionResourceInSystemReach(
      source, Image::PreferredLanguages(languages.user, languages.system, languages.parent));
  if (!location || location->size < MinimumBlockSize) return std::nullopt;
  return *location;
}

// Reads into out the version block at the hinted offset, its length declared as what was read;
// false (and out wiped of what was read) when none is there, or no longer.
bool ReadHintedBlock(const Posix::ImageFile& file, std::uint64_t offset, std::span<std::uint8_t> out) {
  const std::size_t count = file.ReadUpTo(offset, out);
  if (Image::DeclareIfVersionBlock(out.first(count))) return true;
  std::fill_n(out.begin(), count, std::uint8_t{0});
  return false;
}

// Whether the open file is a 32-bit PE image: only such a file does Wine map through the load
// order, and so only for it can a built-in answer instead.
bool IsPe32Image(const Posix::ImageFile& file) {
  std::array<std::uint8_t, 4> word{};
  if (!file.ReadAt(0, std::span(word).first(2)) || word[0] != 'M' || word[1] != 'Z') return false;
  if (!file.ReadAt(0x3C, word)) return false;
  const std::uint64_t header = std::uint64_t{word[0]} | std::uint64_t{word[1]} << 8 | std::uint64_t{word[2]} << 16 |
                               std::uint64_t{word[3]} << 24;
  if (!file.ReadAt(header, word) || word != std::array<std::uint8_t, 4>{'P', 'E', 0, 0}) return false;
  // The optional header's magic, after the signature and the 20-byte file header.
  return file.ReadAt(header + 24, std::span(word).first(2)) && word[0] == 0x0B && word[1] == 0x01;
}

// Opens in file what Wine's VERSION.DLL reads for the file found at path: the built-in of that
// name where the load order starts with built-in and the installation has one, else the file
// itself. Where the built-in cannot be opened, nothing is open.
void OpenWhatWineReads(const Posix::SpelledPath& path, Posix::ImageFile& file) {
  if (!Wine::CheckBegun()) {
    const Wine::WinePrefix prefix = Wine::FindWinePrefix();
    Wine::BeginCheck(prefix.refused ? "" : prefix.path, prefix.refused ? "" : Wine::SystemDirectoryOf(prefix.path));
  }
  // The name first, which costs no read: most names have no built-in.
  const auto builtin = Wine::AnsweringBuiltin(path.directory(), path.name());
  if (!builtin || !IsPe32Image(file)) return;
  static_cast<void>(file.Open(builtin->c_str()));
}

}  // namespace

DWORD GetFileVersionInfoSizeA(const char* fileName, DWORD* handle) {
  if (handle != nullptr) *handle = 0;
  Posix::SpelledPath path;
  if (fileName == nullptr || !path.Assign(fileName)) return 0;
  Posix::ImageFile file;
  const Posix::NameMatch match = Posix::OpenByName(path, file);
  if (match == Posix::NameMatch::None) return 0;
  OpenWhatWineReads(path, file);
  const auto location = LocateVersionResource(file);
  if (!location) return 0;
  if (handle != nullptr) *handle = Posix::HandleHint::Of(match, path.name(), location->offset).handle();
  return location->size;
}

// The file is read again here and may have changed since the size was asked for: at most size
// bytes are copied, and the block's own length is made what was copied, so that VerQueryValueA
// never looks past the end of what this call wrote.
BOOL GetFileVersionInfoA(const char* fileName, DWORD handle, DWORD size, void* data) {
  if (fileName == nullptr || data == nullptr || size < MinimumBlockSize) return 0;
  Posix::SpelledPath path;
  if (!path.Assign(fileName)) return 0;
  // The spelling the size call found, as long as it is still there; else the look-up afresh.
  const auto hint = Posix::HandleHint::FromHandle(handle);
  Posix::ImageFile file;
  const bool hinted = hint.Respell(path) && file.Open(path.c_str()) == Posix::ImageFile::Opening::Opened;
  if (!hinted && (!path.Assign(fileName) || Posix::OpenByName(path, file) == Posix::NameMatch::None)) return 0;
  OpenWhatWineReads(path, file);

  // A block is never longer than its 16-bit length can say.
  const std::span out(static_cast<std::uint8_t*>(data), std::min<std::size_t>(size, Image::MaxVersionResourceSize));
  if (const auto offset = hint.blockOffset(); hinted && offset && ReadHintedBlock(file, *offset, out)) return 1;
  const auto location = LocateVersionResource(file);
  if (!location) return 0;
  const std::size_t count = std::min<std::size_t>(out.size(), location->size);
  if (file.ReadUpTo(location->offset, out.first(count)) != count) return 0;
  // The system reads a block by its key whatever its wLength says; VerQueryValueA here goes by
  // wLength, which is made the length copied, never more.
  Image::DeclareCopiedLength(out.first(count));
  return 1;
}

// Only the root block "\" is looked up: the fixed file information.
BOOL VerQueryValueA(const void* block, const char* subBlock, void** value, UINT* length) {
  if (block == nullptr || subBlock == nullptr || value == nullptr || length == nullptr) return 0;
  if (std::strcmp(subBlock, "\\") != 0) return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  const auto root =
      Image::FindRootValue(std::span(bytes, Image::DeclaredLength(std::span<const std::uint8_t, 2>(bytes, 2))));
  if (!root) return 0;
  *value = const_cast<std::uint8_t*>(bytes + root->offset);
  *length = static_cast<UINT>(root->length);
  return 1;
}

}  // namespace Platform
