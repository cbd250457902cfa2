// Writes small, valid executable images that carry a version resource with chosen values:
// PE32 and PE32+ (one resource section, several languages) and 16-bit NE. Every image comes with
// the file offsets of the fields a reader looks at, so that tests can break one field by name.
//
// The builder keeps its own copy of the format numbers instead of sharing the reader's: a wrong
// constant in one of them then shows up as a disagreement instead of being agreed with.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace TestSupport {

using Bytes = std::vector<std::uint8_t>;
using VersionParts = std::array<std::uint16_t, 4>;  // 2.40.4512.1 is {2, 40, 4512, 1}

// An offset that the image does not have (a PE field of an NE image, say).
inline constexpr std::size_t NoField = std::numeric_limits<std::size_t>::max();

inline constexpr std::uint16_t LanguageNeutral = 0x0000;
inline constexpr std::uint16_t LanguageEnglishUs = 0x0409;
inline constexpr std::uint16_t LanguageGerman = 0x0407;
inline constexpr std::uint16_t LanguageSlovenian = 0x0424;
inline constexpr std::uint16_t LanguageFrench = 0x040C;

inline constexpr std::uint16_t FixedFileInfoSize = 52;

// The file version of the version resources under other names than the one asked for.
inline constexpr VersionParts DecoyVersion{0xDEC0, 1, 2, 3};

// One VS_VERSIONINFO block.
struct VersionInfo {
  VersionParts fileVersion{1, 2, 3, 4};
  // Distinct from the file version by default, so that reading the wrong field shows.
  VersionParts productVersion{9, 8, 7, 6};
  // wValueLength of the root block, and as many bytes of the fixed record written (zeros past
  // its 52 bytes).
  std::uint16_t rootValueLength = FixedFileInfoSize;
  // Adds StringFileInfo (with a FileVersion string) and VarFileInfo children after the root value.
  bool stringFileInfo = false;
  // The FileVersion string; real files often disagree with the fixed part, as this default does.
  std::string fileVersionString = "7.0.2600";
};

// Offsets of a version block's fields, from the start of the image (or of the block, for a block
// built on its own).
struct VersionBlockLayout {
  std::size_t start = 0;
  std::size_t size = 0;
  std::size_t wLength = 0;
  std::size_t wValueLength = 0;
  std::size_t wType = NoField;  // the 16-bit form has none
  std::size_t key = 0;
  std::size_t value = 0;  // VS_FIXEDFILEINFO: signature first, file version at +8 and +12
  std::size_t firstChild = NoField;
};

struct BuiltBlock {
  Bytes bytes;
  VersionBlockLayout layout;
};

enum class BlockForm { Bits32, Bits16 };

[[nodiscard]] BuiltBlock BuildVersionBlock(const VersionInfo& info, BlockForm form);

enum class ImageFormat { Pe32, Pe32Plus, Ne };

// "pe32", "pe32plus" or "ne": for test names, file names and traces.
[[nodiscard]] std::string FormatName(ImageFormat format);

struct LanguageResource {
  std::uint16_t language = LanguageEnglishUs;
  VersionInfo version;
};

struct ImagePlan {
  ImageFormat format = ImageFormat::Pe32;
  // PE: the language entries, written in this order (keep them ascending for a well-formed tree).
  // NE has no languages: only the first entry's version is used.
  std::vector<LanguageResource> languages{LanguageResource{}};
  // The resource's name ID (1 is the one that counts), or a string name when stringName is set.
  std::uint16_t nameId = 1;
  std::string stringName;
  // PE: the section that holds the resource tree, and whether a code section comes before it.
  std::string sectionName = ".rsrc";
  bool codeSectionFirst = true;
  // PE: other resource types in the tree, each with one small resource that is not a version;
  // and other names beside the version resource's, each with a version block of DecoyVersion.
  std::vector<std::uint16_t> otherTypes;
  std::vector<std::uint16_t> otherNameIds;
  // PE: each version block starts at an RVA that leaves this remainder modulo 4 (0 to 3).
  std::uint32_t blockMisalignment = 0;
  // NE: the resource alignment shift (offsets and lengths are in units of 1 << shift).
  std::uint16_t neAlignmentShift = 4;
};

