#include "platform/image/VersionResource.h"

#include <algorithm>
#include <bit>
#include <string_view>

#include "platform/image/ByteReader.h"
#include "platform/image/Formats.h"

namespace Image {
namespace {

using namespace Format;

// Bytes read from the file. The headers and directories of an ordinary image are small pieces,
// which stay in the object itself; only a larger one (a long section table) takes the heap.
class Bytes {
 public:
  explicit Bytes(std::size_t size) : size_(size) {
    if (size > InlineSize) heap_.resize(size);
  }

  std::uint8_t* data() { return size_ > InlineSize ? heap_.data() : inline_; }
  const std::uint8_t* data() const { return size_ > InlineSize ? heap_.data() : inline_; }
  std::size_t size() const { return size_; }
  operator std::span<const std::uint8_t>() const { return {data(), size_}; }

 private:
  static constexpr std::size_t InlineSize = 256;
  std::size_t size_;
  std::uint8_t inline_[InlineSize];
  std::vector<std::uint8_t> heap_;
};

// count bytes of the file at offset, or nothing when the file does not hold them all. Callers
// cap count, so the allocation is bounded whatever the file claims.
std::optional<Bytes> ReadBytes(const FileSource& file, std::uint64_t offset, std::uint64_t count) {
  if (offset > file.size || count > file.size - offset) return std::nullopt;
  std::optional<Bytes> bytes(std::in_place, static_cast<std::size_t>(count));
  if (!file.read(offset, std::span(bytes->data(), bytes->size()))) return std::nullopt;
  return bytes;
}

std::optional<std::uint32_t> ReadU32(const FileSource& file, std::uint64_t offset) {
  const auto bytes = ReadBytes(file, offset, 4);
  if (!bytes) return std::nullopt;
  return ByteReader(*bytes).u32();
}

// alignment is a power of two (ReadPeHeaders takes nothing else), so a mask does what a
// division would; MapRva runs this for every section on every read.
std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

// ---- PE ------------------------------------------------------------------------------------

struct Section {
  std::uint32_t virtualAddress = 0;
  std::uint32_t virtualSize = 0;
  std::uint32_t sizeOfRawData = 0;
  std::uint32_t pointerToRawData = 0;
};

struct PeImage {
  std::uint64_t fileSize = 0;
  std::uint32_t fileAlignment = 1;
  std::uint32_t sizeOfHeaders = 0;
  std::uint32_t resourceRva = 0;
  std::uint32_t resourceSize = 0;
  std::vector<Section> sections;
};

// Part of the file that backs an RVA range: where it starts and how many of the requested
// bytes the file holds there.
struct Backing {
  std::uint64_t offset = 0;
  std::uint64_t available = 0;
};

// The file offset of rva and how many bytes from there on belong to the same section and are
// in the file. Sections are found by address, not by name. The loader maps a section's raw data
// rounded up to the file alignment, so that much is taken, as far as the file reaches.
std::optional<Backing> MapRva(const PeImage& pe, std::uint32_t rva) {
  for (const Section& s : pe.sections) {
    const std::uint64_t rawExtent = AlignUp(s.sizeOfRawData, pe.fileAlignment);
    const std::uint64_t virtualExtent = std::max<std::uint64_t>(s.virtualSize, s.sizeOfRawData);
    const std::uint64_t extent = std::min(rawExtent, virtualExtent);
    if (rva < s.virtualAddress || rva - s.virtualAddress >= virtualExtent) continue;
    const std::uint64_t delta = rva - s.virtualAddress;
    if (delta >= extent) return std::nullopt;  // in the section, but not backed by the file
    const std::uint64_t offset = std::uint64_t{s.pointerToRawData} + delta;
    if (offset >= pe.fileSize) return std::nullopt;
    return Backing{offset, std::min(extent - delta, pe.fileSize - offset)};
  }
  // Outside every section, the headers map one to one.
  if (rva < pe.sizeOfHeaders && rva < pe.fileSize) {
    return Backing{rva, std::min<std::uint64_t>(pe.sizeOfHeaders, pe.fileSize) - rva};
  }
  return std::nullopt;
}

std::optional<Bytes> ReadRva(const FileSource& file, const PeImage& pe, std::uint64_t rva,
                             std::uint64_t count) {
  if (rva > UINT32_MAX) return std::nullopt;
  const auto backing = MapRva(pe, static_cast<std::uint32_t>(rva));
  if (!backing || count > backing->available) return std::nullopt;
  return ReadBytes(file, backing->offset, count);
}

struct DirectoryEntry {
  std::uint32_t name = 0;
  std::uint32_t offsetToData = 0;
};

struct Directory {
  std::size_t namedCount = 0;
  std::vector<DirectoryEntry> entries;  // named entries first, then ID entries
};

std::optional<Directory> ReadDirectory(const FileSource& file, const PeImage& pe,
                                       std::uint32_t treeRva, std::uint32_t offsetInTree) {
  const std::uint64_t rva = std::uint64_t{treeRva} + offsetInTree;
  const auto header = ReadRva(file, pe, rva, ResourceDirectorySize);
  if (!header) return std::nullopt;
  ByteReader h(*header, ResourceDirectory_NumberOfNamedEntries);
  const std::uint32_t named = h.u16();
  const std::uint32_t ids = h.u16();
  if (named + ids > MaxDirectoryEntries) return std::nullopt;

  const auto body = ReadRva(file, pe, rva + ResourceDirectorySize,
                            std::uint64_t{named + ids} * ResourceDirectoryEntrySize);
  if (!body) return std::nullopt;
  Directory dir;
  dir.namedCount = named;
  dir.entries.reserve(named + ids);
  ByteReader r(*body);
  for (std::uint32_t i = 0; i < named + ids; ++i) {
    const std::uint32_t name = r.u32();
    const std::uint32_t offsetToData = r.u32();
    dir.entries.push_back({name, offsetToData});
  }
  return dir;
}

// Binary search over the ID entries, as the system looks them up: they are meant to be sorted,
// and an unsorted list can hide an entry from it just as from the system.
const DirectoryEntry* FindId(const Directory& dir, std::uint16_t id) {
  std::size_t low = dir.namedCount;
  std::size_t high = dir.entries.size();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    const std::uint32_t name = dir.entries[mid].name;
    if (name == id) return &dir.entries[mid];
    if (name < id) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return nullptr;
}

const DirectoryEntry* FindLanguage(const Directory& dir,
                                   std::span<const LanguagePreference> preferences) {
  for (const LanguagePreference& preference : preferences) {
    if (!preference.primaryOnly) {
      if (const DirectoryEntry* entry = FindId(dir, preference.id)) return entry;
      continue;
    }
    const auto primary = static_cast<std::uint32_t>(preference.id & PrimaryLanguageMask);
    for (std::size_t i = dir.namedCount; i < dir.entries.size(); ++i) {
      const std::uint32_t name = dir.entries[i].name;
      if ((name & IMAGE_RESOURCE_NAME_IS_STRING) == 0 && (name & PrimaryLanguageMask) == primary) {
        return &dir.entries[i];
      }
    }
  }
  return dir.entries.empty() ? nullptr : &dir.entries.front();
}

// The sub-directory an entry leads to, as an offset in the tree; nothing for a data entry.
std::optional<std::uint32_t> SubDirectory(const DirectoryEntry* entry) {
  if (entry == nullptr || (entry->offsetToData & IMAGE_RESOURCE_DATA_IS_DIRECTORY) == 0) {
    return std::nullopt;
  }
  return entry->offsetToData & ~IMAGE_RESOURCE_DATA_IS_DIRECTORY;
}

std::optional<PeImage> ReadPeHeaders(const FileSource& file, std::uint64_t peOffset) {
  const auto signature = ReadU32(file, peOffset);
  if (!signature || *signature != IMAGE_NT_SIGNATURE) return std::nullopt;

  const std::uint64_t fileHeaderOffset = peOffset + PeSignatureSize;
  const auto fileHeader = ReadBytes(file, fileHeaderOffset, FileHeaderSize);
  if (!fileHeader) return std::nullopt;
  ByteReader fh(*fileHeader, FileHeader_NumberOfSections);
  const std::uint16_t numberOfSections = fh.u16();
  fh.seek(FileHeader_SizeOfOptionalHeader);
  const std::uint16_t sizeOfOptionalHeader = fh.u16();
  if (numberOfSections > MaxSections) return std::nullopt;

  const std::uint64_t optionalOffset = fileHeaderOffset + FileHeaderSize;
  const auto optional = ReadBytes(file, optionalOffset, sizeOfOptionalHeader);
  if (!optional) return std::nullopt;
  ByteReader oh(*optional);
  const std::uint16_t magic = oh.u16();
  std::size_t countOffset = 0;
  std::size_t directoryOffset = 0;
  if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
    countOffset = OptionalHeader32_NumberOfRvaAndSizes;
    directoryOffset = OptionalHeader32_DataDirectory;
  } else if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
    countOffset = OptionalHeader64_NumberOfRvaAndSizes;
    directoryOffset = OptionalHeader64_DataDirectory;
  } else {
    return std::nullopt;
  }

