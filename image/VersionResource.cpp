#include "image/VersionResource.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "image/ByteReader.h"
#include "image/Formats.h"

namespace Image {
namespace {

using namespace Format;
using Bytes = std::vector<std::uint8_t>;

// The page of the 32-bit Windows memory manager, and the sector that the image loader rounds a
// section's file position down to and a file's length up to.
constexpr std::uint64_t PageSize = 0x1000;
constexpr std::uint64_t SectorSize = 0x200;
// More than a 32-bit process can count on reserving in one piece: the system gives up on an
// image, or a section, that claims this much.
constexpr std::uint64_t MostReservable = 0x20000000;
// The most that the system's reader, reading a PE file itself, allocates for the section that
// holds the resource tree in a 32-bit process: measured under Wine 8 between 0x25000000 (read)
// and 0x25800000 (not read, no version), whatever else the file says.
constexpr std::uint64_t MostReadSection = 0x25000000;
// What the system's size call of an NE resource subtracts from four times its length.
constexpr std::uint64_t NeSizeCallAllowance = 208;

// alignment is a power of two.
constexpr std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}
constexpr std::uint64_t AlignDown(std::uint64_t value, std::uint64_t alignment) { return value & ~(alignment - 1); }

// count bytes of the file at offset, or nothing when the file does not hold them all. Callers
// cap count, so the allocation is bounded whatever the file claims.
std::optional<Bytes> ReadBytes(const FileSource& file, std::uint64_t offset, std::uint64_t count) {
  if (offset > file.size || count > file.size - offset) return std::nullopt;
  Bytes bytes(static_cast<std::size_t>(count));
  if (!file.read(offset, bytes)) return std::nullopt;
  return bytes;
}

// A found location, or why there is none.
struct Result {
  std::optional<Location> location;
  Refusal why = Refusal::None;
};

Result Refused(Refusal why) { return {std::nullopt, why}; }

// Where the root value of a block lies, or why it does not count.
struct RootPlace {
  std::size_t offset = 0;
  std::size_t declaredLength = 0;
  Refusal why = Refusal::None;
};

// The root value of a block whose first bytes (as the system copies them) are block.
RootPlace LocateRootValue(std::span<const std::uint8_t> block) {
  ByteReader header(block, VersionBlock_wLength);
  const std::uint16_t wLength = header.u16();
  header.seek(VersionBlock_wValueLength);
  const std::uint16_t wValueLength = header.u16();
  if (!header.ok()) return {0, 0, Refusal::VersionOutsideData};
  // Past the end of what the block declares, and past the bytes the system has of the file.
  const Refusal pastEnd = wLength <= block.size() ? Refusal::VersionOutsideBlock : Refusal::VersionOutsideData;
  const std::span<const std::uint8_t> body = block.first(std::min<std::size_t>(wLength, block.size()));
  if (body.size() <= VersionBlock_FormByte) return {0, 0, pastEnd};

  std::size_t keyEnd = 0;
  const std::uint8_t form = body[VersionBlock_FormByte];
  if (form >= VersionBlock_FirstKeyCharacter && form <= VersionBlock_LastKeyCharacter) {
    // 16-bit form: an 8-bit key right after the two lengths.
    const auto terminator = std::find(body.begin() + VersionBlock_Key16, body.end(), 0);
    if (terminator == body.end()) return {0, 0, pastEnd};
    keyEnd = static_cast<std::size_t>(terminator - body.begin()) + 1;
  } else {
    // 32-bit form: a UTF-16 key after wType. A root that says its value is text (wType 1, or
    // anything but 0, binary) has the system convert the fixed file information as text and
    // answer with the converted bytes.
    ByteReader type(body, VersionBlock_wType);
    const std::uint16_t wType = type.u16();
    if (!type.ok()) return {0, 0, pastEnd};
    if (wType != 0) return {0, 0, Refusal::RootValueIsText};
    ByteReader key(body, VersionBlock_Key32);
    while (key.ok() && key.u16() != 0) {
    }
    if (!key.ok()) return {0, 0, pastEnd};
    keyEnd = key.offset();
  }

  // The value is aligned to 4 bytes from the block's start, wherever the block itself lies.
  const std::size_t valueOffset = static_cast<std::size_t>(AlignUp(keyEnd, VersionBlockAlignment));
  // The four version parts, as far as the value declares them, must be inside the block: the
  // system reads them from wherever the value lies, and past the block's end they are not the
  // file's (its own buffer, the mark it writes after the block, zeros past the file's end).
  const std::size_t versionEnd = valueOffset + std::min<std::size_t>(wValueLength, FixedFileInfo_FileVersionEnd);
  if (versionEnd > body.size()) return {0, 0, pastEnd};
  return {valueOffset, wValueLength, Refusal::None};
}

bool IsKeyCharacter(std::uint8_t byte) {
  return byte >= VersionBlock_FirstKeyCharacter && byte <= VersionBlock_LastKeyCharacter;
}

// The root value as the system finds it in the bytes its data call copied of the resource. It
// goes by the key, whatever wLength says, for both forms; but in a block of the 32-bit form
// read from a PE file it first writes its mark ("FE2X") at wLength, over whatever is there, and
// reads the block with the mark in it. What it then gives is refused where it is not the
// file's record: the version's bytes under the mark; a value before or after the place that
// the whole key "VS_VERSION_INFO" puts it (a key cut short or run on: its characters or the
// padding taken for the version), unless the file's own record (its signature FEEF04BD) lies
// there.
RootPlace LocateCopiedRootValue(std::span<const std::uint8_t> copied, bool marks) {
  static constexpr std::uint8_t Mark[] = {'F', 'E', '2', 'X'};
  if (copied.size() <= VersionBlock_FormByte) return {0, 0, Refusal::VersionOutsideData};
  Bytes block(copied.begin(), copied.end());
  const std::uint16_t wLength = ByteReader(block, VersionBlock_wLength).u16();
  const bool marked = marks && !IsKeyCharacter(block[VersionBlock_FormByte]) && wLength < block.size();
  if (marked) {
    for (std::size_t i = 0; i < sizeof Mark && wLength + i < block.size(); ++i) block[wLength + i] = Mark[i];
  }
  const std::uint16_t wValueLength = ByteReader(block, VersionBlock_wValueLength).u16();

  std::size_t keyEnd = 0;
  const bool narrow = IsKeyCharacter(block[VersionBlock_FormByte]);
  if (narrow) {
    const auto terminator = std::find(block.begin() + VersionBlock_Key16, block.end(), 0);
    if (terminator == block.end()) return {0, 0, Refusal::VersionOutsideData};
    keyEnd = static_cast<std::size_t>(terminator - block.begin()) + 1;
  } else {
    ByteReader type(block, VersionBlock_wType);
    if (type.u16() != 0) return {0, 0, Refusal::RootValueIsText};
    ByteReader key(block, VersionBlock_Key32);
    while (key.ok() && key.u16() != 0) {
    }
    if (!key.ok()) return {0, 0, Refusal::VersionOutsideData};
    keyEnd = key.offset();
  }
  const std::size_t valueOffset = static_cast<std::size_t>(AlignUp(keyEnd, VersionBlockAlignment));
  const std::size_t versionEnd = valueOffset + std::min<std::size_t>(wValueLength, FixedFileInfo_FileVersionEnd);
  if (versionEnd > block.size()) return {0, 0, Refusal::VersionOutsideData};
  const std::size_t inPlace = narrow ? RootValue16 : RootValue32;
  ByteReader signature(block, valueOffset);
  const bool isRecord = signature.u32() == VS_FFI_SIGNATURE && signature.ok();
  if (valueOffset != inPlace && !isRecord) return {0, 0, Refusal::NotTheRecord};
  // The file version, dwFileVersionMS and LS, under the mark.
  const std::size_t versionStart = valueOffset + FixedFileInfo_FileVersionMS;
  if (marked && wLength < versionEnd && wLength + sizeof Mark > versionStart)
    return {0, 0, Refusal::VersionOutsideBlock};
  return {valueOffset, wValueLength, Refusal::None};
}

// The root value of the size bytes of a block at offset in the file. The key and the version
// are near the block's start: a first look at that much settles nearly every block without
// reading the rest.
RootPlace ReadRootValue(const FileSource& file, std::uint64_t offset, std::uint32_t size, bool pe) {
  constexpr std::uint32_t FirstLook = 256;
  if (size > FirstLook) {
    if (const auto head = ReadBytes(file, offset, FirstLook)) {
      // Found in the head, it is found in the whole (the mark, when it is past the head, is
      // past the version too); not found there, the whole decides.
      const RootPlace place = LocateCopiedRootValue(*head, pe);
      if (place.why == Refusal::None) return place;
    }
  }
  const auto block = ReadBytes(file, offset, size);
  if (!block) return {0, 0, Refusal::VersionOutsideData};
  return LocateCopiedRootValue(*block, pe);
}

// Whether a caller copying the root value into its record (as much of the value as the record
// holds) stays inside the buffer the system's size call made it allocate. Past it, the caller
// would read beyond its own buffer.
bool RecordInsideBuffer(const RootPlace& root, std::uint64_t buffer) {
  const std::uint64_t record = std::min<std::uint64_t>(root.declaredLength, FixedFileInfoSize);
  return root.offset <= buffer && record <= buffer - root.offset;
}

// What the system's size call answers for PE data of size bytes: twice that and 4, in 32 bits.
std::uint64_t SizeCallAnswer(std::uint64_t size) { return (2 * size + 4) & UINT32_MAX; }

// ---- PE ------------------------------------------------------------------------------------

struct Section {
  std::uint32_t virtualSize = 0;
  std::uint32_t virtualAddress = 0;
  std::uint32_t sizeOfRawData = 0;
  std::uint32_t pointerToRawData = 0;
  std::uint32_t characteristics = 0;

