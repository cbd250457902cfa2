#include "image/PeImage.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "image/ByteReader.h"
#include "image/Formats.h"
#include "image/VersionBlock.h"

namespace Image {
namespace {

using namespace Format;

// The page of the 32-bit Windows memory manager, and the sector that the image loader rounds a
// section's file position down to and a file's length up to.
constexpr std::uint64_t PageSize = 0x1000;
constexpr std::uint64_t SectorSize = 0x200;
// The most that the system's reader, reading a PE file itself, allocates for the section that
// holds the resource tree in a 32-bit process: measured under Wine 8 between 0x25000000 (read)
// and 0x25800000 (not read, no version), whatever else the file says.
constexpr std::uint64_t MostReadSection = 0x25000000;
// Of the optional header, the fields up to the resource directory's entry of either form.
constexpr std::size_t OptionalHeaderRead = OptionalHeader64_DataDirectory +
                                           (IMAGE_DIRECTORY_ENTRY_RESOURCE + 1) * DataDirectorySize;
static_assert(OptionalHeaderRead <= MostViewed);
// The most of the resource tree read at once: a directory's header or a data entry.
constexpr std::size_t MostTreeRead = std::max(ResourceDirectorySize, ResourceDataEntrySize);
static_assert(ResourceDirectoryEntrySize <= MostTreeRead && MostTreeRead <= MostViewed);

// alignment is a power of two.
constexpr std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}
constexpr std::uint64_t AlignDown(std::uint64_t value, std::uint64_t alignment) { return value & ~(alignment - 1); }

// What the system's size call answers for PE data of size bytes: twice that and 4, in 32 bits.
std::uint64_t SizeCallAnswer(std::uint64_t size) { return (2 * size + 4) & UINT32_MAX; }

// ---- the headers ---------------------------------------------------------------------------

// Every member is set when the table is read.
struct Section {
  std::uint32_t virtualSize;
  std::uint32_t virtualAddress;
  std::uint32_t sizeOfRawData;
  std::uint32_t pointerToRawData;
  std::uint32_t characteristics;
  // A section without a virtual size takes its raw size as its size in memory, which the loader
  // takes up to whole pages.
  std::uint64_t extent;
  std::uint64_t pages;

  [[nodiscard]] std::uint64_t virtualExtent() const { return extent; }
  [[nodiscard]] std::uint64_t memorySize() const { return pages; }
  // Whether rva is in the section's raw data as the system, reading the file itself, tells it:
  // in 32 bits, so a range that wraps round holds nothing.
  [[nodiscard]] bool holdsRaw(std::uint64_t rva) const {
    const auto end = static_cast<std::uint32_t>(virtualAddress + sizeOfRawData);
    return rva >= virtualAddress && rva < end;
  }
  // Neither readable, writable nor executable: the mapping cannot be read there.
  [[nodiscard]] bool readable() const {
    return (characteristics & (IMAGE_SCN_MEM_READ | IMAGE_SCN_MEM_WRITE | IMAGE_SCN_MEM_EXECUTE)) != 0;
  }
};

// The section table, read once: the usual few sections in place, more on the heap.
class SectionTable {
 public:
  // false when the file does not hold the whole table.
  bool Read(FileBytes& file, std::uint64_t offset, std::size_t count) {
    if (!file.reach(offset, std::uint64_t{count} * SectionHeaderSize)) return false;
    if (count > Inline) more_.resize(count);
    const std::span<Section> sections = count > Inline ? std::span<Section>(more_) : std::span(inline_).first(count);
    constexpr std::size_t PerView = MostViewed / SectionHeaderSize;
    ascending_ = true;
    std::uint64_t end = 0;
    for (std::size_t first = 0; first < count; first += PerView) {
      const std::size_t inView = std::min(PerView, count - first);
      const auto bytes = file.view(offset + first * SectionHeaderSize, inView * SectionHeaderSize);
      // A view holds all the bytes asked for or none.
      if (bytes.size() != inView * SectionHeaderSize) return false;
      for (std::size_t i = 0; i < inView; ++i) {
        Section& s = sections[first + i];
        ReadSection(FixedReader(bytes.subspan(i * SectionHeaderSize).first<SectionHeaderSize>()), s);
        if (s.virtualExtent() == 0) continue;
        if (s.virtualAddress < end) ascending_ = false;
        end = s.virtualAddress + s.memorySize();
      }
    }
    count_ = count;
    return true;
  }