// One language entry of a PE resource tree and the resource it leads to.
struct LanguageLayout {
  std::size_t entryName = 0;    // language directory entry: the language ID
  std::size_t entryOffset = 0;  // and the offset of its data entry
  std::size_t dataRva = 0;      // data entry: OffsetToData (an RVA)
  std::size_t dataSize = 0;     // and Size
  std::uint32_t rva = 0;        // where the version block is, as an RVA
  VersionBlockLayout block;     // and in the file
};

struct ImageLayout {
  std::size_t e_lfanew = 0x3C;

  // PE headers
  std::size_t peSignature = NoField;
  std::size_t machine = NoField;
  std::size_t numberOfSections = NoField;
  std::size_t sizeOfOptionalHeader = NoField;
  std::size_t optionalMagic = NoField;
  std::size_t sizeOfImage = NoField;
  std::size_t numberOfRvaAndSizes = NoField;
  std::size_t resourceDirectoryRva = NoField;
  std::size_t resourceDirectorySize = NoField;
  // The section header of the section that holds the resources
  std::size_t sectionHeader = NoField;
  std::size_t sectionName = NoField;
  std::size_t sectionVirtualSize = NoField;
  std::size_t sectionVirtualAddress = NoField;
  std::size_t sectionSizeOfRawData = NoField;
  std::size_t sectionPointerToRawData = NoField;
  std::size_t sectionCharacteristics = NoField;
  std::uint32_t sectionRva = 0;
  // The resource tree: type, name and language directories with their entries
  std::size_t resourceRoot = NoField;  // file offset of the tree
  std::size_t typeNamedCount = NoField;
  std::size_t typeIdCount = NoField;
  std::size_t typeEntryName = NoField;
  std::size_t typeEntryOffset = NoField;
  std::size_t nameDirectory = NoField;
  std::size_t nameNamedCount = NoField;
  std::size_t nameIdCount = NoField;
  std::size_t nameEntryName = NoField;
  std::size_t nameEntryOffset = NoField;
  std::size_t languageDirectory = NoField;
  std::size_t languageNamedCount = NoField;
  std::size_t languageIdCount = NoField;
  std::vector<LanguageLayout> languages;

  // NE header and resource table
  std::size_t neSignature = NoField;
  std::size_t neResourceTableOffset = NoField;  // the u16 at NE+0x24
  std::size_t neResidentNameTableOffset = NoField;
  std::size_t neResourceTable = NoField;  // file offset of the table
  std::size_t neAlignmentShift = NoField;
  std::size_t neTypeId = NoField;
  std::size_t neTypeCount = NoField;
  std::size_t neResourceOffset = NoField;  // name entry: offset, length (in units), ID
  std::size_t neResourceLength = NoField;
  std::size_t neResourceId = NoField;
  std::size_t neTableEnd = NoField;  // the type ID 0 that ends the table
  VersionBlockLayout neBlock;
};

struct BuiltImage {
  Bytes bytes;
  ImageLayout layout;

  // The version block of a PE language entry (by its position in ImagePlan::languages) or of the
  // NE resource.
  [[nodiscard]] const VersionBlockLayout& block(std::size_t language = 0) const;
  // Its bytes, as the resource holds them.
  [[nodiscard]] std::span<const std::uint8_t> blockBytes(std::size_t language = 0) const;
};

[[nodiscard]] BuiltImage BuildImage(const ImagePlan& plan);

// A well-formed image with one en-US version resource of these file-version parts.
[[nodiscard]] Bytes BuildImageWithVersion(ImageFormat format, const VersionParts& fileVersion);

// Little-endian patching of single fields.
void PutU8(Bytes& bytes, std::size_t offset, std::uint8_t value);
void PutU16(Bytes& bytes, std::size_t offset, std::uint16_t value);
void PutU32(Bytes& bytes, std::size_t offset, std::uint32_t value);
[[nodiscard]] std::uint16_t GetU16(std::span<const std::uint8_t> bytes, std::size_t offset);
[[nodiscard]] std::uint32_t GetU32(std::span<const std::uint8_t> bytes, std::size_t offset);

// Writes bytes to path, replacing the file; false on any failure.
[[nodiscard]] bool WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace TestSupport
