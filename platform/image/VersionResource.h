// Finding the version resource in an executable image (PE32, PE32+ or 16-bit NE) and the fixed
// file information inside it. Pure parsing: the bytes come through a read callback, so the same
// code reads a file on any system.
//
// What it reads: the DOS header, the NE or PE headers and section table, the three levels of the
// resource directory that lead to RT_VERSION / ID 1 (or the NE resource table), nothing else;
// the resource itself is read by the caller from the location it returns. Every offset and size
// taken from the file is checked against the file's size before use, in 64-bit arithmetic.
// What it refuses (no version): anything that is not MZ + PE or NE, more than MaxSections
// sections, resource directories of more than MaxDirectoryEntries entries, NE alignment shifts
// above MaxNeAlignmentShift, more than MaxNeTypes NE type blocks, a data entry of size 0 or that
// does not lie inside the file, a root value that its block does not hold whole. The location it
// returns is at most MaxVersionResourceSize bytes, the most a version block (whose length is 16
// bits) can hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace Image {

inline constexpr std::uint32_t MaxVersionResourceSize = 0xFFFF;
inline constexpr std::uint32_t MaxSections = 1024;
inline constexpr std::uint32_t MaxDirectoryEntries = 4096;
inline constexpr std::uint32_t MaxNeAlignmentShift = 15;
inline constexpr std::uint32_t MaxNeTypes = 1024;

// Fills out with the file's bytes at offset; false when the file has fewer bytes there.
using ReadAt = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

struct FileSource {
  std::uint64_t size = 0;
  ReadAt read;
};

// A language the caller prefers, matched exactly or by its primary language (low 10 bits).
struct LanguagePreference {
  std::uint16_t id = 0;
  bool primaryOnly = false;
};

struct Location {
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
};

// Where the file's version resource (RT_VERSION, ID 1) lies. Of several languages it takes the
// first of preferences that the resource has, then the first language listed.
[[nodiscard]] std::optional<Location> FindVersionResource(
    const FileSource& file, std::span<const LanguagePreference> preferences);

// Whether a reader that takes the file at its word, as the system's own does, can find the version
// resource without reading outside the file, whichever language it picks: every directory and
// data entry on the way to every language of it lies in the part of the file that holds the
// tree's root (such a reader adds offsets to the root's address), each language's resource lies
// whole in the file, as large as its data entry declares, and holds a root value (FindRootValue);
// an NE resource table is walked no further than the resident-name table that follows it.
// Stricter than FindVersionResource, which checks rather than trusts, and so cuts what it can and
// reads on: true only for a file in which it finds a version under any preferences.
[[nodiscard]] bool IsSafeToTrust(const FileSource& file);

// The root value of a version block (32-bit or 16-bit form): its offset in block and its
// length, the length the block declares for it. Nothing when the block (as far as its wLength
// and block reach) does not hold the whole value.
struct RootValue {
  std::size_t offset = 0;
  std::size_t length = 0;
};
[[nodiscard]] std::optional<RootValue> FindRootValue(std::span<const std::uint8_t> block);

// wLength, the length that a version block gives itself in its first two bytes: as far as a
// walk of the block may go.
[[nodiscard]] std::uint16_t DeclaredLength(std::span<const std::uint8_t, 2> block);

// Lowers the block's wLength to block.size() where it declares more, so that a walk of the block
// by its own length stays within these bytes. block holds at least two bytes.
void LimitDeclaredLength(std::span<std::uint8_t> block);

// Whether block starts a version block: a root value in place, under the key "VS_VERSION_INFO".
// The look-up above trusts the resource tree and never asks this; it is for telling whether
// bytes found by other means are one.
[[nodiscard]] bool IsVersionBlock(std::span<const std::uint8_t> block);

}  // namespace Image