  PeImage pe;
  pe.fileSize = file.size;
  oh.seek(OptionalHeader_FileAlignment);
  const std::uint32_t fileAlignment = oh.u32();
  // Only a power of two is a usable alignment; anything else is taken as no rounding.
  if (std::has_single_bit(fileAlignment) && fileAlignment <= 0x10000) pe.fileAlignment = fileAlignment;
  oh.seek(OptionalHeader_SizeOfHeaders);
  pe.sizeOfHeaders = oh.u32();
  if (!oh.ok()) return std::nullopt;

  const std::uint64_t sectionTable = optionalOffset + sizeOfOptionalHeader;
  const auto table = ReadBytes(file, sectionTable, std::uint64_t{numberOfSections} * SectionHeaderSize);
  if (!table) return std::nullopt;
  pe.sections.reserve(numberOfSections);
  for (std::uint16_t i = 0; i < numberOfSections; ++i) {
    const std::size_t base = i * SectionHeaderSize;
    ByteReader s(*table, base + Section_VirtualSize);
    Section section;
    section.virtualSize = s.u32();
    section.virtualAddress = s.u32();
    section.sizeOfRawData = s.u32();
    section.pointerToRawData = s.u32();
    pe.sections.push_back(section);
  }

  // The resource directory entry must lie inside the optional header and be counted by it.
  oh.seek(countOffset);
  const std::uint32_t numberOfRvaAndSizes = oh.u32();
  oh.seek(directoryOffset + IMAGE_DIRECTORY_ENTRY_RESOURCE * DataDirectorySize);
  pe.resourceRva = oh.u32();
  pe.resourceSize = oh.u32();
  if (!oh.ok() || numberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_RESOURCE) return std::nullopt;
  return pe;
}

