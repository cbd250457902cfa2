/*
 * Lists the fields of a PE or NE image that lead to its version resource, each with its offset,
 * its width and values worth trying in it, along with the byte ranges of the structures walked.
 * MapFields runs one Walker over the image, which goes from the DOS header to the PE or the NE
 * branch. The PE branch must collect the sections before anything else, since they turn RVAs into
 * file offsets; it then follows the resource tree to the version block. The NE branch reaches the
 * same block code through its resource table. Reads past the end give 0 and fields that do not fit
 * are dropped, so a cut-off image still gives a map.
 */
#include "tests/differential/FieldMap.h"

#include <algorithm>
#include <optional>

#include "tests/support/FormatNumbers.h"

namespace Differential {
namespace {

using namespace TestSupport::Format;

// Good for one walk: the tables fill up as it goes and map() moves the result out. It keeps only a
// view of the image, whose bytes must outlive it.
class Walker {
 public:
  explicit Walker(std::span<const std::uint8_t> image) : image_(image) {}

  FieldMap map() {
    // Without the DOS signature nothing further is looked at and the map stays empty.
    if (u16(0) != MzSignature) return {};
    add("DOS e_magic", 0, 2, {MzSignature, 0x4D5A});
    const std::uint32_t lfanew = u32(0x3C);
    // The first three values put the new header at the very end of the file or 4 or 2 bytes before
    // it, so that no more than its signature fits.
    add("DOS e_lfanew", 0x3C, 4, {size(), size() - 4, size() - 2, lfanew + 2, lfanew + 4, 0x40});
    region(0, 0x40);
    // Anything that is not NE is walked as PE, even with a signature that is neither, so its
    // fields are still listed.
    if (u16(lfanew) == NeSignature) {
      walkNe(lfanew);
    } else {
      walkPe(lfanew);
    }
    return std::move(map_);
  }

 private:
  std::uint64_t size() const { return image_.size(); }
  // The base of all reading here: a byte past the end counts as 0. That is why the walks can
  // follow offsets from the file without testing them first. u16 and u32 build little-endian
  // numbers from it: the bytes 4D 5A give 0x5A4D.
  std::uint32_t u8(std::size_t at) const { return at < image_.size() ? image_[at] : 0; }
  std::uint32_t u16(std::size_t at) const { return u8(at) | u8(at + 1) << 8; }
  std::uint32_t u32(std::size_t at) const { return u16(at) | u16(at + 2) << 16; }

  // Keeps a field only when all its bytes are in the image: in 1024 bytes, a field of width 4 at
  // 1022 is dropped, one of width 2 is kept. The points are 64 bits wide whatever the width of the
  // field.
  void add(std::string name, std::size_t offset, int width, std::vector<std::uint64_t> points = {}) {
    if (offset + static_cast<std::size_t>(width) > image_.size()) return;
    map_.fields.push_back({std::move(name), offset, width, std::move(points)});
  }
  // Cuts the range at the end of the image and drops it when nothing is left.
  void region(std::size_t begin, std::size_t end) {
    end = std::min<std::size_t>(end, image_.size());
    if (begin < end) map_.regions.push_back({begin, end});
  }

  // ---- PE ------------------------------------------------------------------------------------

  struct Section {
    // In the order in which walkPe reads them from the section header, at 8, 12, 16 and 20; the
    // braces there rely on it.
    std::uint32_t virtualSize, virtualAddress, sizeOfRawData, pointerToRawData;
  };

  // Finds the first section that holds rva, going by the larger of its two sizes. With a section
  // at RVA 0x1000 and raw data at 0x400, RVA 0x1010 gives 0x410. The start is compared first, so
  // that the subtraction cannot wrap. The result may lie past the end of the file.
  std::optional<std::size_t> fileOffset(std::uint32_t rva) const {
    for (const Section& s : sections_) {
      const std::uint32_t extent = std::max(s.virtualSize, s.sizeOfRawData);
      if (rva >= s.virtualAddress && rva - s.virtualAddress < extent) {
        return std::size_t{s.pointerToRawData} + (rva - s.virtualAddress);
      }
    }
    return std::nullopt;
  }