  // A section without a virtual size takes its raw size as its size in memory.
  [[nodiscard]] std::uint64_t virtualExtent() const { return virtualSize != 0 ? virtualSize : sizeOfRawData; }
  // Whether rva is in the section's raw data as the system, reading the file itself, tells it:
  // in 32 bits, so a range that wraps round holds nothing.
  [[nodiscard]] bool holdsRaw(std::uint64_t rva) const {
    const auto end = static_cast<std::uint32_t>(virtualAddress + sizeOfRawData);
    return rva >= virtualAddress && rva < end;
  }
};

struct PeHeaders {
  std::uint64_t peOffset = 0;      // of the "PE" signature
  std::uint64_t sectionTable = 0;  // of the section table: where the headers before it end
  std::uint16_t machine = 0;
  bool plus = false;
  std::uint32_t sectionAlignment = 0;
  std::uint32_t sizeOfImage = 0;
  std::uint32_t sizeOfHeaders = 0;
  // What the loader maps as the headers: SizeOfHeaders, or up to the end of the section table
  // where that lies further on.
  std::uint64_t headersEnd = 0;
  std::uint32_t numberOfRvaAndSizes = 0;
  std::uint32_t resourceRva = 0;
  std::uint32_t resourceSize = 0;
  std::vector<Section> sections;
};

// The headers, or why the file is no PE image the system reads.
struct PeRead {
  std::optional<PeHeaders> headers;
  Refusal why = Refusal::None;
};

PeRead ReadPeHeaders(const FileSource& file, std::uint64_t peOffset) {
  const PeRead notAnImage{std::nullopt, Refusal::NotAnImage};
  // The system looks at the signature's first two bytes, "PE", and reads the file as a PE image
  // whatever the other two are (the PE format has them zero).
  const auto signature = ReadBytes(file, peOffset, PeSignatureSize);
  if (!signature) return notAnImage;
  ByteReader sig(*signature);
  const std::uint32_t value = sig.u32();
  if (!sig.ok() || (value & 0xFFFF) != (IMAGE_NT_SIGNATURE & 0xFFFF)) return notAnImage;

  const std::uint64_t fileHeaderOffset = peOffset + PeSignatureSize;
  const auto fileHeader = ReadBytes(file, fileHeaderOffset, FileHeaderSize);
  if (!fileHeader) return notAnImage;
  PeHeaders pe;
  pe.peOffset = peOffset;
  ByteReader fh(*fileHeader, FileHeader_Machine);
  pe.machine = fh.u16();
  fh.seek(FileHeader_NumberOfSections);
  const std::uint16_t numberOfSections = fh.u16();
  fh.seek(FileHeader_SizeOfOptionalHeader);
  const std::uint16_t sizeOfOptionalHeader = fh.u16();
  if (!fh.ok()) return notAnImage;
  if (numberOfSections > MaxSections) return {std::nullopt, Refusal::TooManySections};

  const std::uint64_t optionalOffset = fileHeaderOffset + FileHeaderSize;
  const auto optional = ReadBytes(file, optionalOffset, sizeOfOptionalHeader);
  if (!optional) return notAnImage;
  ByteReader oh(*optional, OptionalHeader_Magic);
  const std::uint16_t magic = oh.u16();
  if (!oh.ok()) return notAnImage;
  if (magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC && magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) return notAnImage;
  pe.plus = magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
  oh.seek(OptionalHeader_SectionAlignment);
  pe.sectionAlignment = oh.u32();
  oh.seek(OptionalHeader_SizeOfImage);
  pe.sizeOfImage = oh.u32();
  oh.seek(OptionalHeader_SizeOfHeaders);
  pe.sizeOfHeaders = oh.u32();
  oh.seek(pe.plus ? OptionalHeader64_NumberOfRvaAndSizes : OptionalHeader32_NumberOfRvaAndSizes);
  pe.numberOfRvaAndSizes = oh.u32();
  // The resource directory entry must lie inside the optional header.
  const std::size_t resourceEntry = (pe.plus ? OptionalHeader64_DataDirectory : OptionalHeader32_DataDirectory) +
                                    IMAGE_DIRECTORY_ENTRY_RESOURCE * DataDirectorySize;
  oh.seek(resourceEntry + DataDirectory_VirtualAddress);
  pe.resourceRva = oh.u32();
  oh.seek(resourceEntry + DataDirectory_Size);
  pe.resourceSize = oh.u32();
  if (!oh.ok()) return {std::nullopt, Refusal::NoResources};

  const std::uint64_t sectionTable = optionalOffset + sizeOfOptionalHeader;
  pe.sectionTable = sectionTable;
  pe.headersEnd =
      std::max<std::uint64_t>(pe.sizeOfHeaders, sectionTable + std::uint64_t{numberOfSections} * SectionHeaderSize);
  const auto table = ReadBytes(file, sectionTable, std::uint64_t{numberOfSections} * SectionHeaderSize);
  if (!table) return notAnImage;
  pe.sections.reserve(numberOfSections);
  for (std::uint16_t i = 0; i < numberOfSections; ++i) {
    const std::size_t base = i * SectionHeaderSize;
    ByteReader s(*table);
    Section section;
    s.seek(base + Section_VirtualSize);
    section.virtualSize = s.u32();
    s.seek(base + Section_VirtualAddress);
    section.virtualAddress = s.u32();
    s.seek(base + Section_SizeOfRawData);
    section.sizeOfRawData = s.u32();
    s.seek(base + Section_PointerToRawData);
    section.pointerToRawData = s.u32();
    s.seek(base + Section_Characteristics);
    section.characteristics = s.u32();
    if (!s.ok()) return notAnImage;
    pe.sections.push_back(section);
  }
  return {pe, Refusal::None};
}

// How the system gets at a PE file's resources: through the image loader's mapping of it, by
// reading the file itself when the loader will not map it, or not at all (None: no resources;
// NotTheFiles: an answer that is not the file's).
enum class Access { Mapped, Read, None, NotTheFiles };

// Whether the loader maps bytes of the file for the section: from its pointer rounded down to a
// sector, the raw size and what the rounding took in.
bool MapsRawData(const Section& s) {
  return s.pointerToRawData != 0 && s.sizeOfRawData + s.pointerToRawData % SectorSize != 0;
}

// A section at RVA 0 with raw data: the loader maps it over the headers' page, its raw data from
// its pointer rounded down to a sector, as many sectors as the raw size and the rounding take,
// then zeros. It then reads the section count from that page, at the place of the file's own PE
// header: where that is more than the file's, it fails, and the system reads the file itself in
// one process and gives no version in another (refused). Otherwise the resource lookup goes by
// the headers as that page now holds them: where they are the file's own, as far as the section
// table, the file's resources are found; without "MZ" none are; any other headers it follows
// wherever they lead, which is refused.
Access OverTheHeaders(const FileSource& file, const PeHeaders& pe, const Section& s) {
  // Headers that reach past the first page are not looked into.
  if (pe.sectionTable > PageSize) return Access::NotTheFiles;
  const auto headersSize = static_cast<std::size_t>(pe.sectionTable);
  const std::uint64_t rawStart = AlignDown(s.pointerToRawData, SectorSize);
  const std::uint64_t rawLength = AlignUp(s.sizeOfRawData + (s.pointerToRawData - rawStart), SectorSize);
  Bytes page(headersSize, 0);
  const std::uint64_t held = rawStart < file.size ? std::min({rawLength, pe.sectionTable, file.size - rawStart}) : 0;
  if (held > 0 && !file.read(rawStart, std::span(page).first(static_cast<std::size_t>(held)))) return Access::None;
  ByteReader count(page, static_cast<std::size_t>(pe.peOffset) + PeSignatureSize + FileHeader_NumberOfSections);
  if (count.u16() > pe.sections.size()) return Access::NotTheFiles;
  const auto headers = ReadBytes(file, 0, pe.sectionTable);
  if (headers && *headers == page) return Access::Mapped;
  ByteReader magic(page);
  return magic.u16() == IMAGE_DOS_SIGNATURE && magic.ok() ? Access::NotTheFiles : Access::None;
}

// The loader maps a file whose machine is of the image's own kind, whose sections are page
// aligned, fit in SizeOfImage and have their raw data (from its start rounded down to a sector,
// as long as the section is in memory) inside the file rounded up to a sector. When it refuses
// one, the system reads the file itself.
Access ChooseAccess(const FileSource& file, const PeHeaders& pe) {
  if (pe.machine != (pe.plus ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386)) return Access::Read;
  if (pe.sectionAlignment % PageSize != 0) return Access::Read;
  const std::uint64_t imageEnd = AlignUp(pe.sizeOfImage, PageSize);
  if (imageEnd > MostReservable) return Access::Read;
  const std::uint64_t fileEnd = AlignUp(file.size, SectorSize);
  const Section* overHeaders = nullptr;  // the last mapped over them
  for (const Section& s : pe.sections) {
    if (s.virtualExtent() == 0) continue;  // nothing to map
    // Without raw data the loader writes nothing over the headers.
    if (s.virtualAddress == 0 && MapsRawData(s)) overHeaders = &s;
    if (s.virtualAddress % PageSize != 0) return Access::Read;
    const std::uint64_t memorySize = AlignUp(s.virtualExtent(), PageSize);
    if (s.virtualAddress + memorySize > imageEnd) return Access::Read;
    // The raw data, from its start rounded down to a sector, as far as the section reaches in
    // memory; a size that wraps round in 32 bits is none. No bytes to map (no size, and a
    // pointer on a sector) are not looked for in the file, wherever the pointer is.
    if (std::uint64_t{s.pointerToRawData} + s.sizeOfRawData > UINT32_MAX) return Access::Read;
    const std::uint64_t rawStart = AlignDown(s.pointerToRawData, SectorSize);
    const std::uint64_t rawSize = std::min(s.sizeOfRawData + (s.pointerToRawData - rawStart), memorySize);
    if (rawSize != 0 && rawStart + rawSize > fileEnd) return Access::Read;
  }
  return overHeaders != nullptr ? OverTheHeaders(file, pe, *overHeaders) : Access::Mapped;
}

// The bytes an RVA range stands for, as the system sees them.
struct Span {
  std::uint64_t fileOffset = 0;  // of the first byte
  std::uint64_t backed = 0;      // how many of the range's bytes are the file's, from the first
  // Read by the system itself: how many bytes of the section's raw data it read from the first.
  std::uint64_t sectionRead = 0;
};

// The file as the system's reader sees it at relative virtual addresses: either mapped as the
// image loader maps it, or read by the system itself section by section.
class ImageView {
 public:
  ImageView(const FileSource& file, const PeHeaders& pe) : file_(file), pe_(pe) {
    const Access access = ChooseAccess(file, pe);
    mapped_ = access == Access::Mapped;
    if (access == Access::None) why_ = Refusal::NoResources;
    if (access == Access::NotTheFiles) why_ = Refusal::HeadersOverwritten;
    if (access != Access::Read) return;
    why_ = Refusal::NoResources;
    // Read by the system itself: the resource tree must lie in one section whose raw data the
    // file holds whole and that is small enough to be read into memory.
    for (const Section& s : pe.sections) {
      if (!s.holdsRaw(pe.resourceRva)) continue;
      if (std::uint64_t{s.pointerToRawData} + s.sizeOfRawData <= file.size &&
          std::max<std::uint64_t>(s.virtualSize, s.sizeOfRawData) <= MostReadSection) {
        treeSection_ = &s;
        why_ = Refusal::None;
      }
      break;
    }
  }