// Bytes of the resource tree, by their offset from its root.
struct TreeSpan {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// The version resource's language directory, walked down from the tree's root: RT_VERSION,
// then ID 1. Exactly three levels, type -> name -> language, so a tree that points back at itself
// ends here like any other malformed one. Where each directory lies goes to directories, when
// given.
std::optional<Directory> FindLanguageDirectory(const FileSource& file, const PeImage& pe,
                                               std::vector<TreeSpan>* directories = nullptr) {
  const std::uint32_t treeRva = pe.resourceRva;
  if (treeRva == 0 || pe.resourceSize == 0) return std::nullopt;
  const auto read = [&](std::uint32_t offsetInTree) {
    auto dir = ReadDirectory(file, pe, treeRva, offsetInTree);
    if (dir && directories != nullptr) {
      directories->push_back({offsetInTree, ResourceDirectorySize + std::uint64_t{dir->entries.size()} *
                                                                         ResourceDirectoryEntrySize});
    }
    return dir;
  };
  const auto types = read(0);
  if (!types) return std::nullopt;
  const auto namesAt = SubDirectory(FindId(*types, RT_VERSION));
  if (!namesAt) return std::nullopt;
  const auto names = read(*namesAt);
  if (!names) return std::nullopt;
  const auto languagesAt = SubDirectory(FindId(*names, VS_VERSION_INFO));
  if (!languagesAt) return std::nullopt;
  return read(*languagesAt);
}

struct DataEntry {
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
};

// The data entry that a language entry leads to, as the file declares it; nothing for a directory.
std::optional<DataEntry> ReadDataEntry(const FileSource& file, const PeImage& pe,
                                       const DirectoryEntry& language) {
  if ((language.offsetToData & IMAGE_RESOURCE_DATA_IS_DIRECTORY) != 0) return std::nullopt;
  const auto bytes =
      ReadRva(file, pe, std::uint64_t{pe.resourceRva} + language.offsetToData, ResourceDataEntrySize);
  if (!bytes) return std::nullopt;
  ByteReader d(*bytes);
  DataEntry entry;
  entry.rva = d.u32();
  entry.size = d.u32();
  return entry;
}

std::optional<Location> FindPeVersion(const FileSource& file, std::uint64_t peOffset,
                                      std::span<const LanguagePreference> preferences) {
  const auto pe = ReadPeHeaders(file, peOffset);
  if (!pe) return std::nullopt;
  const auto languages = FindLanguageDirectory(file, *pe);
  if (!languages) return std::nullopt;
  const DirectoryEntry* language = FindLanguage(*languages, preferences);
  if (language == nullptr) return std::nullopt;

  const auto entry = ReadDataEntry(file, *pe, *language);
  if (!entry || entry->size == 0) return std::nullopt;
  const auto data = MapRva(*pe, entry->rva);
  if (!data) return std::nullopt;
  // The declared size is not trusted: only what the file holds there, and never more than a
  // version block can be.
  const std::uint64_t size = std::min({std::uint64_t{entry->size}, data->available,
                                       std::uint64_t{MaxVersionResourceSize}});
  return Location{data->offset, static_cast<std::uint32_t>(size)};
}

// Whether the size bytes at offset (as far as a version block reaches) hold a whole root value.
bool HoldsRootValue(const FileSource& file, std::uint64_t offset, std::uint64_t size) {
  const auto block = ReadBytes(file, offset, std::min<std::uint64_t>(size, MaxVersionResourceSize));
  return block && FindRootValue(*block).has_value();
}

// A reader that trusts the tree finds each directory and data entry at the root's address plus
// its offset, as one run of memory, and the data at its RVA through the section table. So every
// directory and data entry must lie in the part of the file that backs the root, where that
// reading and ours (RVA by RVA) meet the same bytes, and every language's data must lie whole
// where its RVA maps, as long as its entry declares.
bool IsPeSafeToTrust(const FileSource& file, std::uint64_t peOffset) {
  const auto pe = ReadPeHeaders(file, peOffset);
  if (!pe) return false;
  std::vector<TreeSpan> structures;
  const auto languages = FindLanguageDirectory(file, *pe, &structures);
  if (!languages || languages->entries.empty()) return false;
  for (const DirectoryEntry& language : languages->entries) {
    const auto entry = ReadDataEntry(file, *pe, language);
    if (!entry || entry->size == 0) return false;
    structures.push_back({language.offsetToData, ResourceDataEntrySize});
    const auto data = MapRva(*pe, entry->rva);
    if (!data || entry->size > data->available) return false;
    if (!HoldsRootValue(file, data->offset, entry->size)) return false;
  }
  const auto root = MapRva(*pe, pe->resourceRva);
  return root && std::all_of(structures.begin(), structures.end(), [&](const TreeSpan& span) {
           if (span.offset > root->available || span.size > root->available - span.offset) return false;
           const std::uint64_t rva = pe->resourceRva + span.offset;
           const auto at = rva <= UINT32_MAX ? MapRva(*pe, static_cast<std::uint32_t>(rva)) : std::nullopt;
           return at && at->offset == root->offset + span.offset;
         });
}

// ---- NE ------------------------------------------------------------------------------------

// The NE version resource, and how far into the file the walk of the resource table went to find
// it: the end of its name entry.
struct NeVersion {
  Location location;
  std::uint64_t walkEnd = 0;
  std::uint64_t tableEnd = 0;  // where the resident-name table starts
};

std::optional<NeVersion> WalkNeTable(const FileSource& file, std::uint64_t neOffset) {
  const auto header = ReadBytes(file, neOffset, NeHeader_ResidentNameTable + 2);
  if (!header) return std::nullopt;
  ByteReader h(*header, NeHeader_ResourceTable);
  const std::uint16_t resourceTable = h.u16();
  const std::uint16_t residentNames = h.u16();
  // The resident-name table follows the resource table; where they start together there is none.
  if (resourceTable == residentNames) return std::nullopt;

  std::uint64_t at = neOffset + resourceTable;
  const auto shiftBytes = ReadBytes(file, at, 2);
  if (!shiftBytes) return std::nullopt;
  const std::uint16_t shift = ByteReader(*shiftBytes).u16();
  if (shift > MaxNeAlignmentShift) return std::nullopt;
  at += 2;

  // The table's length is not stored: walk type blocks until the terminating type 0, as far as
  // the file and a sane count of types allow.
  for (std::uint32_t type = 0; type < MaxNeTypes; ++type) {
    const auto typeInfo = ReadBytes(file, at, 2);
    if (!typeInfo) return std::nullopt;
    const std::uint16_t typeId = ByteReader(*typeInfo).u16();
    if (typeId == 0) return std::nullopt;
    const auto rest = ReadBytes(file, at + 2, NeTypeInfoSize - 2);
    if (!rest) return std::nullopt;
    const std::uint16_t count = ByteReader(*rest).u16();
    at += NeTypeInfoSize;
    const std::uint64_t namesSize = std::uint64_t{count} * NeNameInfoSize;
    if (typeId != NE_RT_VERSION) {
      at += namesSize;
      continue;
    }
    if (count > MaxDirectoryEntries) return std::nullopt;
    const auto names = ReadBytes(file, at, namesSize);
    if (!names) return std::nullopt;
    for (std::uint16_t i = 0; i < count; ++i) {
      ByteReader n(*names, i * NeNameInfoSize);
      const std::uint64_t offset = std::uint64_t{n.u16()} << shift;
      const std::uint64_t length = std::uint64_t{n.u16()} << shift;
      n.skip(2);  // flags
      const std::uint16_t id = n.u16();
      if (id != NE_VS_VERSION_INFO) continue;
      // The length counts whole alignment units, so the last resource may run past the file's end.
      if (length == 0 || offset >= file.size) return std::nullopt;
      const std::uint64_t size =
          std::min({length, file.size - offset, std::uint64_t{MaxVersionResourceSize}});
      return NeVersion{Location{offset, static_cast<std::uint32_t>(size)},
                       at + std::uint64_t{i + 1u} * NeNameInfoSize, neOffset + residentNames};
    }
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<Location> FindNeVersion(const FileSource& file, std::uint64_t neOffset) {
  const auto version = WalkNeTable(file, neOffset);
  if (!version) return std::nullopt;
  return version->location;
}

// A reader that trusts the table takes it to end where the resident-name table starts, and walks
// it as far as the counts lead: the walk to the version resource must end inside it.
bool IsNeSafeToTrust(const FileSource& file, std::uint64_t neOffset) {
  const auto version = WalkNeTable(file, neOffset);
  return version && version->walkEnd <= version->tableEnd &&
         HoldsRootValue(file, version->location.offset, version->location.size);
}

// Where the DOS header's e_lfanew leads, and whether an NE header starts there (else it may be PE).
struct NewHeader {
  std::uint64_t offset = 0;
  bool isNe = false;
};

std::optional<NewHeader> ReadNewHeader(const FileSource& file) {
  const auto dos = ReadBytes(file, 0, DosHeaderSize);
  if (!dos) return std::nullopt;
  ByteReader d(*dos);
  if (d.u16() != IMAGE_DOS_SIGNATURE) return std::nullopt;
  d.seek(DosHeader_e_lfanew);
  const std::uint32_t newHeader = d.u32();

  const auto signature = ReadBytes(file, newHeader, 2);
  if (!signature) return std::nullopt;
  return NewHeader{newHeader, ByteReader(*signature).u16() == IMAGE_OS2_SIGNATURE};
}

}  // namespace

std::optional<Location> FindVersionResource(const FileSource& file,
                                            std::span<const LanguagePreference> preferences) {
  const auto header = ReadNewHeader(file);
  if (!header) return std::nullopt;
  if (header->isNe) return FindNeVersion(file, header->offset);
  return FindPeVersion(file, header->offset, preferences);
}

bool IsSafeToTrust(const FileSource& file) {
  const auto header = ReadNewHeader(file);
  if (!header) return false;
  return header->isNe ? IsNeSafeToTrust(file, header->offset) : IsPeSafeToTrust(file, header->offset);
}

std::optional<RootValue> FindRootValue(std::span<const std::uint8_t> block) {
  ByteReader header(block);
  const std::uint16_t wLength = header.u16();
  const std::uint16_t wValueLength = header.u16();
  if (!header.ok()) return std::nullopt;
  const std::span<const std::uint8_t> body = block.first(std::min<std::size_t>(wLength, block.size()));
  if (body.size() <= VersionBlock_FormByte) return std::nullopt;

  std::size_t keyEnd = 0;
  if (body[VersionBlock_FormByte] >= VersionBlock_FirstKeyCharacter) {
    // 16-bit form: an 8-bit key right after the two lengths.
    const auto terminator = std::find(body.begin() + VersionBlock_Key16, body.end(), 0);
    if (terminator == body.end()) return std::nullopt;
    keyEnd = static_cast<std::size_t>(terminator - body.begin()) + 1;
  } else {
    // 32-bit form: a UTF-16 key after wType.
    ByteReader key(body, VersionBlock_Key32);
    while (key.ok() && key.u16() != 0) {
    }
    if (!key.ok()) return std::nullopt;
    keyEnd = key.offset();
  }

  // The value is aligned to 4 bytes from the block's start, wherever the block itself lies.
  const std::size_t valueOffset =
      (keyEnd + VersionBlockAlignment - 1) / VersionBlockAlignment * VersionBlockAlignment;
  // A value that the block does not hold whole is refused rather than cut: a cut one would fill
  // the record only partly and so give a version that the file does not have.
  if (valueOffset > body.size() || wValueLength > body.size() - valueOffset) return std::nullopt;
  return RootValue{valueOffset, wValueLength};
}

std::uint16_t DeclaredLength(std::span<const std::uint8_t, 2> block) { return ByteReader(block).u16(); }

void LimitDeclaredLength(std::span<std::uint8_t> block) {
  if (block.size() < 2 || DeclaredLength(block.first<2>()) <= block.size()) return;
  block[0] = static_cast<std::uint8_t>(block.size() & 0xFF);
  block[1] = static_cast<std::uint8_t>(block.size() >> 8 & 0xFF);
}

bool IsVersionBlock(std::span<const std::uint8_t> block) {
  static constexpr std::string_view Key = "VS_VERSION_INFO";
  if (!FindRootValue(block)) return false;
  const std::size_t length = std::min<std::size_t>(ByteReader(block).u16(), block.size());
  ByteReader key(block.first(length));
  const bool is16 = block[VersionBlock_FormByte] >= VersionBlock_FirstKeyCharacter;
  key.seek(is16 ? VersionBlock_Key16 : VersionBlock_Key32);
  for (char c : Key) {
    if ((is16 ? key.u8() : key.u16()) != static_cast<unsigned char>(c)) return false;
  }
  return (is16 ? key.u8() : key.u16()) == 0 && key.ok();
}

}  // namespace Image