  // Works out all positions from lfanew, lists the headers, then the sections, and goes into the
  // resource tree last.
  void walkPe(std::uint32_t lfanew) {
    const std::size_t fileHeader = lfanew + 4;
    const std::size_t optional = fileHeader + 20;
    const std::uint32_t sectionCount = u16(fileHeader + 2);
    const std::uint32_t optionalSize = u16(fileHeader + 16);
    const bool plus = u16(optional) == Pe32PlusMagic;
    // The 64-bit optional header is 16 bytes longer up to this point, which moves both the count
    // and the directories. Any magic other than that of PE32+ is read as the 32-bit layout.
    const std::size_t countAt = optional + (plus ? 108 : 92);
    const std::size_t directories = optional + (plus ? 112 : 96);
    // The resource directory is the third entry of 8 bytes: 112 bytes into a 32-bit optional
    // header, 128 into a 64-bit one.
    const std::size_t resourceEntry = directories + 2 * 8;
    const std::size_t sectionTable = optional + optionalSize;
    resourceRva_ = u32(resourceEntry);
    resourceSize_ = u32(resourceEntry + 4);
    sizeOfImage_ = u32(optional + 56);

    add("PE Signature", lfanew, 4, {0x4550, 0x00014550});
    add("COFF Machine", fileHeader, 2, {0x14C, 0x8664, 0x200});
    add("COFF NumberOfSections", fileHeader + 2, 2, {sectionCount + 2u, 96, 97});
    // The first three sizes end the header after, in the middle of and before the resource entry:
    // 120, 116 and 112 for the 32-bit form. As the section table starts where this size says, 40
    // more or less shifts it by exactly one section header.
    add("COFF SizeOfOptionalHeader", fileHeader + 16, 2,
        {resourceEntry + 8 - optional, resourceEntry + 4 - optional, resourceEntry - optional, optionalSize + 40u,
         optionalSize - 40u, 0xE0, 0xF0, 224 - 8});
    add("COFF Characteristics", fileHeader + 18, 2, {0x2000, 0x0002, 0});
    add("Optional Magic", optional, 2, {0x10B, 0x20B, 0x107});
    add("Optional SectionAlignment", optional + 32, 4, {0x200, 0x1000, 0x10000, 3});
    add("Optional FileAlignment", optional + 36, 4, {0x200, 0x1000, 0x10000, 0x20000, 3, 0x201, 0x100, 0x80});
    add("Optional SizeOfImage", optional + 56, 4, {resourceRva_, resourceRva_ + resourceSize_});
    add("Optional SizeOfHeaders", optional + 60, 4, {resourceRva_, 0x200, 0x1000});
    add("Optional NumberOfRvaAndSizes", countAt, 4, {2, 3, 16, 17});
    region(lfanew, sectionTable);

    // A pass of its own, because fileOffset and rvaPoints need all the sections, while the loop
    // that lists their fields needs only its own.
    for (std::uint32_t i = 0; i < sectionCount; ++i) {
      const std::size_t at = sectionTable + i * 40;
      sections_.push_back({u32(at + 8), u32(at + 12), u32(at + 16), u32(at + 20)});
    }
    region(sectionTable, sectionTable + sectionCount * 40);
    const auto treeAt = fileOffset(resourceRva_);

    add("DataDirectory[RESOURCE].VirtualAddress", resourceEntry, 4,
        rvaPoints(resourceRva_, {resourceRva_ + 8, resourceRva_ + 16, sizeOfImage_}));
    add("DataDirectory[RESOURCE].Size", resourceEntry + 4, 4, {16, 24, 0x7FFFFFFF});

    for (std::uint32_t i = 0; i < sectionCount; ++i) {
      const std::size_t at = sectionTable + i * 40;
      const Section& s = sections_[i];
      // The same test as in fileOffset, but made for each section: where sections overlap, several
      // can be marked as holding the tree, though fileOffset takes the first.
      const bool holdsTree = resourceRva_ >= s.virtualAddress &&
                             resourceRva_ - s.virtualAddress < std::max(s.virtualSize, s.sizeOfRawData);
      const std::string name = std::string("PE section(") + (holdsTree ? "resources" : "other") + ").";
      // Added in 64 bits, so that a large offset and size do not wrap.
      const std::uint64_t rawEnd = std::uint64_t{s.pointerToRawData} + s.sizeOfRawData;
      add(name + "Name[0]", at, 4, {0x7273722E});  // ".rsr"
      add(name + "Name[4]", at + 4, 4, {0x63});    // "c"
      add(name + "VirtualSize", at + 8, 4, {s.sizeOfRawData, s.sizeOfRawData / 2, 0x1000, s.virtualSize + 0x1000});
      // The second value starts the section one byte after the resource tree: with the tree at RVA
      // 0x3000 and the section at 0x3001, the tree's first byte is no longer inside.
      add(name + "VirtualAddress", at + 12, 4,
          {resourceRva_, resourceRva_ + 1, s.virtualAddress + 0x1000, s.virtualAddress - 0x1000, 0x1000, sizeOfImage_});
      // The second value makes the raw data end exactly where the file ends.
      add(name + "SizeOfRawData", at + 16, 4,
          {s.virtualSize, size() - s.pointerToRawData, s.sizeOfRawData + 0x200, s.sizeOfRawData - 0x200,
           s.sizeOfRawData / 2, 0x58, 0x1FF, 0x200});
      // Besides moves by fixed steps, these round the offset to blocks of 0x200: from 0x610, the
      // mask gives 0x600 and the OR gives 0x7FF. The second value shifts the data so that it ends
      // with the file.
      add(name + "PointerToRawData", at + 20, 4,
          {size(), size() - s.sizeOfRawData, s.pointerToRawData & ~0x1FFu, s.pointerToRawData + 0x200,
           s.pointerToRawData - 0x200, s.pointerToRawData + 0x100, s.pointerToRawData - 0x100,
           s.pointerToRawData + 0x10, s.pointerToRawData + 4, s.pointerToRawData | 0x1FF, rawEnd});
      add(name + "PointerToRelocations", at + 24, 4, {size()});
      add(name + "PointerToLinenumbers", at + 28, 4, {size()});
      add(name + "NumberOfRelocations", at + 32, 2);
      add(name + "NumberOfLinenumbers", at + 34, 2);
      add(name + "Characteristics", at + 36, 4, {0x40000040, 0x40000080, 0xC0000040, 0x02000000, 0x00000080});
    }

    // When no section holds the resource RVA, the map ends with the headers and sections.
    if (!treeAt) return;
    tree_ = *treeAt;
    walkDirectory(0, 0, "type");
  }

