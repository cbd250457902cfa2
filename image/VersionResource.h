// Finding the version resource in an executable image (PE32, PE32+ or 16-bit NE) and the fixed
// file information inside it, the way the system's VERSION.DLL finds them. Pure parsing: the
// bytes come through a read callback, so the same code reads a file on any system.
//
// What it reads: the DOS header, the NE or PE headers and section table, the entries of the
// resource directory that its searches probe (or the NE resource table), and the version block;
// every offset and size taken from the file is checked against the file's size before use, in
// 64-bit arithmetic. Each read goes into a small buffer of the reader's own: nothing is
// allocated per read, and the section table is read once per file. PeImage.cpp reads PE
// images, NeImage.cpp NE files, VersionBlock.cpp the version block.
//
// What it answers: where the version block lies, for the files where the system's answer is the
// file's own version (docs/reader.md gives the system's rules as measured). What it refuses (no
// version): anything that is not MZ + "PE" or NE; more than MaxSections sections; a resource tree
// that does not lead to RT_VERSION / ID 1 / a language, or whose data entry is empty or reaches
// past what the system maps of the file; an NE resource holding a 32-bit block; a 32-bit root
// block that says its value is text; a root value that is not where the whole key puts it and not
// the file's record; a file version under the mark that the system writes at wLength, or not
// inside the bytes the system copies of the file (its own buffer, zeros past the end of a cut
// file). The location it returns is at most MaxVersionResourceSize bytes, the most a version
// block (whose length is 16 bits) can hold.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "image/Result.h"

namespace Image {

inline constexpr std::uint32_t MaxVersionResourceSize = 0xFFFF;
inline constexpr std::uint32_t MaxSections = 1024;

// Fills out with the file's bytes at offset; false when the file has fewer bytes there.
using ReadAt = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

// The most bytes the reader asks a source to show at once.
inline constexpr std::size_t MostViewed = 512;

// The file's bytes at offset, left where the source keeps them: count of them (at least one, at
// most MostViewed) or more, as many as the source holds there in one piece, so that the reader
// finds the next few bytes it wants among them without asking again. Valid until the source is
// next read or viewed. Empty when the file has fewer than count bytes there.
using ViewAt = std::function<std::span<const std::uint8_t>(std::uint64_t offset, std::size_t count)>;

// A source may leave view unset: the reader then reads such bytes into a buffer of its own.
struct FileSource {
  std::uint64_t size = 0;
  ReadAt read;
  ViewAt view;
};

// The languages the system asks for, in this order, of a resource that exists in several, before
// it takes the first one listed. Through the image loader: language-neutral, the user's UI
// language and its primary language with SUBLANG_NEUTRAL, the parent language of a locale known
// by name only (its UI language is LOCALE_CUSTOM_DEFAULT; 0 for none), the system's UI language
// and its primary language likewise, then US English. Reading a file that the loader will not map, it
// also asks for each primary language with SUBLANG_DEFAULT, after the one with SUBLANG_NEUTRAL.
// Each is matched exactly, so one sublanguage never stands for another.
struct LanguageOrder {
  std::array<std::uint16_t, 7> mapped;
  std::array<std::uint16_t, 9> read;
  bool operator==(const LanguageOrder&) const = default;
};
[[nodiscard]] LanguageOrder PreferredLanguages(std::uint16_t userUiLanguage, std::uint16_t systemUiLanguage,
                                               std::uint16_t parentLanguage = 0);

struct Location {
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
};

// Where the file's version block (RT_VERSION, ID 1) lies: the bytes of it that the system copies
// and that the file holds. Of several languages, the first of languages that the resource has,
// else the first listed. Without one, the reason (for the tests and the differential against the
// system; the programs only ever ask whether there is a version).
[[nodiscard]] Result<Location> FindVersionResource(const FileSource& file, const LanguageOrder& languages);

// The root value of a version block (32-bit or 16-bit form): its offset in block and its length,
// the length the block declares for it as far as block reaches. Nothing when the four version
// parts, as far as the value has them, are not inside the block's wLength and block.
struct RootValue {
  std::size_t offset = 0;
  std::size_t length = 0;
};
[[nodiscard]] Result<RootValue> FindRootValue(std::span<const std::uint8_t> block);

// wLength, the length that a version block gives itself in its first two bytes: as far as a
// walk of the block may go.
[[nodiscard]] std::uint16_t DeclaredLength(std::span<const std::uint8_t, 2> block);

// The system reads a block that FindVersionResource located by its key, whatever its wLength
// says. Where wLength claims more than block holds, or ends before the root value, it is made
// block.size() (at most MaxVersionResourceSize), so that a walk of the block by its own length
// finds the root value and reaches no further than these bytes; a block whose wLength already
// does is left as it is. block holds at least two bytes.
void DeclareCopiedLength(std::span<std::uint8_t> block);

// Whether block starts a version block: a root value in place, under the key "VS_VERSION_INFO".
// The look-up above trusts the resource tree and never asks this; it is for telling whether
// bytes found by other means are one.
[[nodiscard]] bool IsVersionBlock(std::span<const std::uint8_t> block);

// Whether block starts a version block, as IsVersionBlock tells; where it does, its wLength is
// made what DeclareCopiedLength would make it, and where not, block is left as it is. One walk
// of the block does both.
[[nodiscard]] bool DeclareIfVersionBlock(std::span<std::uint8_t> block);

}  // namespace Image