  [[nodiscard]] bool usable() const { return mapped_ || treeSection_ != nullptr; }
  // Why there is no view, when there is none: the loader's failure, or a resource section the
  // system cannot read.
  [[nodiscard]] Refusal why() const { return why_; }
  [[nodiscard]] bool mapped() const { return mapped_; }

  // count bytes at rva of the resource tree, zeros where the system's memory holds zeros;
  // nothing when any of them cannot be read.
  [[nodiscard]] std::optional<Bytes> readTree(std::uint64_t rva, std::uint64_t count) const {
    if (mapped_) {
      const auto span = mappedSpan(rva, count);
      if (!span) return std::nullopt;
      Bytes bytes(static_cast<std::size_t>(count), 0);
      if (span->backed > 0 &&
          !file_.read(span->fileOffset, std::span(bytes).first(static_cast<std::size_t>(span->backed)))) {
        return std::nullopt;
      }
      return bytes;
    }
    // Read by the system itself: the tree is in the section's raw data as read from the file;
    // past it, the system's search reads whatever its memory holds there.
    const Section& s = *treeSection_;
    if (rva < s.virtualAddress || rva - s.virtualAddress > s.sizeOfRawData ||
        count > s.sizeOfRawData - (rva - s.virtualAddress)) {
      return std::nullopt;
    }
    return ReadBytes(file_, s.pointerToRawData + (rva - s.virtualAddress), count);
  }