  // Adds to the given values the start of each section and its ends by virtual size, by raw size
  // and by raw size rounded up to 0x200, where 0x350 becomes 0x400. Steps of 0x1000 and 0x200
  // around rva itself follow.
  std::vector<std::uint64_t> rvaPoints(std::uint32_t rva, std::vector<std::uint64_t> more) const {
    std::vector<std::uint64_t> points = std::move(more);
    for (const Section& s : sections_) {
      points.insert(points.end(), {s.virtualAddress, std::uint64_t{s.virtualAddress} + s.virtualSize,
                                   std::uint64_t{s.virtualAddress} + s.sizeOfRawData,
                                   std::uint64_t{s.virtualAddress} + ((s.sizeOfRawData + 0x1FFu) & ~0x1FFu)});
    }
    points.insert(points.end(), {rva + 0x1000ull, rva - 0x1000ull, rva + 0x200ull, rva - 0x200ull});
    return points;
  }

  // One directory of the tree, at offsetInTree; level 0 is the types, 1 the names, 2 the
  // languages. Only the path to the version resource is followed.
  void walkDirectory(int level, std::uint32_t offsetInTree, const std::string& what) {
    // Offsets within the tree count from its root, not from the directory that holds them.
    const std::size_t at = tree_ + offsetInTree;
    const std::uint32_t named = u16(at + 12);
    const std::uint32_t ids = u16(at + 14);
    const std::string dir = "PE " + what + " directory.";
    add(dir + "Characteristics", at, 4);
    add(dir + "TimeDateStamp", at + 4, 4);
    add(dir + "MajorVersion", at + 8, 2);
    add(dir + "MinorVersion", at + 10, 2);
    // The first value declares all entries to be named ones: 1 named and 2 by ID give 3.
    add(dir + "NumberOfNamedEntries", at + 12, 2, {named + ids, ids});
    add(dir + "NumberOfIdEntries", at + 14, 2, {named + ids, 0x100, ids + 2u});
    region(at, at + 16 + (named + ids) * 8);
    // Noted before the entries are gone through, so that their offsets can be pointed back at this
    // directory or at one above it, which makes a loop.
    directories_.push_back(offsetInTree);

    for (std::uint32_t i = 0; i < named + ids; ++i) {
      const std::size_t entry = at + 16 + i * 8;
      const std::uint32_t name = u32(entry);
      const std::uint32_t offsetToData = u32(entry + 4);
      std::string which;
      bool follow = false;
      // Only the version type and the name with ID 1 are followed, but at the last level every
      // language is.
      if (level == 0) {
        follow = name == RtVersion;
        which = follow ? "RT_VERSION" : "other";
      } else if (level == 1) {
        follow = name == 1;
        which = follow ? "ID 1" : "other";
      } else {
        follow = true;
        // Named entries come before those with an ID, so "first" is the first ID entry: with 2
        // named ones it is entry 2, and entries 0 and 1 count as "later".
        which = i == named ? "first" : "later";
      }
      const std::string prefix = "PE " + what + " entry(" + which + ").";
      std::vector<std::uint64_t> names;
      // Apart from the neighbours 15 and 17, some of these keep 16 in the low half and set bits
      // above it, as 0x10010 does, to show whether all 32 bits are compared.
      if (level == 0) names = {15, 17, 0x10010, 0x80000010, 0xFFFF0010, 0x100000, 0x8010};
      if (level == 1) names = {0, 2, 0x10001, 0x80000001, 0xFFFF0001, 0x8001};
      if (level == 2) names = {0, 0x409, 0x407, 0x807, 0x424, 0x40C, 0x809, 0x10409, 0x80000409, name + 0x400ull};
      add(prefix + "Name", entry, 4, names);
      // The high bit tells a subdirectory from a data entry, so the last value turns one into the
      // other at the same offset. The values with 16 taken off the resource size leave just enough
      // room for one data entry or one directory header.
      std::vector<std::uint64_t> offsets = {HighBit,
                                            HighBit | resourceSize_,
                                            HighBit | (resourceSize_ - 16ull),
                                            resourceSize_,
                                            resourceSize_ - 16ull,
                                            offsetToData + 8ull,
                                            offsetToData - 8ull,
                                            offsetToData + 16ull,
                                            offsetToData ^ HighBit};
      for (std::uint32_t d : directories_) offsets.push_back(HighBit | d);
      add(prefix + "OffsetToData", entry + 4, 4, offsets);
      if (!follow) continue;
      // Goes on only when the high bit fits the level: directories above, a data entry at the
      // last. The level rises with each call, so a directory that points back at itself cannot
      // make the walk endless.
      if (level < 2 && (offsetToData & HighBit) != 0) {
        walkDirectory(level + 1, offsetToData & ~HighBit, level == 0 ? "name" : "language");
      } else if (level == 2 && (offsetToData & HighBit) == 0) {
        walkDataEntry(offsetToData, which);
      }
    }
  }