  [[nodiscard]] std::span<const Section> all() const {
    return more_.empty() ? std::span<const Section>(inline_).first(count_) : std::span<const Section>(more_);
  }
  // Whether each section in memory starts where those before it end or further on, as a linker
  // lays them out: then none lies over another.
  [[nodiscard]] bool ascending() const { return ascending_; }

 private:
  static constexpr std::size_t Inline = 32;

  static void ReadSection(const FixedReader<SectionHeaderSize>& s, Section& section) {
    section.virtualSize = s.u32<Section_VirtualSize>();
    section.virtualAddress = s.u32<Section_VirtualAddress>();
    section.sizeOfRawData = s.u32<Section_SizeOfRawData>();
    section.pointerToRawData = s.u32<Section_PointerToRawData>();
    section.characteristics = s.u32<Section_Characteristics>();
    section.extent = section.virtualSize != 0 ? section.virtualSize : section.sizeOfRawData;
    section.pages = AlignUp(section.extent, PageSize);
  }

  // Only the first count_ are ever read, each written first.
  std::array<Section, Inline> inline_;
  std::vector<Section> more_;
  std::size_t count_ = 0;
  bool ascending_ = true;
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
  SectionTable sections;
};

// Fills pe from the headers at peOffset, or says why the file is no PE image the system reads.
Refusal ReadPeHeaders(FileBytes& file, std::uint64_t peOffset, const ReadLimits& limits, PeHeaders& pe) {
  const auto ntBytes = file.view(peOffset, PeSignatureSize + FileHeaderSize);
  if (ntBytes.empty()) return Refusal::NotAnImage;
  // Every field is taken before the next read, which may move the bytes viewed.
  ByteReader nt(ntBytes);
  // The system looks at the signature's first two bytes, "PE", and reads the file as a PE image
  // whatever the other two are (the PE format has them zero).
  const std::uint32_t signature = nt.u32();
  pe.machine = nt.u16At(PeSignatureSize + FileHeader_Machine);
  const std::uint16_t numberOfSections = nt.u16At(PeSignatureSize + FileHeader_NumberOfSections);
  const std::uint16_t sizeOfOptionalHeader = nt.u16At(PeSignatureSize + FileHeader_SizeOfOptionalHeader);
  if ((signature & 0xFFFF) != (IMAGE_NT_SIGNATURE & 0xFFFF)) return Refusal::NotAnImage;
  pe.peOffset = peOffset;
  const std::uint64_t optionalOffset = peOffset + PeSignatureSize + FileHeaderSize;
  if (limits.imageSizeFrom < limits.imageSizeTo && signature == IMAGE_NT_SIGNATURE) {
    // Where the field would be, whatever the header's own size says.
    if (const auto sizeBytes = file.view(optionalOffset + OptionalHeader_SizeOfImage, 4); !sizeBytes.empty()) {
      const std::uint32_t size = ByteReader(sizeBytes).u32();
      if (size >= limits.imageSizeFrom && size < limits.imageSizeTo) return Refusal::ImageTooLarge;
    }
  }
  if (numberOfSections > MaxSections) return Refusal::TooManySections;

  // The system takes the whole optional header, of which the fields read here are the first.
  if (!file.reach(optionalOffset, sizeOfOptionalHeader)) return Refusal::NotAnImage;
  // An optional header of no bytes has no magic either.
  const auto optional = file.view(optionalOffset, std::min<std::size_t>(sizeOfOptionalHeader, OptionalHeaderRead));
  if (optional.empty()) return Refusal::NotAnImage;
  ByteReader oh(optional, OptionalHeader_Magic);
  const std::uint16_t magic = oh.u16();
  if (!oh.ok() || (magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC && magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)) {
    return Refusal::NotAnImage;
  }
  pe.plus = magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
  pe.sectionAlignment = oh.u32At(OptionalHeader_SectionAlignment);
  pe.sizeOfImage = oh.u32At(OptionalHeader_SizeOfImage);
  pe.sizeOfHeaders = oh.u32At(OptionalHeader_SizeOfHeaders);
  pe.numberOfRvaAndSizes =
      oh.u32At(pe.plus ? OptionalHeader64_NumberOfRvaAndSizes : OptionalHeader32_NumberOfRvaAndSizes);
  // The resource directory entry must lie inside the optional header.
  const std::size_t resourceEntry = (pe.plus ? OptionalHeader64_DataDirectory : OptionalHeader32_DataDirectory) +
                                    IMAGE_DIRECTORY_ENTRY_RESOURCE * DataDirectorySize;
  pe.resourceRva = oh.u32At(resourceEntry + DataDirectory_VirtualAddress);
  pe.resourceSize = oh.u32At(resourceEntry + DataDirectory_Size);
  if (!oh.ok()) return Refusal::NoResources;

  const std::uint64_t sectionTable = optionalOffset + sizeOfOptionalHeader;
  pe.sectionTable = sectionTable;
  pe.headersEnd =
      std::max<std::uint64_t>(pe.sizeOfHeaders, sectionTable + std::uint64_t{numberOfSections} * SectionHeaderSize);
  if (!pe.sections.Read(file, sectionTable, numberOfSections)) return Refusal::NotAnImage;
  return Refusal::None;
}

// ---- how the system sees the image ----------------------------------------------------------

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
[[gnu::cold, gnu::noinline]] Access OverTheHeaders(FileBytes& file, const PeHeaders& pe, const Section& s) {
  // Headers that reach past the first page are not looked into.
  if (pe.sectionTable > PageSize) return Access::NotTheFiles;
  const auto headersSize = static_cast<std::size_t>(pe.sectionTable);
  const std::uint64_t rawStart = AlignDown(s.pointerToRawData, SectorSize);
  const std::uint64_t rawLength = AlignUp(s.sizeOfRawData + (s.pointerToRawData - rawStart), SectorSize);
  std::array<std::uint8_t, PageSize> pageBytes{};
  const auto page = std::span(pageBytes).first(headersSize);
  const std::uint64_t held = rawStart < file.size() ? std::min({rawLength, pe.sectionTable, file.size() - rawStart})
                                                    : 0;
  if (held > 0 && !file.read(rawStart, page.first(static_cast<std::size_t>(held)))) return Access::None;
  ByteReader count(page);
  if (count.u16At(static_cast<std::size_t>(pe.peOffset) + PeSignatureSize + FileHeader_NumberOfSections) >
      pe.sections.all().size()) {
    return Access::NotTheFiles;
  }
  std::array<std::uint8_t, PageSize> headerBytes{};
  const auto headers = std::span(headerBytes).first(headersSize);
  if (file.read(0, headers) && std::equal(headers.begin(), headers.end(), page.begin())) return Access::Mapped;
  ByteReader magic(page);
  return magic.u16() == IMAGE_DOS_SIGNATURE && magic.ok() ? Access::NotTheFiles : Access::None;
}

// The loader maps a file whose machine is of the image's own kind, whose sections are page
// aligned, fit in SizeOfImage and have their raw data (from its start rounded down to a sector,
// as long as the section is in memory) inside the file rounded up to a sector. When it refuses
// one, the system reads the file itself.
Access ChooseAccess(FileBytes& file, const PeHeaders& pe) {
  if (pe.machine != (pe.plus ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386)) return Access::Read;
  if (pe.sectionAlignment % PageSize != 0) return Access::Read;
  const std::uint64_t imageEnd = AlignUp(pe.sizeOfImage, PageSize);
  if (imageEnd > MostReservable) return Access::Read;
  const std::uint64_t fileEnd = AlignUp(file.size(), SectorSize);
  const Section* overHeaders = nullptr;  // the last mapped over them
  for (const Section& s : pe.sections.all()) {
    if (s.virtualExtent() == 0) continue;  // nothing to map
    // Without raw data the loader writes nothing over the headers.
    if (s.virtualAddress == 0 && MapsRawData(s)) overHeaders = &s;
    if (s.virtualAddress % PageSize != 0) return Access::Read;
    const std::uint64_t memorySize = s.memorySize();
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

// A readable piece of the loader's image at [start, end): its file bytes from rawStart on, for
// rawLength bytes (zeros after them). A section's piece may run on past end into the sections
// that follow it (runsOn).
struct Region {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t rawStart = 0;
  std::uint64_t rawLength = 0;
  bool runsOn = false;
};

// The file as the system's reader sees it at relative virtual addresses: either mapped as the
// image loader maps it, or read by the system itself section by section.
class ImageView {
 public:
  ImageView(FileBytes& file, const PeHeaders& pe) : file_(file), pe_(pe) {
    const Access access = ChooseAccess(file, pe);
    mapped_ = access == Access::Mapped;
    if (access == Access::None) why_ = Refusal::NoResources;
    if (access == Access::NotTheFiles) why_ = Refusal::HeadersOverwritten;
    if (access != Access::Read) return;
    why_ = Refusal::NoResources;
    // Read by the system itself: the resource tree must lie in one section whose raw data the
    // file holds whole and that is small enough to be read into memory.
    for (const Section& s : pe.sections.all()) {
      if (!s.holdsRaw(pe.resourceRva)) continue;
      if (std::uint64_t{s.pointerToRawData} + s.sizeOfRawData <= file.size() &&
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

  // The count bytes at rva of the resource tree (at most MostTreeRead), zeros where the
  // system's memory holds zeros, valid until the file is next read; empty when any of them
  // cannot be read.
  [[nodiscard]] std::span<const std::uint8_t> readTree(std::uint64_t rva, std::size_t count) const {
    if (mapped_) {
      // Most of the tree's reads lie in the file's bytes of the section last read in.
      if (rva >= backedStart_ && rva < backedEnd_ && count <= backedEnd_ - rva) {
        return file_.view(backedFileOffset_ + (rva - backedStart_), count);
      }
      const auto span = mappedSpan(rva, count);
      if (!span) return {};
      const auto backed = static_cast<std::size_t>(span->backed);
      if (backed == count) return file_.view(span->fileOffset, count);
      // Partly past the file's bytes: the rest is the mapping's zeros.
      const std::span<std::uint8_t> out = std::span(partial_).first(count);
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(backed), out.end(), std::uint8_t{0});
      if (backed != 0 && !file_.read(span->fileOffset, out.first(backed))) return {};
      return out;
    }
    // Read by the system itself: the tree is in the section's raw data as read from the file;
    // past it, the system's search reads whatever its memory holds there.
    const Section& s = *treeSection_;
    if (rva < s.virtualAddress || rva - s.virtualAddress > s.sizeOfRawData ||
        count > s.sizeOfRawData - (rva - s.virtualAddress)) {
      return {};
    }
    return file_.view(s.pointerToRawData + (rva - s.virtualAddress), count);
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
    for (const Section& s : pe_.sections.all()) {
      if (!s.holdsRaw(rva)) continue;
      const std::uint64_t offset = s.pointerToRawData + (rva - s.virtualAddress);
      if (offset >= file_.size()) return std::nullopt;
      const std::uint64_t rawEnd =
          std::min<std::uint64_t>(std::uint64_t{s.pointerToRawData} + s.sizeOfRawData, file_.size());
      return Span{offset, std::min(size, file_.size() - offset), rawEnd > offset ? rawEnd - offset : 0};
    }
    return std::nullopt;
  }

 private:
  // The loader's image: the headers (with the section table), rounded up to a sector, at 0;
  // each section at its RVA, from its raw data rounded down to a sector and taken rounded up to
  // one, then zeros to its page-aligned size in memory, a later section over an earlier one. The
  // rounding down is the Windows loader's as well as Wine's: a section's data starts at
  // PointerToRawData rounded down to 512 bytes, whatever FileAlignment says. A section that is
  // neither readable, writable nor executable cannot be read; nothing is mapped between the
  // pieces.
  [[nodiscard]] std::optional<Region> regionAt(std::uint64_t rva) const {
    // The section last read in, where no later one in the table lies over any of it.
    if (lastHolder_ != nullptr && lastHolderOnTop_ && rva >= lastHolder_->virtualAddress &&
        rva < lastHolder_->virtualAddress + lastHolder_->memorySize()) {
      return lastRegion_;
    }
    // The last section in the table that holds rva, which the resource section mostly is.
    const Section* holder = nullptr;
    const auto sections = pe_.sections.all();
    for (auto s = sections.rbegin(); s != sections.rend(); ++s) {
      if (s->virtualExtent() != 0 && rva >= s->virtualAddress && rva < s->virtualAddress + s->memorySize()) {
        holder = &*s;
        break;
      }
    }
    if (holder == nullptr) {
      // The headers, up to the first section.
      Region headers{0, AlignUp(std::max<std::uint64_t>(pe_.headersEnd, 1), PageSize), 0,
                     AlignUp(pe_.headersEnd, SectorSize)};
      for (const Section& s : pe_.sections.all()) {
        if (s.virtualExtent() != 0) headers.end = std::min<std::uint64_t>(headers.end, s.virtualAddress);
      }
      return headers;
    }
    if (!holder->readable()) return std::nullopt;
    if (holder == lastHolder_) return lastRegion_;
    // No raw data to map is all zeros; at RVA 0 the loader leaves the headers there.
    const bool raw = MapsRawData(*holder);
    const std::uint64_t rawLength =
        raw ? std::min(AlignUp(holder->sizeOfRawData, SectorSize), holder->memorySize())
            : (holder->virtualAddress == 0 ? std::min(AlignUp(pe_.headersEnd, SectorSize), holder->memorySize()) : 0);
    const Region region{holder->virtualAddress, holder->virtualAddress + holder->memorySize(),
                        raw ? AlignDown(holder->pointerToRawData, SectorSize) : 0, rawLength, true};
    lastHolder_ = holder;
    lastRegion_ = region;
    lastHolderOnTop_ =
        pe_.sections.ascending() ||
        std::none_of(sections.begin() + (holder - sections.data()) + 1, sections.end(), [holder](const Section& s) {
          return s.virtualExtent() != 0 && s.virtualAddress < holder->virtualAddress + holder->memorySize() &&
                 holder->virtualAddress < s.virtualAddress + s.memorySize();
        });
    if (lastHolderOnTop_) {
      // Where the region is the file's bytes: as far as its raw data, its end and the file go.
      const std::uint64_t inFile = region.rawStart < file_.size() ? file_.size() - region.rawStart : 0;
      backedStart_ = region.start;
      backedEnd_ = region.start + std::min({region.rawLength, inFile, region.end - region.start});
      backedFileOffset_ = region.rawStart;
    }
    return region;
  }

  // The image is mapped in one piece: a range may run on from a section into the sections that
  // follow without a gap, as far as each is readable (the file's bytes are only the holder's).
  // Looked for only when a range reaches past its section, which the tree's reads seldom do.
  [[nodiscard, gnu::cold]] std::uint64_t runOnEnd(std::uint64_t end) const {
    for (bool extended = true; extended;) {
      extended = false;
      for (const Section& s : pe_.sections.all()) {
        if (s.virtualExtent() == 0 || s.virtualAddress != end || !s.readable()) continue;
        end = s.virtualAddress + s.memorySize();
        extended = true;
      }
    }
    return end;
  }

  [[nodiscard]] std::optional<Span> mappedSpan(std::uint64_t rva, std::uint64_t count) const {
    auto region = regionAt(rva);
    if (!region || rva < region->start || rva >= region->end) return std::nullopt;
    if (count > region->end - rva && region->runsOn) region->end = runOnEnd(region->end);
    if (count > region->end - rva) return std::nullopt;
    const std::uint64_t delta = rva - region->start;
    const std::uint64_t fileOffset = region->rawStart + delta;
    std::uint64_t backed = 0;
    if (delta < region->rawLength && fileOffset < file_.size()) {
      backed = std::min({count, region->rawLength - delta, file_.size() - fileOffset});
    }
    return Span{fileOffset, backed};
  }

  FileBytes& file_;
  const PeHeaders& pe_;
  // A tree read that is only partly the file's.
  mutable std::array<std::uint8_t, MostTreeRead> partial_;
  bool mapped_ = false;
  Refusal why_ = Refusal::None;
  const Section* treeSection_ = nullptr;
  // The region of the section last read in: the tree's reads are nearly all in one section.
  mutable const Section* lastHolder_ = nullptr;
  mutable Region lastRegion_;
  mutable bool lastHolderOnTop_ = false;
  // Of that region, where it is on top, the RVAs the file's bytes back from backedFileOffset_ on.
  mutable std::uint64_t backedStart_ = 0;
  mutable std::uint64_t backedEnd_ = 0;
  mutable std::uint64_t backedFileOffset_ = 0;
};

// ---- the resource tree -----------------------------------------------------------------------

struct DirectoryEntry {
  std::uint32_t name = 0;
  std::uint32_t offsetToData = 0;

  [[nodiscard]] bool isDirectory() const { return (offsetToData & IMAGE_RESOURCE_DATA_IS_DIRECTORY) != 0; }
};

// One directory of the resource tree. Its entries are read as the searches probe them, so a
// count that reaches past the tree costs nothing until an entry there is asked for. An entry on
// the way that cannot be read ends the whole look-up (Refusal::OutsideImage), as the system's
// reader faults there.
class Directory {
 public:
  static Result<Directory> Read(const ImageView& view, std::uint64_t rva) {
    const auto header = view.readTree(rva, ResourceDirectorySize);
    if (header.empty()) return Refusal::OutsideImage;
    ByteReader h(header, ResourceDirectory_NumberOfNamedEntries);
    Directory dir(view, rva + ResourceDirectorySize);
    dir.named_ = h.u16();
    dir.ids_ = h.u16At(ResourceDirectory_NumberOfIdEntries);
    // In a file the system reads itself, its search may probe any entry the counts claim; those
    // past the section it read are its memory's, not the file's.
    if (!view.mapped() && dir.size() > 0 && !dir.entry(dir.size() - 1)) return Refusal::OutsideImage;
    return dir;
  }

  [[nodiscard]] std::size_t size() const { return named_ + ids_; }

  [[nodiscard]] Result<DirectoryEntry> entry(std::size_t index) const {
    const auto bytes = view_->readTree(entries_ + index * ResourceDirectoryEntrySize, ResourceDirectoryEntrySize);
    if (bytes.empty()) return Refusal::OutsideImage;
    ByteReader e(bytes, ResourceDirectoryEntry_Name);
    DirectoryEntry entry;
    entry.name = e.u32();
    entry.offsetToData = e.u32At(ResourceDirectoryEntry_OffsetToData);
    return entry;
  }

  // A binary search over the ID entries, which follow the named ones, probing them in the order
  // the system's does (the middle of an inclusive range, rounded down), so that an unsorted
  // list hides an entry from both alike. The ID compared is the entry's 16-bit Id, the lower
  // half of its Name (the Id member of IMAGE_RESOURCE_DIRECTORY_ENTRY in the Windows SDK's
  // winnt.h), as resource IDs are 16 bits; the upper half is not looked at. Not there:
  // Refusal::NoVersion.
  [[nodiscard]] Result<DirectoryEntry> findId(std::uint16_t id) const {
    std::int64_t low = 0;
    std::int64_t high = static_cast<std::int64_t>(ids_) - 1;
    while (low <= high) {
      const std::int64_t middle = (low + high) / 2;
      const auto candidate = entry(named_ + static_cast<std::size_t>(middle));
      if (!candidate) return candidate;
      const auto candidateId = static_cast<std::uint16_t>(candidate->name & 0xFFFF);
      if (candidateId == id) return candidate;
      if (candidateId < id) {
        low = middle + 1;
      } else {
        high = middle - 1;
      }
    }
    return Refusal::NoVersion;
  }

  // The sub-directory that the entry for id leads to.
  [[nodiscard]] Result<Directory> subDirectory(std::uint32_t treeRva, std::uint16_t id) const {
    const auto found = findId(id);
    if (!found) return found.why();
    if (!found->isDirectory()) return Refusal::NoVersion;
    return Read(*view_, std::uint64_t{treeRva} + (found->offsetToData & ~IMAGE_RESOURCE_DATA_IS_DIRECTORY));
  }

  // The first of languages that the directory has as a data entry (one that leads to a further
  // directory is passed over), else its first data entry, named or not.
  [[nodiscard]] Result<DirectoryEntry> language(std::span<const std::uint16_t> languages) const {
    for (const std::uint16_t language : languages) {
      const auto found = findId(language);
      if (found.why() == Refusal::OutsideImage) return found;
      if (found && !found->isDirectory()) return found;
    }
    for (std::size_t i = 0; i < size(); ++i) {
      const auto found = entry(i);
      if (!found || !found->isDirectory()) return found;
    }
    return Refusal::NoVersion;
  }

 private:
  Directory(const ImageView& view, std::uint64_t entries) : view_(&view), entries_(entries) {}

  const ImageView* view_;
  std::uint64_t entries_;
  std::size_t named_ = 0;
  std::size_t ids_ = 0;
};

}  // namespace

Result<Location> FindPeVersion(FileBytes& file, std::uint64_t peOffset, const LanguageOrder& languages,
                               const ReadLimits& limits) {
  PeHeaders pe;
  if (const Refusal why = ReadPeHeaders(file, peOffset, limits, pe); why != Refusal::None) return why;
  if (pe.resourceRva == 0 || pe.resourceSize == 0) return Refusal::NoResources;
  const ImageView view(file, pe);
  if (!view.usable()) return view.why();
  // The loader looks the directory up only when the optional header counts it and it holds a
  // directory header at least; the system's own reading of the file takes it wherever the
  // header has room for it, of any size.
  if (view.mapped() &&
      (pe.numberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_RESOURCE || pe.resourceSize < ResourceDirectorySize)) {
    return Refusal::NoResources;
  }

  // Exactly three levels, type -> name -> language, so a tree that points back at itself ends
  // here like any other malformed one.
  const std::uint32_t treeRva = pe.resourceRva;
  const auto types = Directory::Read(view, treeRva);
  // Outside the mapping, the system reads whatever memory the RVA leads to (in a 32-bit process
  // one near the top of the range wraps round to below the image); in the file, nothing.
  if (!types) return !view.mapped() ? Refusal::NoResources : types.why();
  const auto names = types->subDirectory(treeRva, RT_VERSION);
  if (!names) return names.why();
  const auto languageDir = names->subDirectory(treeRva, VS_VERSION_INFO);
  if (!languageDir) return languageDir.why();
  const auto language = languageDir->language(view.mapped() ? std::span<const std::uint16_t>(languages.mapped)
                                                            : std::span<const std::uint16_t>(languages.read));
  if (!language) return language.why();

  const auto dataEntry = view.readTree(std::uint64_t{treeRva} + language->offsetToData, ResourceDataEntrySize);
  if (dataEntry.empty()) return Refusal::OutsideImage;
  ByteReader d(dataEntry, ResourceDataEntry_OffsetToData);
  const std::uint32_t dataRva = d.u32();
  const std::uint32_t dataSize = d.u32At(ResourceDataEntry_Size);
  if (dataSize == 0) return Refusal::EmptyData;
  const auto data = view.data(dataRva, dataSize);
  if (!data) return Refusal::OutsideImage;
  if (data->backed == 0) return Refusal::VersionOutsideData;
  const auto size = static_cast<std::uint32_t>(std::min<std::uint64_t>(data->backed, MaxVersionResourceSize));
  const auto root = ReadCopiedRootValue(file, data->fileOffset, size, true);
  if (!root) return root.why();
  // Reading the file itself, the system wants the record's worth of the root value among the
  // bytes it read of the section (past the data's size, and past a longer declared value, it was
  // measured to answer).
  const std::uint64_t record = std::min<std::uint64_t>(root->declaredLength, FixedFileInfoSize);
  if (!view.mapped() && (root->offset > data->sectionRead || record > data->sectionRead - root->offset)) {
    return Refusal::VersionOutsideData;
  }
  if (!RecordInsideBuffer(*root, SizeCallAnswer(dataSize))) return Refusal::VersionOutsideData;
  return Location{data->fileOffset, size};
}

}  // namespace Image