  // Where the size bytes of resource data at rva lie in the file, and how many of them the
  // system copies from the file; nothing when the system cannot copy them all. It copies what
  // its size call made room for: twice the size and 4, in 32 bits.
  [[nodiscard]] std::optional<Span> data(std::uint64_t rva, std::uint64_t size) const {
    const std::uint64_t asked = SizeCallAnswer(size);
    // More than can be had in one piece: the caller's buffer is never made.
    if (asked > MostReservable) return std::nullopt;
    size = std::min(size, asked);
    if (mapped_) {
      // From memory: past what is mapped, it faults.
      return mappedSpan(rva, size);
    }
    // Read by the system itself: through the section whose raw data holds rva, from the file,
    // as far as the file reaches.
    for (const Section& s : pe_.sections) {
      if (!s.holdsRaw(rva)) continue;
      const std::uint64_t offset = s.pointerToRawData + (rva - s.virtualAddress);
      if (offset >= file_.size) return std::nullopt;
      const std::uint64_t rawEnd =
          std::min<std::uint64_t>(std::uint64_t{s.pointerToRawData} + s.sizeOfRawData, file_.size);
      return Span{offset, std::min(size, file_.size - offset), rawEnd > offset ? rawEnd - offset : 0};
    }
    return std::nullopt;
  }

