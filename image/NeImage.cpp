#include "image/NeImage.h"

#include <algorithm>
#include <array>
#include <optional>

#include "image/ByteReader.h"
#include "image/Formats.h"
#include "image/VersionBlock.h"

namespace Image {
namespace {

using namespace Format;

// What the system's size call of an NE resource subtracts from four times its length.
constexpr std::uint64_t NeSizeCallAllowance = 208;

// The resource table, read a record at a time: a record must lie inside the table.
class ResourceTable {
 public:
  ResourceTable(FileBytes& file, std::uint64_t offset, std::uint64_t length)
      : file_(file), offset_(offset), length_(length) {}

  // The record of size bytes at position in the table, for a ByteReader; empty when it is not
  // all inside the table or cannot be read.
  template <std::size_t size>
  std::span<const std::uint8_t> record(std::size_t position, std::array<std::uint8_t, size>& out) {
    if (position > length_ || size > length_ - position || !file_.read(offset_ + position, out)) return {};
    return out;
  }

 private:
  FileBytes& file_;
  std::uint64_t offset_;
  std::uint64_t length_;
};

// The version block that the name entry at offset and length (already shifted) stands for.
Result<Location> VersionAt(FileBytes& file, std::uint64_t offset, std::uint64_t length) {
  // The system's size call asks for four times the length less a fixed allowance, in 32 bits,
  // and its data call copies no more than that, the length, or what the file holds. Where that
  // is nothing, or its arithmetic wraps round, it has no sensible answer.
  const std::uint64_t asked = static_cast<std::uint32_t>(4 * length - NeSizeCallAllowance);
  if (asked == 0 || asked > MostReservable) return Refusal::EmptyData;
  if (offset >= file.size()) return Refusal::VersionOutsideData;
  const auto size = static_cast<std::uint32_t>(
      std::min({length, asked, file.size() - offset, std::uint64_t{MaxVersionResourceSize}}));
  // A block of the 32-bit form in a 16-bit file: the system reads it as one (the 16-bit key's
  // characters as the version), or converts it past its buffer.
  if (size > VersionBlock_FormByte) {
    std::array<std::uint8_t, 1> form{};
    if (!file.read(offset + VersionBlock_FormByte, form)) return Refusal::VersionOutsideData;
    if (!IsKeyCharacter(form[0])) return Refusal::NeBlockOfTheWrongForm;
  }
  const auto root = ReadCopiedRootValue(file, offset, size, false);
  if (!root) return root.why();
  if (!RecordInsideBuffer(*root, asked)) return Refusal::VersionOutsideData;
  return Location{offset, size};
}

}  // namespace

Result<Location> FindNeVersion(FileBytes& file, std::uint64_t neOffset) {
  std::array<std::uint8_t, NeHeader_ResidentNameTable + 2> headerBytes{};
  if (!file.read(neOffset, headerBytes)) return Refusal::NotAnImage;
  ByteReader header(headerBytes, NeHeader_ResourceTable);
  const std::uint16_t resourceTable = header.u16();
  const std::uint16_t residentNames = header.u16At(NeHeader_ResidentNameTable);
  if (!header.ok()) return Refusal::NotAnImage;
  if (residentNames <= resourceTable) return Refusal::NoResources;

  // The table's length is not stored: it ends where the resident-name table, which follows it,
  // begins. The system reads it whole (at most 64 KiB) or not at all.
  const std::uint64_t tableOffset = neOffset + resourceTable;
  const std::uint64_t tableLength = residentNames - resourceTable;
  if (!file.reach(tableOffset, tableLength)) return Refusal::NoResources;
  ResourceTable table(file, tableOffset, tableLength);
  std::array<std::uint8_t, 2> shiftBytes{};
  const auto shiftRecord = table.record(NeResourceTable_AlignmentShift, shiftBytes);
  if (shiftRecord.empty()) return Refusal::NoResources;
  // The system shifts by the count modulo 32 (as the processor does), in 32 bits: a shift of 36
  // is one of 4, and one of 16 to 31 puts the data far past the file or wraps it round.
  const unsigned shift = ByteReader(shiftRecord).u16() % 32u;

  // Type blocks until the terminating type 0; of the version type, the name entries until
  // ID 1. Each header and each name entry as far as its ID must lie inside the table.
  std::array<std::uint8_t, NeTypeInfoSize> typeBytes{};
  std::array<std::uint8_t, NeNameInfo_Id + 2> nameBytes{};
  for (std::size_t at = NeResourceTable_FirstType;;) {
    const auto typeRecord = table.record(at, typeBytes);
    if (typeRecord.empty()) return Refusal::NoVersion;
    ByteReader type(typeRecord, NeTypeInfo_TypeId);
    const std::uint16_t typeId = type.u16();
    const std::uint16_t count = type.u16At(NeTypeInfo_Count);
    if (typeId == 0) return Refusal::NoVersion;
    const std::size_t names = at + NeTypeInfoSize;
    if (typeId != NE_RT_VERSION) {
      at = names + count * NeNameInfoSize;
      continue;
    }
    for (std::size_t i = 0; i < count; ++i) {
      const auto nameRecord = table.record(names + i * NeNameInfoSize, nameBytes);
      if (nameRecord.empty()) return Refusal::NoVersion;
      ByteReader name(nameRecord, NeNameInfo_Offset);
      const std::uint64_t offset = static_cast<std::uint32_t>(std::uint32_t{name.u16()} << shift);
      const std::uint64_t length = static_cast<std::uint32_t>(std::uint32_t{name.u16At(NeNameInfo_Length)} << shift);
      if (name.u16At(NeNameInfo_Id) != NE_VS_VERSION_INFO) continue;
      return VersionAt(file, offset, length);
    }
    return Refusal::NoVersion;
  }
}

}  // namespace Image