  void walkDataEntry(std::uint32_t offsetInTree, const std::string& which) {
    const std::size_t at = tree_ + offsetInTree;
    const std::uint32_t rva = u32(at);
    const std::uint32_t dataSize = u32(at + 4);
    region(at, at + 16);
    // Unlike the offsets within the tree, the one in a data entry is an RVA and has to go through
    // the sections.
    const auto blockAt = fileOffset(rva);
    std::optional<BlockShape> shape;
    // The block is walked before the entry's own fields are added, because its shape supplies
    // sizes to try for the entry.
    if (blockAt) shape = walkBlock(*blockAt, false, "PE block(" + which + ").", dataSize);
    const std::string prefix = "PE data entry(" + which + ").";
    std::vector<std::uint64_t> rvas =
        rvaPoints(rva, {rva + 1ull, rva - 1ull, rva + 2ull, rva + 4ull, rva - 4ull, rva + 0x10000ull, sizeOfImage_,
                        sizeOfImage_ - dataSize, resourceRva_, 0x40});
    std::vector<std::uint64_t> sizes = {
        4, 5, 6, 0x7FFFFFFF, 0x7FFFFFF0, 0x80000000, 0xFFFFFFF0, dataSize * 2ull, dataSize + 0x1000ull};
    if (shape) {
      // Sizes that end the data at the block's own borders. The last two end it after 16 and 12
      // bytes of the value: the first still covers both halves of the file version, the second
      // cuts off dwFileVersionLS.
      sizes.insert(sizes.end(), {shape->valueOffset, shape->valueOffset + shape->valueLength, shape->keyEnd,
                                 shape->wLength, shape->valueOffset + 16ull, shape->valueOffset + 12ull});
    }
    add(prefix + "OffsetToData", at, 4, rvas);
    add(prefix + "Size", at + 4, 4, sizes);
    add(prefix + "CodePage", at + 8, 4, {1252, 0x4B0});
    add(prefix + "Reserved", at + 12, 4);
  }

  // ---- The version block ---------------------------------------------------------------------

  struct BlockShape {
    std::uint32_t wLength = 0;
    std::uint32_t keyEnd = 0;       // from the block's start
    std::uint32_t valueOffset = 0;  // from the block's start
    std::uint32_t valueLength = 0;
  };