 private:
  // The loader's image: the headers (with the section table), rounded up to a sector, at 0;
  // each section at its RVA,
  // from its raw data rounded down to a sector and taken rounded up to one, then zeros to its
  // page-aligned size in memory, a later section over an earlier one. The rounding down is the
  // Windows loader's as well as Wine's: a section's data starts at PointerToRawData rounded down
  // to 512 bytes, whatever FileAlignment says. A section that is
  // neither readable, writable nor executable cannot be read; nothing is mapped between the
  // pieces.
  static bool Readable(const Section& s) {
    return (s.characteristics & (IMAGE_SCN_MEM_READ | IMAGE_SCN_MEM_WRITE | IMAGE_SCN_MEM_EXECUTE)) != 0;
  }

  [[nodiscard]] std::optional<Span> mappedSpan(std::uint64_t rva, std::uint64_t count) const {
    std::uint64_t regionStart = 0;
    std::uint64_t regionEnd = AlignUp(std::max<std::uint64_t>(pe_.headersEnd, 1), PageSize);
    std::uint64_t rawStart = 0;
    std::uint64_t rawLength = AlignUp(pe_.headersEnd, SectorSize);
    const Section* holder = nullptr;
    for (const Section& s : pe_.sections) {
      if (s.virtualExtent() == 0) continue;
      if (rva >= s.virtualAddress && rva < s.virtualAddress + AlignUp(s.virtualExtent(), PageSize)) holder = &s;
    }
    if (holder != nullptr) {
      const std::uint64_t memorySize = AlignUp(holder->virtualExtent(), PageSize);
      if (!Readable(*holder)) return std::nullopt;
      regionStart = holder->virtualAddress;
      regionEnd = holder->virtualAddress + memorySize;
      // The image is mapped in one piece: a range may run on into the sections that follow
      // without a gap, as far as each is readable (the file's bytes are only the holder's).
      for (bool extended = true; extended;) {
        extended = false;
        for (const Section& s : pe_.sections) {
          if (s.virtualExtent() == 0 || s.virtualAddress != regionEnd || !Readable(s)) continue;
          regionEnd = s.virtualAddress + AlignUp(s.virtualExtent(), PageSize);
          extended = true;
        }
      }
      // No raw data to map is all zeros; at RVA 0 the loader leaves the headers there.
      const bool raw = MapsRawData(*holder);
      rawStart = raw ? AlignDown(holder->pointerToRawData, SectorSize) : 0;
      if (raw) {
        rawLength = std::min(AlignUp(holder->sizeOfRawData, SectorSize), memorySize);
      } else {
        rawLength = holder->virtualAddress == 0 ? std::min(AlignUp(pe_.headersEnd, SectorSize), memorySize) : 0;
      }
    } else {
      for (const Section& s : pe_.sections) {
        if (s.virtualExtent() != 0) regionEnd = std::min<std::uint64_t>(regionEnd, s.virtualAddress);
      }
    }
    if (rva < regionStart || rva >= regionEnd || count > regionEnd - rva) return std::nullopt;
    const std::uint64_t delta = rva - regionStart;
    const std::uint64_t fileOffset = rawStart + delta;
    std::uint64_t backed = 0;
    if (delta < rawLength && fileOffset < file_.size) {
      backed = std::min({count, rawLength - delta, file_.size - fileOffset});
    }
    return Span{fileOffset, backed};
  }

  const FileSource& file_;
  const PeHeaders& pe_;
  bool mapped_ = false;
  Refusal why_ = Refusal::None;
  const Section* treeSection_ = nullptr;
};

struct DirectoryEntry {
  std::uint32_t name = 0;
  std::uint32_t offsetToData = 0;
};

// What a search of a directory came to. An entry on the way that cannot be read ends the whole
// look-up, as the system's reader faults there.
struct Search {
  enum Outcome { Found, Absent, Unreadable } outcome = Absent;
  DirectoryEntry entry;
};

// One directory of the resource tree. Its entries are read as the searches probe them, so a
// count that reaches past the tree costs nothing until an entry there is asked for.
class Directory {
 public:
  static std::optional<Directory> Read(const ImageView& view, std::uint64_t rva) {
    const auto header = view.readTree(rva, ResourceDirectorySize);
    if (!header) return std::nullopt;
    ByteReader h(*header, ResourceDirectory_NumberOfNamedEntries);
    Directory dir(view, rva + ResourceDirectorySize);
    dir.named_ = h.u16();
    h.seek(ResourceDirectory_NumberOfIdEntries);
    dir.ids_ = h.u16();
    if (!h.ok()) return std::nullopt;
    // In a file the system reads itself, its search may probe any entry the counts claim; those
    // past the section it read are its memory's, not the file's.
    if (!view.mapped() && dir.size() > 0 &&
        !view.readTree(dir.entries_ + (dir.size() - 1) * ResourceDirectoryEntrySize, ResourceDirectoryEntrySize)) {
      return std::nullopt;
    }
    return dir;
  }

