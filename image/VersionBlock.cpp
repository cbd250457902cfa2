#include "image/VersionBlock.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "image/ByteReader.h"
#include "image/Formats.h"

namespace Image {
namespace {

using namespace Format;

constexpr std::size_t AlignUp(std::size_t value, std::size_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

// A block given whole.
class SpanBlock {
 public:
  explicit SpanBlock(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  [[nodiscard]] std::size_t size() const { return bytes_.size(); }
  [[nodiscard]] std::uint8_t at(std::size_t index) const { return bytes_[index]; }

 private:
  std::span<const std::uint8_t> bytes_;
};

// A block of the file read a piece at a time, as its bytes are asked for, with the system's
// mark written over it from markAt on. A piece that cannot be read (the file changed) reads as
// zeros and marks the whole as failed. A piece is viewed where the file keeps it, so nothing
// else may read the file while the block is in use.
class CopiedBlock {
 public:
  static constexpr std::array<std::uint8_t, 4> Mark{'F', 'E', '2', 'X'};
  static constexpr std::size_t PieceSize = 256;
  static_assert(PieceSize <= MostViewed);

  CopiedBlock(FileBytes& file, std::uint64_t offset, std::size_t size) : file_(file), offset_(offset), size_(size) {}

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool failed() const { return failed_; }
  void markAt(std::size_t position) { markAt_ = position; }

  [[nodiscard]] std::uint8_t at(std::size_t index) const {
    // Below the mark (or the piece), the difference wraps round to far more than its size.
    if (markAt_ && index - *markAt_ < Mark.size()) return Mark[index - *markAt_];
    if (index - pieceStart_ >= piece_.size() && !Load(index)) return 0;
    return piece_[index - pieceStart_];
  }

 private:
  // The piece that holds index, out of line so that at() stays small.
  [[gnu::noinline]] bool Load(std::size_t index) const {
    pieceStart_ = index - index % PieceSize;
    piece_ = file_.view(offset_ + pieceStart_, std::min(PieceSize, size_ - pieceStart_));
    failed_ = failed_ || piece_.empty();
    return !piece_.empty();
  }

  FileBytes& file_;
  std::uint64_t offset_;
  std::size_t size_;
  std::optional<std::size_t> markAt_;
  mutable std::span<const std::uint8_t> piece_;
  mutable std::size_t pieceStart_ = 0;
  mutable bool failed_ = false;
};

// The first piece of a copied block, viewed whole, for a walk that stays inside it and below the
// mark: one that asks for a byte past it, or lays the mark over it, comes out short and must be
// made again over the whole block.
class FirstPiece {
 public:
  explicit FirstPiece(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  [[nodiscard]] bool failed() const { return false; }
  [[nodiscard]] bool cutShort() const { return short_; }
  [[nodiscard]] std::span<const std::uint8_t> bytes() const { return bytes_; }
  void markAt(std::size_t position) { short_ = short_ || position < bytes_.size(); }

  [[nodiscard]] std::uint8_t at(std::size_t index) const {
    if (index < bytes_.size()) return bytes_[index];
    short_ = true;
    return 0;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  mutable bool short_ = false;
};

template <class Block>
std::uint16_t U16(const Block& block, std::size_t at) {
  return static_cast<std::uint16_t>(block.at(at) | block.at(at + 1) << 8);
}

template <class Block>
std::uint32_t U32(const Block& block, std::size_t at) {
  return std::uint32_t{U16(block, at)} | std::uint32_t{U16(block, at + 2)} << 16;
}

// Where the key that starts the block ends, past its terminator, looking no further than limit
// (at most the block's size): an 8-bit key after the two lengths in the 16-bit form, a UTF-16
// one after wType in the 32-bit form.
template <class Block>
std::optional<std::size_t> KeyEnd(const Block& block, std::size_t limit, bool narrow) {
  if (narrow) {
    for (std::size_t i = VersionBlock_Key16; i < limit; ++i) {
      if (block.at(i) == 0) return i + 1;
    }
    return std::nullopt;
  }
  for (std::size_t i = VersionBlock_Key32; i + 2 <= limit; i += 2) {
    if (U16(block, i) == 0) return i + 2;
  }
  return std::nullopt;
}

// The root block's own key and its terminator, as each form spells it: in 8-bit characters in
// the 16-bit form, in UTF-16 in the 32-bit form.
constexpr std::string_view RootKey = "VS_VERSION_INFO";

template <std::size_t width>
constexpr std::array<std::uint8_t, (RootKey.size() + 1) * width> SpelledRootKey() {
  std::array<std::uint8_t, (RootKey.size() + 1) * width> spelled{};
  for (std::size_t i = 0; i < RootKey.size(); ++i) spelled[i * width] = static_cast<std::uint8_t>(RootKey[i]);
  return spelled;
}

constexpr auto RootKey16 = SpelledRootKey<1>();
constexpr auto RootKey32 = SpelledRootKey<2>();
static_assert(AlignUp(VersionBlock_Key16 + RootKey16.size(), VersionBlockAlignment) == RootValue16);
static_assert(AlignUp(VersionBlock_Key32 + RootKey32.size(), VersionBlockAlignment) == RootValue32);

// Where key ends in body, past its terminator, when body holds it whole from start.
template <std::size_t size>
std::optional<std::size_t> KeyEndIfWhole(std::span<const std::uint8_t> body, std::size_t start,
                                         const std::array<std::uint8_t, size>& key) {
  if (start > body.size() || size > body.size() - start) return std::nullopt;
  if (std::memcmp(body.data() + start, key.data(), size) != 0) return std::nullopt;
  return start + size;
}

// Where the root block's own key, in the form's spelling, ends in body, when body holds it whole.
std::optional<std::size_t> RootKeyEnd(std::span<const std::uint8_t> body, bool narrow) {
  return narrow ? KeyEndIfWhole(body, VersionBlock_Key16, RootKey16)
                : KeyEndIfWhole(body, VersionBlock_Key32, RootKey32);
}

// In the first piece, the root block's own key is compared whole where the piece holds it below
// limit: it has no 0 before its terminator, so a walk of it would end there too. Any other key
// is walked.
std::optional<std::size_t> KeyEnd(const FirstPiece& piece, std::size_t limit, bool narrow) {
  const auto below = piece.bytes().first(std::min(limit, piece.bytes().size()));
  if (const auto end = RootKeyEnd(below, narrow)) return end;
  return KeyEnd<FirstPiece>(piece, limit, narrow);
}

// The value is aligned to 4 bytes from the block's start, wherever the block itself lies; its
// four version parts, as far as it declares them, end at the second.
struct ValuePlace {
  std::size_t offset = 0;
  std::size_t versionEnd = 0;
};

ValuePlace ValueAfter(std::size_t keyEnd, std::uint16_t wValueLength) {
  const std::size_t offset = AlignUp(keyEnd, VersionBlockAlignment);
  return {offset, offset + std::min<std::size_t>(wValueLength, FixedFileInfo_FileVersionEnd)};
}

// The walk to the root value over the size bytes of block, with the mark laid over them where
// marks says so.
template <class Block>
Result<RootPlace> WalkToRootValue(Block& block, std::uint32_t size, bool marks) {
  const std::uint16_t wLength = U16(block, VersionBlock_wLength);
  const bool marked = marks && !IsKeyCharacter(block.at(VersionBlock_FormByte)) && wLength < size;
  if (marked) block.markAt(wLength);
  // Read with the mark in place: a wLength of 1 to 4 puts it over these too.
  const std::uint16_t wValueLength = U16(block, VersionBlock_wValueLength);
  const bool narrow = IsKeyCharacter(block.at(VersionBlock_FormByte));
  if (!narrow && size >= VersionBlock_wType + 2 && U16(block, VersionBlock_wType) != 0) {
    return block.failed() ? Refusal::VersionOutsideData : Refusal::RootValueIsText;
  }
  const auto keyEnd = KeyEnd(block, size, narrow);
  if (!keyEnd || block.failed()) return Refusal::VersionOutsideData;
  const ValuePlace value = ValueAfter(*keyEnd, wValueLength);
  if (value.versionEnd > size) return Refusal::VersionOutsideData;
  const std::size_t inPlace = narrow ? RootValue16 : RootValue32;
  const bool isRecord = value.offset + 4 <= size && U32(block, value.offset) == VS_FFI_SIGNATURE;
  if (block.failed()) return Refusal::VersionOutsideData;
  if (value.offset != inPlace && !isRecord) return Refusal::NotTheRecord;
  // The file version, dwFileVersionMS and LS, under the mark.
  const std::size_t versionStart = value.offset + FixedFileInfo_FileVersionMS;
  if (marked && wLength < value.versionEnd && wLength + CopiedBlock::Mark.size() > versionStart) {
    return Refusal::VersionOutsideBlock;
  }
  return RootPlace{value.offset, wValueLength};
}

// What a walk of a block by its wLength finds: the root value, and whether the key before it is
// the root block's own, "VS_VERSION_INFO", in full.
struct WalkedRoot {
  RootPlace place;
  bool rootKey = false;
};

Result<WalkedRoot> WalkRoot(std::span<const std::uint8_t> block) {
  if (block.size() <= VersionBlock_wValueLength + 1) return Refusal::VersionOutsideData;
  const SpanBlock whole(block);
  const std::uint16_t wLength = U16(whole, VersionBlock_wLength);
  const std::uint16_t wValueLength = U16(whole, VersionBlock_wValueLength);
  // Past the end of what the block declares, and past the bytes the system has of the file.
  const Refusal pastEnd = wLength <= block.size() ? Refusal::VersionOutsideBlock : Refusal::VersionOutsideData;
  const std::span<const std::uint8_t> declared = block.first(std::min<std::size_t>(wLength, block.size()));
  const SpanBlock body(declared);
  if (body.size() <= VersionBlock_FormByte) return pastEnd;

  const bool narrow = IsKeyCharacter(body.at(VersionBlock_FormByte));
  // A 32-bit root that says its value is text (wType 1, or anything but 0, binary) has the
  // system convert the fixed file information as text and answer with the converted bytes.
  if (!narrow) {
    if (body.size() < VersionBlock_wType + 2) return pastEnd;
    if (U16(body, VersionBlock_wType) != 0) return Refusal::RootValueIsText;
  }
  // The root block's own key has no 0 before its terminator, so a walk of it a character at a
  // time would end where it does; only another key is walked so.
  const auto rootKeyEnd = RootKeyEnd(declared, narrow);
  const auto keyEnd = rootKeyEnd ? rootKeyEnd : KeyEnd(body, body.size(), narrow);
  if (!keyEnd) return pastEnd;
  // The four version parts must be inside the block: the system reads them from wherever the
  // value lies, and past the block's end they are not the file's (its own buffer, the mark it
  // writes after the block, zeros past the file's end).
  const ValuePlace value = ValueAfter(*keyEnd, wValueLength);
  if (value.versionEnd > body.size()) return pastEnd;
  return WalkedRoot{{value.offset, wValueLength}, rootKeyEnd.has_value()};
}

// wLength made length, as far as 16 bits can say, in a block of at least two bytes.
void Declare(std::span<std::uint8_t> block, std::size_t length) {
  const std::size_t declared = std::min<std::size_t>(length, MaxVersionResourceSize);
  block[0] = static_cast<std::uint8_t>(declared & 0xFF);
  block[1] = static_cast<std::uint8_t>(declared >> 8 & 0xFF);
}

}  // namespace

// The system goes by the key, whatever wLength says, for both forms; but in a block of the
// 32-bit form read from a PE file it first writes its mark ("FE2X") at wLength, over whatever is
// there, and reads the block with the mark in it. What it then gives is refused where it is not
// the file's record: the version's bytes under the mark; a value before or after the place that
// the whole key "VS_VERSION_INFO" puts it (a key cut short or run on: its characters or the
// padding taken for the version), unless the file's own record (its signature FEEF04BD) lies
// there.
Result<RootPlace> ReadCopiedRootValue(FileBytes& file, std::uint64_t offset, std::uint32_t size, bool marks) {
  if (size <= VersionBlock_FormByte || !file.reach(offset, size)) return Refusal::VersionOutsideData;
  // The root value mostly lies in the first piece, below the mark.
  if (const auto first = file.view(offset, std::min<std::size_t>(size, CopiedBlock::PieceSize)); !first.empty()) {
    FirstPiece piece(first);
    auto root = WalkToRootValue(piece, size, marks);
    if (!piece.cutShort()) return root;
  }
  CopiedBlock block(file, offset, size);
  return WalkToRootValue(block, size, marks);
}

bool IsKeyCharacter(std::uint8_t byte) {
  return byte >= VersionBlock_FirstKeyCharacter && byte <= VersionBlock_LastKeyCharacter;
}

bool RecordInsideBuffer(const RootPlace& root, std::uint64_t buffer) {
  const std::uint64_t record = std::min<std::uint64_t>(root.declaredLength, FixedFileInfoSize);
  return root.offset <= buffer && record <= buffer - root.offset;
}

// ---- for the callers of the version calls -----------------------------------------------------

Result<RootValue> FindRootValue(std::span<const std::uint8_t> block) {
  const auto root = WalkRoot(block);
  if (!root) return root.why();
  // As long as declared, but never past the bytes given.
  const RootPlace& place = root->place;
  return RootValue{place.offset, std::min(place.declaredLength, block.size() - place.offset)};
}

std::uint16_t DeclaredLength(std::span<const std::uint8_t, 2> block) { return ByteReader(block).u16(); }

void DeclareCopiedLength(std::span<std::uint8_t> block) {
  if (block.size() < 2) return;
  const std::uint16_t declared = DeclaredLength(block.first<2>());
  if (declared <= block.size() && FindRootValue(block.first(declared))) return;
  Declare(block, block.size());
}

bool IsVersionBlock(std::span<const std::uint8_t> block) {
  const auto root = WalkRoot(block);
  return root && root->rootKey;
}

// The walk found the root value inside the first min(wLength, block.size()) bytes: a wLength
// inside block already leads DeclareCopiedLength's walk to it, and it makes a longer one
// block.size().
bool DeclareIfVersionBlock(std::span<std::uint8_t> block) {
  if (!IsVersionBlock(block)) return false;
  if (DeclaredLength(block.first<2>()) > block.size()) Declare(block, block.size());
  return true;
}

}  // namespace Image