  // Lists the fields of one version block and returns where its parts lie. The 16-bit form has no
  // wType and a key of single bytes; the 32-bit form has a header of 6 bytes and a key of two-byte
  // characters.
  BlockShape walkBlock(std::size_t at, bool is16, const std::string& prefix, std::uint64_t resourceSize) {
    BlockShape shape;
    shape.wLength = u16(at);
    shape.valueLength = u16(at + 2);
    std::size_t key = at + (is16 ? 4 : 6);
    const std::size_t keyStart = key;
    if (is16) {
      while (key < image_.size() && image_[key] != 0) ++key;
      // Steps over the terminator, which belongs to the key. For VS_VERSION_INFO the key ends at 4
      // + 16 = 20 here, and at 6 + 32 = 38 in the 32-bit form.
      ++key;
    } else {
      while (key + 1 < image_.size() && u16(key) != 0) key += 2;
      key += 2;
    }
    shape.keyEnd = static_cast<std::uint32_t>(key - at);
    // Rounded up to 4 from the start of the block, not of the file: 38 becomes 40, and 20 stays
    // 20.
    shape.valueOffset = (shape.keyEnd + 3) & ~3u;
    const std::uint32_t valueEnd = shape.valueOffset + shape.valueLength;
    const std::size_t value = at + shape.valueOffset;

    add(prefix + "wLength", at, 2,
        {4, 5, 6, shape.keyEnd, shape.valueOffset, valueEnd, valueEnd + 4u, resourceSize, resourceSize - 1,
         resourceSize + 1, 0x8000});
    // 51 and 53 lie on either side of the 52 bytes of the full fixed info; the values worked out
    // from wLength and the resource size make the value end with the block or the data.
    add(prefix + "wValueLength", at + 2, 2,
        {8, 10, 12, 14, 16, 20, 51, 53, 56, 64, 256, 0x8000, shape.wLength - shape.valueOffset,
         resourceSize - shape.valueOffset, shape.wLength - shape.valueOffset + 1u});
    if (!is16) add(prefix + "wType", at + 4, 2, {0, 1, 2, 0x20, 0x56, 0x100});
    // One field for each character, the terminator included.
    for (std::size_t c = keyStart; c < key; c += is16 ? 1 : 2) {
      add(prefix + "key", c, is16 ? 1 : 2, {0, 0x20, 0x1F, 'x', 0xFF});
    }
    for (std::size_t p = key; p < value; ++p) add(prefix + "padding", p, 1, {0xBD, 'A'});
    static constexpr const char* FixedFields[] = {"dwSignature", "dwStrucVersion", "dwFileVersionMS", "dwFileVersionLS",
                                                  "dwProductVersionMS"};
    // A field is listed only when the value's declared length covers it whole: a length of 8 gives
    // the first two, one of 52 all five.
    for (std::size_t f = 0; f < std::size(FixedFields) && 4 * (f + 1) <= shape.valueLength; ++f) {
      add(prefix + "root value." + FixedFields[f], value + 4 * f, 4, {0xFEEF04BD});
    }
    // The first child, where the root has one.
    const std::size_t child = at + ((valueEnd + 3) & ~3u);
    // A child needs at least 6 bytes of the block after the aligned end of the value; a root that
    // ends with its value has none.
    if (child + 6 <= at + shape.wLength) {
      add(prefix + "first child.wLength", child, 2, {0, 6, 0x8000});
      add(prefix + "first child.wValueLength", child + 2, 2, {0x8000});
    }
    // Ends 8 bytes after the value or with the block, whichever comes first, so the region does
    // not take in all the strings of a large block.
    region(at, std::min<std::size_t>(at + shape.wLength, value + shape.valueLength + 8));
    return shape;
  }

  // ---- NE ------------------------------------------------------------------------------------