  [[nodiscard]] std::size_t size() const { return named_ + ids_; }

  [[nodiscard]] std::optional<DirectoryEntry> entry(std::size_t index) const {
    const auto bytes = view_.readTree(entries_ + index * ResourceDirectoryEntrySize, ResourceDirectoryEntrySize);
    if (!bytes) return std::nullopt;
    ByteReader e(*bytes, ResourceDirectoryEntry_Name);
    DirectoryEntry entry;
    entry.name = e.u32();
    e.seek(ResourceDirectoryEntry_OffsetToData);
    entry.offsetToData = e.u32();
    if (!e.ok()) return std::nullopt;
    return entry;
  }

  // A binary search over the ID entries, which follow the named ones, probing them in the order
  // the system's does (the middle of an inclusive range, rounded down), so that an unsorted
  // list hides an entry from both alike. The ID compared is the entry's 16-bit Id, the lower
  // half of its Name (the Id member of IMAGE_RESOURCE_DIRECTORY_ENTRY in the Windows SDK's
  // winnt.h), as resource IDs are 16 bits; the upper half is not looked at.
  [[nodiscard]] Search findId(std::uint16_t id) const {
    std::int64_t low = 0;
    std::int64_t high = static_cast<std::int64_t>(ids_) - 1;
    while (low <= high) {
      const std::int64_t middle = (low + high) / 2;
      const auto candidate = entry(named_ + static_cast<std::size_t>(middle));
      if (!candidate) return {Search::Unreadable, {}};
      const auto candidateId = static_cast<std::uint16_t>(candidate->name & 0xFFFF);
      if (candidateId == id) return {Search::Found, *candidate};
      if (candidateId < id) {
        low = middle + 1;
      } else {
        high = middle - 1;
      }
    }
    return {Search::Absent, {}};
  }

 private:
  Directory(const ImageView& view, std::uint64_t entries) : view_(view), entries_(entries) {}

  const ImageView& view_;
  std::uint64_t entries_;
  std::size_t named_ = 0;
  std::size_t ids_ = 0;
};

// The sub-directory a search found, as an RVA.
struct Step {
  std::optional<std::uint64_t> rva;
  Refusal why = Refusal::None;
};

Step SubDirectory(std::uint32_t treeRva, const Search& search) {
  if (search.outcome == Search::Unreadable) return {std::nullopt, Refusal::OutsideImage};
  if (search.outcome == Search::Absent || (search.entry.offsetToData & IMAGE_RESOURCE_DATA_IS_DIRECTORY) == 0) {
    return {std::nullopt, Refusal::NoVersion};
  }
  return {std::uint64_t{treeRva} + (search.entry.offsetToData & ~IMAGE_RESOURCE_DATA_IS_DIRECTORY), Refusal::None};
}

// The first of languages that the directory has as a data entry (one that leads to a further
// directory is passed over), else its first data entry, named or not.
struct LanguageFound {
  std::optional<DirectoryEntry> entry;
  Refusal why = Refusal::None;
};

LanguageFound FindLanguage(const Directory& dir, std::span<const std::uint16_t> languages) {
  for (const std::uint16_t language : languages) {
    const Search search = dir.findId(language);
    if (search.outcome == Search::Unreadable) return {std::nullopt, Refusal::OutsideImage};
    if (search.outcome == Search::Found && (search.entry.offsetToData & IMAGE_RESOURCE_DATA_IS_DIRECTORY) == 0) {
      return {search.entry, Refusal::None};
    }
  }
  for (std::size_t i = 0; i < dir.size(); ++i) {
    const auto entry = dir.entry(i);
    if (!entry) return {std::nullopt, Refusal::OutsideImage};
    if ((entry->offsetToData & IMAGE_RESOURCE_DATA_IS_DIRECTORY) == 0) return {entry, Refusal::None};
  }
  return {std::nullopt, Refusal::NoVersion};
}

// A directory of the tree at rva, or why it is not there: outside the image.
struct DirectoryRead {
  std::optional<Directory> dir;
  Refusal why = Refusal::None;
};

DirectoryRead ReadDirectory(const ImageView& view, const Step& step) {
  if (!step.rva) return {std::nullopt, step.why};
  auto dir = Directory::Read(view, *step.rva);
  if (!dir) return {std::nullopt, Refusal::OutsideImage};
  return {std::move(dir), Refusal::None};
}

Result FindPeVersion(const FileSource& file, std::uint64_t peOffset, const LanguageOrder& languages) {
  const PeRead read = ReadPeHeaders(file, peOffset);
  if (!read.headers) return Refused(read.why);
  const PeHeaders& pe = *read.headers;
  if (pe.resourceRva == 0 || pe.resourceSize == 0) return Refused(Refusal::NoResources);
  const ImageView view(file, pe);
  if (!view.usable()) return Refused(view.why());
  // The loader looks the directory up only when the optional header counts it and it holds a
  // directory header at least; the system's own reading of the file takes it wherever the
  // header has room for it, of any size.
  if (view.mapped() &&
      (pe.numberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_RESOURCE || pe.resourceSize < ResourceDirectorySize)) {
    return Refused(Refusal::NoResources);
  }

  // Exactly three levels, type -> name -> language, so a tree that points back at itself ends
  // here like any other malformed one.
  const std::uint32_t treeRva = pe.resourceRva;
  const auto types = ReadDirectory(view, Step{treeRva, Refusal::None});
  // Outside the mapping, the system reads whatever memory the RVA leads to (in a 32-bit process
  // one near the top of the range wraps round to below the image); in the file, nothing.
  if (!types.dir) {
    return Refused(types.why == Refusal::OutsideImage && !view.mapped() ? Refusal::NoResources : types.why);
  }
  const auto names = ReadDirectory(view, SubDirectory(treeRva, types.dir->findId(RT_VERSION)));
  if (!names.dir) return Refused(names.why);
  const auto languageDir = ReadDirectory(view, SubDirectory(treeRva, names.dir->findId(VS_VERSION_INFO)));
  if (!languageDir.dir) return Refused(languageDir.why);
  const LanguageFound language = view.mapped() ? FindLanguage(*languageDir.dir, languages.mapped)
                                               : FindLanguage(*languageDir.dir, languages.read);
  if (!language.entry) return Refused(language.why);
  if ((language.entry->offsetToData & IMAGE_RESOURCE_DATA_IS_DIRECTORY) != 0) return Refused(Refusal::NoVersion);

  const auto dataEntry = view.readTree(std::uint64_t{treeRva} + language.entry->offsetToData, ResourceDataEntrySize);
  if (!dataEntry) return Refused(Refusal::OutsideImage);
  ByteReader d(*dataEntry, ResourceDataEntry_OffsetToData);
  const std::uint32_t dataRva = d.u32();
  d.seek(ResourceDataEntry_Size);
  const std::uint32_t dataSize = d.u32();
  if (!d.ok()) return Refused(Refusal::OutsideImage);
  if (dataSize == 0) return Refused(Refusal::EmptyData);
  const auto data = view.data(dataRva, dataSize);
  if (!data) return Refused(Refusal::OutsideImage);
  if (data->backed == 0) return Refused(Refusal::VersionOutsideData);
  const auto size = static_cast<std::uint32_t>(std::min<std::uint64_t>(data->backed, MaxVersionResourceSize));
  const RootPlace root = ReadRootValue(file, data->fileOffset, size, true);
  if (root.why != Refusal::None) return Refused(root.why);
  // Reading the file itself, the system wants the record's worth of the root value among the
  // bytes it read of the section (past the data's size, and past a longer declared value, it was
  // measured to answer).
  const std::uint64_t record = std::min<std::uint64_t>(root.declaredLength, FixedFileInfoSize);
  if (!view.mapped() && (root.offset > data->sectionRead || record > data->sectionRead - root.offset)) {
    return Refused(Refusal::VersionOutsideData);
  }
  if (!RecordInsideBuffer(root, SizeCallAnswer(dataSize))) return Refused(Refusal::VersionOutsideData);
  return {Location{data->fileOffset, size}, Refusal::None};
}

// ---- NE ------------------------------------------------------------------------------------

Result FindNeVersion(const FileSource& file, std::uint64_t neOffset) {
  const auto header = ReadBytes(file, neOffset, NeHeader_ResidentNameTable + 2);
  if (!header) return Refused(Refusal::NotAnImage);
  ByteReader h(*header, NeHeader_ResourceTable);
  const std::uint16_t resourceTable = h.u16();
  h.seek(NeHeader_ResidentNameTable);
  const std::uint16_t residentNames = h.u16();
  if (!h.ok()) return Refused(Refusal::NotAnImage);
  if (residentNames <= resourceTable) return Refused(Refusal::NoResources);

  // The table's length is not stored: it ends where the resident-name table, which follows it,
  // begins. The system reads it whole (at most 64 KiB) or not at all.
  const auto table = ReadBytes(file, neOffset + resourceTable, residentNames - resourceTable);
  if (!table) return Refused(Refusal::NoResources);
  ByteReader t(*table, NeResourceTable_AlignmentShift);
  // The system shifts by the count modulo 32 (as the processor does), in 32 bits: a shift of 36
  // is one of 4, and one of 16 to 31 puts the data far past the file or wraps it round.
  const unsigned shift = t.u16() % 32u;
  if (!t.ok()) return Refused(Refusal::NoResources);

  // Type blocks until the terminating type 0; of the version type, the name entries until
  // ID 1. Each header and each name entry as far as its ID must lie inside the table.
  for (std::size_t at = NeResourceTable_FirstType;;) {
    ByteReader type(*table, at);
    type.skip(NeTypeInfoSize);
    if (!type.ok()) return Refused(Refusal::NoVersion);
    type.seek(at + NeTypeInfo_TypeId);
    const std::uint16_t typeId = type.u16();
    type.seek(at + NeTypeInfo_Count);
    const std::uint16_t count = type.u16();
    if (!type.ok() || typeId == 0) return Refused(Refusal::NoVersion);
    const std::size_t names = at + NeTypeInfoSize;
    if (typeId != NE_RT_VERSION) {
      at = names + count * NeNameInfoSize;
      continue;
    }
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t name = names + i * NeNameInfoSize;
      ByteReader n(*table, name);
      n.skip(NeNameInfo_Id + 2);
      n.seek(name + NeNameInfo_Offset);
      const std::uint64_t offset = static_cast<std::uint32_t>(std::uint32_t{n.u16()} << shift);
      n.seek(name + NeNameInfo_Length);
      const std::uint64_t length = static_cast<std::uint32_t>(std::uint32_t{n.u16()} << shift);
      n.seek(name + NeNameInfo_Id);
      const std::uint16_t id = n.u16();
      if (!n.ok()) return Refused(Refusal::NoVersion);
      if (id != NE_VS_VERSION_INFO) continue;
      // The system's size call asks for four times the length less a fixed allowance, in 32
      // bits, and its data call copies no more than that, the length, or what the file holds.
      // Where that is nothing, or its arithmetic wraps round, it has no sensible answer.
      const std::uint64_t asked = static_cast<std::uint32_t>(4 * length - NeSizeCallAllowance);
      if (asked == 0 || asked > MostReservable) return Refused(Refusal::EmptyData);
      if (offset >= file.size) return Refused(Refusal::VersionOutsideData);
      const auto size = static_cast<std::uint32_t>(
          std::min({length, asked, file.size - offset, std::uint64_t{MaxVersionResourceSize}}));
      // A block of the 32-bit form in a 16-bit file: the system reads it as one (the 16-bit
      // key's characters as the version), or converts it past its buffer.
      if (size > VersionBlock_FormByte) {
        const auto formByte = ReadBytes(file, offset + VersionBlock_FormByte, 1);
        if (!formByte) return Refused(Refusal::VersionOutsideData);
        const std::uint8_t form = (*formByte)[0];
        if (form < VersionBlock_FirstKeyCharacter || form > VersionBlock_LastKeyCharacter) {
          return Refused(Refusal::NeBlockOfTheWrongForm);
        }
      }
      const RootPlace root = ReadRootValue(file, offset, size, false);
      if (root.why != Refusal::None) return Refused(root.why);
      if (!RecordInsideBuffer(root, asked)) return Refused(Refusal::VersionOutsideData);
      return {Location{offset, size}, Refusal::None};
    }
    return Refused(Refusal::NoVersion);
  }
}

}  // namespace