  void walkNe(std::uint32_t ne) {
    // Header words that are listed without values of their own to try; the two table offsets that
    // matter for resources get theirs further down.
    static constexpr std::pair<std::size_t, const char*> HeaderWords[] = {
        {0x02, "LinkerVersion"},          {0x04, "EntryTable"},
        {0x06, "EntryTableLength"},       {0x0C, "Flags"},
        {0x1C, "SegmentCount"},           {0x1E, "ModuleReferenceCount"},
        {0x20, "NonResidentSize"},        {0x22, "SegmentTable"},
        {0x28, "ModuleReferenceTable"},   {0x2A, "ImportedNameTable"},
        {0x30, "MovableEntryCount"},      {0x32, "SegmentAlignmentShift"},
        {0x34, "ResourceSegments"},       {0x36, "TargetOs"},
        {0x3E, "ExpectedWindowsVersion"},
    };
    const std::uint32_t table = u16(ne + 0x24);
    const std::uint32_t residentNames = u16(ne + 0x26);
    add("NE ne_magic", ne, 2, {0x4550, 0x4C45});
    for (const auto& [offset, name] : HeaderWords) add(std::string("NE header.") + name, ne + offset, 2);
    add("NE header.NonResidentNameTable", ne + 0x2C, 4, {size()});
    add("NE header.ResourceTable", ne + 0x24, 2,
        {residentNames, table + 2u, table - 2u, size() - ne, size() - ne - 2, 0x40});
    add("NE header.ResidentNameTable", ne + 0x26, 2, {table, table + 2u, table + 10u, 0x40});
    region(ne, ne + 0x40);

    // The table's offset counts from the NE header, not from the start of the file.
    const std::size_t at = ne + table;
    const std::uint32_t shift = u16(at);
    add("NE resource table.AlignmentShift", at, 2, {0, 2, 3, 5, 8, 9, 12, 15, 16, 31, 32, shift + 4u});
    std::size_t type = at + 2;
    // A type ID of 0 ends the table. Each round moves on by at least the 8 bytes of a type header,
    // so the loop ends even where the counts make no sense.
    while (type + 2 <= image_.size() && u16(type) != 0) {
      const std::uint32_t typeId = u16(type);
      const std::uint32_t count = u16(type + 2);
      const bool isVersion = typeId == NeRtVersion;
      const std::string prefix = std::string("NE type(") + (isVersion ? "RT_VERSION" : "other") + ").";
      add(prefix + "TypeID", type, 2, {0x10, 0x8011, 0x800F, 0x7FFF, 0x8000, 0x0018});
      add(prefix + "Count", type + 2, 2, {count + 2u, 0x100, 0x1000});
      add(prefix + "Reserved", type + 4, 4);
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = type + 8 + i * 12;
        const std::uint32_t id = u16(entry + 6);
        const bool wanted = isVersion && id == NeVersionId;
        const std::string name = std::string("NE resource(") + (wanted ? "version" : "other") + ").";
        // Offsets and lengths are stored in units of 1 << shift: with a shift of 4, 0x30 units are
        // byte 0x300. The mask keeps the shift defined whatever the file says, so 33 acts as 1.
        const std::uint64_t offset = std::uint64_t{u16(entry)} << (shift & 31);
        const std::uint32_t units = u16(entry);
        const std::uint32_t length = u16(entry + 2);
        // The first value starts the resource at the end of the file, rounded down to a unit, the
        // second one unit before that.
        add(name + "Offset", entry, 2,
            {size() >> (shift & 31), (size() >> (shift & 31)) - 1, units + 2u, units - 2u, 0x8000});
        add(name + "Length", entry + 2, 2, {length + 1u, length * 2u, length / 2, 0x8000});
        add(name + "Flags", entry + 4, 2, {0x0C50, 0x0010, 0x0040});
        add(name + "ID", entry + 6, 2, {0x8002, 0x0001, 0x8000, 0x0002, 0x0081, 0xC001});
        add(name + "Handle", entry + 8, 2);
        add(name + "Usage", entry + 10, 2);
        // The block is walked only when it starts inside the file; its length in bytes goes along
        // as the resource size.
        if (wanted && offset < size())
          walkBlock(static_cast<std::size_t>(offset), true, "NE block.", std::uint64_t{length} << (shift & 31));
      }
      region(type, type + 8 + count * 12);
      type += 8 + count * 12;
    }
    // The zero word that ends the table. Any other value makes a reader take the bytes behind it
    // for one more type.
    add("NE resource table.end", type, 2, {0x8010, 0x8002, 0x0001});
    region(at, type + 2);
  }

  std::span<const std::uint8_t> image_;
  FieldMap map_;
  std::vector<Section> sections_;
  // Offsets from the tree's root of the directories met so far.
  std::vector<std::uint32_t> directories_;
  std::uint32_t resourceRva_ = 0;
  std::uint32_t resourceSize_ = 0;
  std::uint32_t sizeOfImage_ = 0;
  // File offset of the root of the resource tree; set before the first directory is walked, as all
  // offsets in the tree are added to it.
  std::size_t tree_ = 0;
};

}  // namespace

FieldMap MapFields(std::span<const std::uint8_t> image) { return Walker(image).map(); }

}  // namespace Differential