// Measured against the system's VERSION.DLL under several locales. Microsoft's article "Resource
// Language Loading Order" (KB 169483) gives Windows NT's order by the thread locale as
// neutral, the language, US English, LANG_NEUTRAL/SUBLANG_DEFAULT, then any; it predates the UI
// languages that Windows 7 and later go by, and the system's order is the one followed here.
LanguageOrder PreferredLanguages(std::uint16_t userUiLanguage, std::uint16_t systemUiLanguage,
                                 std::uint16_t parentLanguage) {
  const auto primary = [](std::uint16_t language, std::uint16_t sublanguage) {
    return MAKELANGID(static_cast<std::uint16_t>(language & PrimaryLanguageMask), sublanguage);
  };
  const std::uint16_t neutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
  const std::uint16_t englishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  return {{neutral, userUiLanguage, primary(userUiLanguage, SUBLANG_NEUTRAL), parentLanguage, systemUiLanguage,
           primary(systemUiLanguage, SUBLANG_NEUTRAL), englishUs},
          {neutral, userUiLanguage, primary(userUiLanguage, SUBLANG_NEUTRAL), primary(userUiLanguage, SUBLANG_DEFAULT),
           parentLanguage, systemUiLanguage, primary(systemUiLanguage, SUBLANG_NEUTRAL),
           primary(systemUiLanguage, SUBLANG_DEFAULT), englishUs}};
}

namespace {

Result Find(const FileSource& file, const LanguageOrder& languages) {
  const auto dos = ReadBytes(file, 0, DosHeaderSize);
  if (!dos) return Refused(Refusal::NotAnImage);
  ByteReader d(*dos);
  const std::uint16_t magic = d.u16();
  d.seek(DosHeader_e_lfanew);
  const std::uint32_t newHeader = d.u32();
  if (!d.ok() || magic != IMAGE_DOS_SIGNATURE) return Refused(Refusal::NotAnImage);

  const auto signature = ReadBytes(file, newHeader, 2);
  if (!signature) return Refused(Refusal::NotAnImage);
  ByteReader s(*signature);
  const std::uint16_t kind = s.u16();
  if (!s.ok()) return Refused(Refusal::NotAnImage);
  if (kind == IMAGE_OS2_SIGNATURE) return FindNeVersion(file, newHeader);
  return FindPeVersion(file, newHeader, languages);
}

}  // namespace

std::optional<Location> FindVersionResource(const FileSource& file, const LanguageOrder& languages) {
  return Find(file, languages).location;
}

Refusal WhyNoVersion(const FileSource& file, const LanguageOrder& languages) { return Find(file, languages).why; }

std::optional<RootValue> FindRootValue(std::span<const std::uint8_t> block) {
  const RootPlace place = LocateRootValue(block);
  if (place.why != Refusal::None) return std::nullopt;
  // As long as declared, but never past the bytes given.
  return RootValue{place.offset, std::min(place.declaredLength, block.size() - place.offset)};
}

std::uint16_t DeclaredLength(std::span<const std::uint8_t, 2> block) { return ByteReader(block).u16(); }

void LimitDeclaredLength(std::span<std::uint8_t> block) {
  if (block.size() < 2 || DeclaredLength(block.first<2>()) <= block.size()) return;
  block[0] = static_cast<std::uint8_t>(block.size() & 0xFF);
  block[1] = static_cast<std::uint8_t>(block.size() >> 8 & 0xFF);
}

void DeclareCopiedLength(std::span<std::uint8_t> block) {
  if (block.size() < 2) return;
  const std::uint16_t declared = DeclaredLength(block.first<2>());
  if (declared <= block.size() && FindRootValue(block.first(declared))) return;
  const std::size_t length = std::min<std::size_t>(block.size(), MaxVersionResourceSize);
  block[0] = static_cast<std::uint8_t>(length & 0xFF);
  block[1] = static_cast<std::uint8_t>(length >> 8 & 0xFF);
}

bool IsVersionBlock(std::span<const std::uint8_t> block) {
  static constexpr std::string_view Key = "VS_VERSION_INFO";
  if (!FindRootValue(block)) return false;
  ByteReader header(block, VersionBlock_wLength);
  const std::size_t length = std::min<std::size_t>(header.u16(), block.size());
  if (!header.ok()) return false;
  ByteReader key(block.first(length));
  const std::uint8_t form = block[VersionBlock_FormByte];
  const bool is16 = form >= VersionBlock_FirstKeyCharacter && form <= VersionBlock_LastKeyCharacter;
  key.seek(is16 ? VersionBlock_Key16 : VersionBlock_Key32);
  for (char c : Key) {
    if ((is16 ? key.u8() : key.u16()) != static_cast<unsigned char>(c)) return false;
  }
  return (is16 ? key.u8() : key.u16()) == 0 && key.ok();
}

}  // namespace Image
