#include "tests/image/HostileImages.h"

#include <utility>

#include "tests/image/SectionAtZero.h"
#include "tests/support/FormatNumbers.h"

namespace ImageTest {

using TestSupport::BuildImage;
using TestSupport::BuiltImage;
using TestSupport::Bytes;
using TestSupport::ImageFormat;
using TestSupport::ImageLayout;
using TestSupport::ImagePlan;

namespace {

using TestSupport::Format::HighBit;

FieldAt Field(std::size_t ImageLayout::*field) {
  return [field](const BuiltImage& image) { return image.layout.*field; };
}
FieldAt LanguageField(std::size_t TestSupport::LanguageLayout::*field) {
  return [field](const BuiltImage& image) { return image.layout.languages.front().*field; };
}
FieldAt BlockField(std::size_t TestSupport::VersionBlockLayout::*field) {
  return [field](const BuiltImage& image) { return image.block().*field; };
}
FieldValue Is(std::uint32_t value) {
  return [value](const BuiltImage&) { return value; };
}
// A value worked out from the intact image, such as an offset into its own tree.
FieldValue From(std::function<std::size_t(const BuiltImage&)> value) {
  return [value](const BuiltImage& image) { return static_cast<std::uint32_t>(value(image)); };
}

// Offsets in the resource tree are relative to its start.
std::size_t TreeOffset(const BuiltImage& image, std::size_t fileOffset) {
  return fileOffset - image.layout.resourceRoot;
}

std::uint32_t FileSize(const BuiltImage& image) { return static_cast<std::uint32_t>(image.bytes.size()); }

// A data size that runs from the version block to this many bytes past the end of the file.
FieldValue PastTheEnd(std::size_t beyond) {
  return From([beyond](const BuiltImage& i) { return i.bytes.size() - i.block().start + beyond; });
}

}  // namespace

std::vector<Corruption> PeCorruptions() {
  using L = ImageLayout;
  using LL = TestSupport::LanguageLayout;
  using B = TestSupport::VersionBlockLayout;
  return {
      // DOS header and PE signature
      {"e_lfanew_zero", Field(&L::e_lfanew), 4, Is(0), Expect::None},
      {"e_lfanew_into_the_stub", Field(&L::e_lfanew), 4, Is(0x40), Expect::None},
      {"e_lfanew_at_the_end", Field(&L::e_lfanew), 4, From([](auto& i) { return i.bytes.size() - 2; }), Expect::None},
      {"e_lfanew_past_the_end", Field(&L::e_lfanew), 4, From([](auto& i) { return i.bytes.size(); }), Expect::None},
      {"e_lfanew_huge", Field(&L::e_lfanew), 4, Is(0xFFFFFFFF), Expect::None},
      {"e_lfanew_negative", Field(&L::e_lfanew), 4, Is(0x80000000), Expect::None},
      // The PE format's signature is all four bytes; the system reads a file that has "PE" only,
      // and gives its version.
      {"pe_signature", Field(&L::peSignature), 4, Is(0x00014550), Expect::Right, Image::Refusal::None},
      {"pe_signature_other", Field(&L::peSignature), 4, Is(0x00004551), Expect::None, Image::Refusal::NotAnImage},
      // A machine of another kind: the loader will not map it, and the system reads the file.
      {"machine_foreign", Field(&L::machine), 2, Is(0x01C4), Expect::Right},
      // COFF header
      {"no_sections", Field(&L::numberOfSections), 2, Is(0), Expect::None},
      {"only_the_code_section", Field(&L::numberOfSections), 2, Is(1), Expect::None},
      {"one_more_section_of_zeros", Field(&L::numberOfSections), 2, Is(3), Expect::Right},
      {"sections_past_the_end", Field(&L::numberOfSections), 2, Is(1000), Expect::None},
      {"too_many_sections", Field(&L::numberOfSections), 2, Is(0xFFFF), Expect::None},
      {"optional_header_empty", Field(&L::sizeOfOptionalHeader), 2, Is(0), Expect::None},
      {"optional_header_without_the_resource_entry", Field(&L::sizeOfOptionalHeader), 2,
       From([](auto& i) { return i.layout.resourceDirectoryRva - i.layout.optionalMagic; }), Expect::None},
      {"optional_header_past_the_end", Field(&L::sizeOfOptionalHeader), 2, Is(0xFFFF), Expect::None},
      // The section table is where the optional header's size says: here, one entry later.
      {"optional_header_over_the_code_section", Field(&L::sizeOfOptionalHeader), 2,
       From([](auto& i) { return i.layout.sectionHeader - i.layout.optionalMagic; }), Expect::Right},
      // Optional header
      {"optional_magic_unknown", Field(&L::optionalMagic), 2, Is(0x107), Expect::None},
      {"optional_magic_zero", Field(&L::optionalMagic), 2, Is(0), Expect::None},
      {"no_data_directories", Field(&L::numberOfRvaAndSizes), 4, Is(0), Expect::None},
      {"two_data_directories", Field(&L::numberOfRvaAndSizes), 4, Is(2), Expect::None},
      {"three_data_directories", Field(&L::numberOfRvaAndSizes), 4, Is(3), Expect::Right},
      {"data_directories_huge", Field(&L::numberOfRvaAndSizes), 4, Is(0xFFFFFFFF), Expect::NoneOrRight},
      {"resource_rva_zero", Field(&L::resourceDirectoryRva), 4, Is(0), Expect::None},
      {"resource_rva_in_the_headers", Field(&L::resourceDirectoryRva), 4, Is(0x100), Expect::None},
      {"resource_rva_in_the_code", Field(&L::resourceDirectoryRva), 4, Is(0x1000), Expect::None},
      {"resource_rva_off_by_one", Field(&L::resourceDirectoryRva), 4,
       From([](auto& i) { return i.layout.sectionRva + 1; }), Expect::None},
      {"resource_rva_past_the_image", Field(&L::resourceDirectoryRva), 4, Is(0x7FFFF000), Expect::None},
      {"resource_rva_huge", Field(&L::resourceDirectoryRva), 4, Is(0xFFFFFFFF), Expect::None},
      {"resource_size_zero", Field(&L::resourceDirectorySize), 4, Is(0), Expect::None},
      {"resource_size_small", Field(&L::resourceDirectorySize), 4, Is(16), Expect::NoneOrRight},
      {"resource_size_4GiB", Field(&L::resourceDirectorySize), 4, Is(0xFFFFFFFF), Expect::NoneOrRight},
      // Section header of the resource section
      {"section_rva_elsewhere", Field(&L::sectionVirtualAddress), 4, Is(0x8000), Expect::None},
      {"section_rva_zero", Field(&L::sectionVirtualAddress), 4, Is(0), Expect::None},
      {"section_rva_huge", Field(&L::sectionVirtualAddress), 4, Is(0xFFFFF000), Expect::None},
      {"section_raw_data_at_zero", Field(&L::sectionPointerToRawData), 4, Is(0), Expect::None},
      {"section_raw_data_past_the_end", Field(&L::sectionPointerToRawData), 4, From(FileSize), Expect::None},
      {"section_raw_data_huge", Field(&L::sectionPointerToRawData), 4, Is(0xFFFFFE00), Expect::None},
      {"section_raw_size_zero", Field(&L::sectionSizeOfRawData), 4, Is(0), Expect::None},
      // The loader maps raw data rounded up to the file alignment: a short, unaligned raw
      // size still covers the version data.
      {"section_raw_size_short_unaligned", Field(&L::sectionSizeOfRawData), 4, Is(0x58), Expect::Right},
      // Raw data past the file's end, by a byte: the loader refuses it, and the system's own
      // reading wants the section whole.
      {"section_raw_size_one_past_the_file", Field(&L::sectionSizeOfRawData), 4, From([](auto& i) {
         return i.bytes.size() - TestSupport::GetU32(i.bytes, i.layout.sectionPointerToRawData) + 1;
       }),
       Expect::None},
      {"section_raw_size_4GiB", Field(&L::sectionSizeOfRawData), 4, Is(0xFFFFFFFF), Expect::None},
      // Mapped, a section that cannot be read gives nothing.
      {"section_unreadable", Field(&L::sectionCharacteristics), 4, Is(0x00000040), Expect::None},
      {"section_executable_only", Field(&L::sectionCharacteristics), 4, Is(0x20000020), Expect::Right},
      {"section_virtual_size_zero", Field(&L::sectionVirtualSize), 4, Is(0), Expect::Right},
      {"section_virtual_size_4GiB", Field(&L::sectionVirtualSize), 4, Is(0xFFFFFFFF), Expect::None},
      // Type directory: entries 3, 16 (RT_VERSION), 24
      {"types_none", Field(&L::typeIdCount), 2, Is(0), Expect::None},
      {"types_only_the_first", Field(&L::typeIdCount), 2, Is(1), Expect::None},
      {"types_one_fewer", Field(&L::typeIdCount), 2, Is(2), Expect::Right},
      {"types_more_than_there_are", Field(&L::typeIdCount), 2, Is(40), Expect::NoneOrRight},
      {"types_65535", Field(&L::typeIdCount), 2, Is(0xFFFF), Expect::NoneOrRight},
      {"types_named_65535", Field(&L::typeNamedCount), 2, Is(0xFFFF), Expect::NoneOrRight},
      {"type_not_version", Field(&L::typeEntryName), 4, Is(15), Expect::None},
      // The ID compared is the entry's lower 16 bits.
      {"type_id_upper_half_set", Field(&L::typeEntryName), 4, Is(0x10010), Expect::Right},
      // Among the ID entries, the high bit is only the upper half of the Name, not compared.
      {"type_as_string", Field(&L::typeEntryName), 4, Is(HighBit | 16), Expect::Right},
      {"type_leads_to_data", Field(&L::typeEntryOffset), 4,
       From([](auto& i) { return TreeOffset(i, i.layout.nameDirectory); }), Expect::None},
      {"type_leads_back_to_the_root", Field(&L::typeEntryOffset), 4, Is(HighBit), Expect::None},
      {"type_leads_outside", Field(&L::typeEntryOffset), 4, Is(0xFFFFFFFF), Expect::None},
      {"type_leads_past_the_section", Field(&L::typeEntryOffset), 4, Is(HighBit | 0x10000), Expect::None},
      // Name directory
      {"names_none", Field(&L::nameIdCount), 2, Is(0), Expect::None},
      {"names_65535", Field(&L::nameIdCount), 2, Is(0xFFFF), Expect::NoneOrRight},
      {"name_two", Field(&L::nameEntryName), 4, Is(2), Expect::None},
      {"name_as_string", Field(&L::nameEntryName), 4, Is(HighBit), Expect::None},
      {"name_leads_to_itself", Field(&L::nameEntryOffset), 4,
       From([](auto& i) { return HighBit | TreeOffset(i, i.layout.nameDirectory); }), Expect::None},
      {"name_leads_back_to_the_root", Field(&L::nameEntryOffset), 4, Is(HighBit), Expect::None},
      {"name_leads_to_data", Field(&L::nameEntryOffset), 4,
       From([](auto& i) { return TreeOffset(i, i.layout.languages.front().dataRva); }), Expect::None},
      {"name_leads_outside", Field(&L::nameEntryOffset), 4, Is(0xFFFFFFFF), Expect::None},
      // Language directory and data entry
      {"languages_none", Field(&L::languageIdCount), 2, Is(0), Expect::None},
      {"languages_65535", Field(&L::languageIdCount), 2, Is(0xFFFF), Expect::NoneOrRight},
      {"language_other", LanguageField(&LL::entryName), 4, Is(0x0407), Expect::Right},
      {"language_leads_to_a_directory", LanguageField(&LL::entryOffset), 4,
       From([](auto& i) { return HighBit | TreeOffset(i, i.layout.languageDirectory); }), Expect::None},
      {"language_leads_to_the_root", LanguageField(&LL::entryOffset), 4, Is(0), Expect::None},
      {"language_leads_outside", LanguageField(&LL::entryOffset), 4, Is(0x7FFFFFFF), Expect::None},
      // RVA 0 is the DOS header, which parses as a block of sorts.
      {"data_rva_zero", LanguageField(&LL::dataRva), 4, Is(0), Expect::InBounds},
      {"data_rva_at_zeros", LanguageField(&LL::dataRva), 4, Is(0x1004), Expect::None},
      // Four bytes early: whatever the bytes there say, as they do to the system.
      {"data_rva_before_the_block", LanguageField(&LL::dataRva), 4,
       From([](auto& i) { return i.layout.languages.front().rva - 4; }), Expect::InBounds},
      {"data_rva_past_the_image", LanguageField(&LL::dataRva), 4, Is(0x10000000), Expect::None},
      {"data_rva_huge", LanguageField(&LL::dataRva), 4, Is(0xFFFFFFFF), Expect::None},
      {"data_size_zero", LanguageField(&LL::dataSize), 4, Is(0), Expect::None},
      {"data_size_header_only", LanguageField(&LL::dataSize), 4, Is(6), Expect::None},
      {"data_size_cuts_the_value", LanguageField(&LL::dataSize), 4,
       From([](auto& i) { return i.block().value - i.block().start + 20; }), Expect::RightVersion},
      {"data_size_cuts_the_version", LanguageField(&LL::dataSize), 4,
       From([](auto& i) { return i.block().value - i.block().start + 15; }), Expect::None,
       Image::Refusal::VersionOutsideData},
      // Sizes that run far past the image, or that make the system's size call (twice the size
      // and 4) wrap round to 36.
      {"data_size_4KiB_past_the_image", LanguageField(&LL::dataSize), 4, PastTheEnd(4096), Expect::NoneOrRight},
      {"data_size_1MiB_past_the_image", LanguageField(&LL::dataSize), 4, PastTheEnd(1 << 20), Expect::NoneOrRight},
      {"data_size_2GiB_and_16", LanguageField(&LL::dataSize), 4, Is(0x80000010), Expect::NoneOrRight},
      {"data_size_2GiB", LanguageField(&LL::dataSize), 4, Is(0x7FFFFFFF), Expect::NoneOrRight},
      {"data_size_4GiB", LanguageField(&LL::dataSize), 4, Is(0xFFFFFFFF), Expect::NoneOrRight},
      // The version block itself
      // The system goes by the key whatever wLength says, and writes its mark ("FE2X") at
      // wLength: over the lengths, the key's characters or the value past the version, the
      // version is the file's; on the version, it is refused.
      {"block_wLength_zero", BlockField(&B::wLength), 2, Is(0), Expect::Right},
      {"block_wLength_header_only", BlockField(&B::wLength), 2, Is(6), Expect::Right},
      {"block_wLength_cuts_the_value", BlockField(&B::wLength), 2,
       From([](auto& i) { return i.block().value - i.block().start + 51; }), Expect::Right},
      {"block_wLength_cuts_the_version", BlockField(&B::wLength), 2,
       From([](auto& i) { return i.block().value - i.block().start + 15; }), Expect::None,
       Image::Refusal::VersionOutsideBlock},
      {"block_wLength_just_the_value", BlockField(&B::wLength), 2,
       From([](auto& i) { return i.block().value - i.block().start + 52; }), Expect::Right},
      {"block_wLength_huge", BlockField(&B::wLength), 2, Is(0xFFFF), Expect::Right},
      {"block_wValueLength_huge", BlockField(&B::wValueLength), 2, Is(0xFFFF), Expect::RightVersion},
      {"block_wValueLength_past_the_block", BlockField(&B::wValueLength), 2,
       From([](auto& i) { return i.block().size; }), Expect::RightVersion},
      {"block_key_other_text", BlockField(&B::key), 2, Is('W'), Expect::Right},
      // The padding after the key is zeros, so the key still ends before the value.
      {"block_key_unterminated", [](const BuiltImage& i) { return i.block().key + 30; }, 2, Is('X'), Expect::Right},
      {"block_signature", BlockField(&B::value), 4, Is(0x12345678), Expect::Right},
  };
}
std::vector<Corruption> NeCorruptions() {
  using L = ImageLayout;
  using B = TestSupport::VersionBlockLayout;
  return {
      {"e_lfanew_zero", Field(&L::e_lfanew), 4, Is(0), Expect::None},
      {"e_lfanew_past_the_end", Field(&L::e_lfanew), 4, From(FileSize), Expect::None},
      {"e_lfanew_huge", Field(&L::e_lfanew), 4, Is(0xFFFFFFFF), Expect::None},
      {"ne_signature", Field(&L::neSignature), 2, Is(0x584E), Expect::None},
      {"resource_table_at_the_header", Field(&L::neResourceTableOffset), 2, Is(0), Expect::None},
      {"resource_table_past_the_end", Field(&L::neResourceTableOffset), 2, Is(0xFFFF), Expect::None},
      {"resource_table_off_by_two", Field(&L::neResourceTableOffset), 2,
       From([](auto& i) { return i.layout.neResourceTable - i.layout.neSignature + 2; }), Expect::None},
      {"resource_table_where_the_resident_names_are", Field(&L::neResourceTableOffset), 2,
       From([](auto& i) { return TestSupport::GetU16(i.bytes, i.layout.neResidentNameTableOffset); }), Expect::None},
      // Offsets in bytes instead of units: somewhere in the headers.
      {"alignment_shift_zero", Field(&L::neAlignmentShift), 2, Is(0), Expect::InBounds},
      {"alignment_shift_one_more", Field(&L::neAlignmentShift), 2, Is(5), Expect::None},
      {"alignment_shift_15", Field(&L::neAlignmentShift), 2, Is(15), Expect::None},
      {"alignment_shift_16", Field(&L::neAlignmentShift), 2, Is(16), Expect::None},
      {"alignment_shift_65535", Field(&L::neAlignmentShift), 2, Is(0xFFFF), Expect::None},
      {"type_end_of_table", Field(&L::neTypeId), 2, Is(0), Expect::None},
      {"type_other", Field(&L::neTypeId), 2, Is(0x8003), Expect::None},
      {"type_without_integer_bit", Field(&L::neTypeId), 2, Is(0x0010), Expect::None},
      {"type_count_zero", Field(&L::neTypeCount), 2, Is(0), Expect::None},
      {"type_count_two", Field(&L::neTypeCount), 2, Is(2), Expect::Right},
      {"type_count_65535", Field(&L::neTypeCount), 2, Is(0xFFFF), Expect::NoneOrRight},
      {"table_runs_on", Field(&L::neTableEnd), 2, Is(0x8002), Expect::Right},
      {"resource_offset_zero", Field(&L::neResourceOffset), 2, Is(0), Expect::InBounds},
      {"resource_offset_past_the_end", Field(&L::neResourceOffset), 2, Is(0xFFFF), Expect::None},
      {"resource_length_zero", Field(&L::neResourceLength), 2, Is(0), Expect::None},
      {"resource_length_one_unit", Field(&L::neResourceLength), 2, Is(1), Expect::None},
      // The size call asks for four times the length less 208 bytes: for 64 bytes, 48, too few
      // for the record a caller copies from the root value at 20; for 80 bytes, 112.
      {"resource_length_four_units", Field(&L::neResourceLength), 2, Is(4), Expect::None,
       Image::Refusal::VersionOutsideData},
      {"resource_length_five_units", Field(&L::neResourceLength), 2, Is(5), Expect::Right},
      {"resource_length_huge", Field(&L::neResourceLength), 2, Is(0xFFFF), Expect::Right},
      {"resource_id_two", Field(&L::neResourceId), 2, Is(0x8002), Expect::None},
      {"resource_id_as_string", Field(&L::neResourceId), 2, Is(0x0001), Expect::None},
      // The system goes by the key, whatever wLength says, and writes no mark in a 16-bit block.
      {"block_wLength_zero", BlockField(&B::wLength), 2, Is(0), Expect::Right},
      {"block_wLength_cuts_the_value", BlockField(&B::wLength), 2, Is(20 + 51), Expect::Right},
      {"block_wLength_cuts_the_version", BlockField(&B::wLength), 2, Is(20 + 15), Expect::Right},
      {"block_wLength_huge", BlockField(&B::wLength), 2, Is(0xFFFF), Expect::Right},
      {"block_wValueLength_huge", BlockField(&B::wValueLength), 2, Is(0xFFFF), Expect::RightVersion},
      {"block_key_other_text", BlockField(&B::key), 1, Is('W'), Expect::Right},
      {"block_signature", BlockField(&B::value), 4, Is(0x12345678), Expect::Right},
  };
}

BuiltImage IntactImage(ImageFormat format) {
  ImagePlan plan;
  plan.format = format;
  plan.languages.front().version.fileVersion = Right;
  plan.languages.front().version.stringFileInfo = true;
  if (format != ImageFormat::Ne) plan.otherTypes = {3, 24};
  return BuildImage(plan);
}

void PrintTo(const Corruption& corruption, std::ostream* os) { *os << corruption.name; }

Bytes Corrupted(const BuiltImage& intact, const Corruption& corruption) {
  const std::size_t at = corruption.at(intact);
  if (at == TestSupport::NoField) return {};
  Bytes bytes = intact.bytes;
  const std::uint32_t value = corruption.value(intact);
  switch (corruption.width) {
    case 1: TestSupport::PutU8(bytes, at, static_cast<std::uint8_t>(value)); break;
    case 2: TestSupport::PutU16(bytes, at, static_cast<std::uint16_t>(value)); break;
    default: TestSupport::PutU32(bytes, at, value); break;
  }
  return bytes;
}

namespace {

// The tree's language directory, a copy of it placed in a third section and the name entry
// pointed at the copy: walked RVA by RVA the tree is whole, but a reader that adds the offset to
// the root's address looks past the end of the file. The system gives no version (measured), as
// the third section lies past SizeOfImage: it reads the file itself, and the tree is not in the
// one section it reads.
HostileFile TreeGoesOnInAnotherSection(ImageFormat format) {
  BuiltImage image = IntactImage(format);
  Bytes& b = image.bytes;
  const ImageLayout& l = image.layout;
  constexpr std::uint32_t SectionHeaderSize = 40;
  const std::size_t third = l.sectionHeader + SectionHeaderSize;
  const std::size_t codeRaw = TestSupport::GetU32(b, l.sectionPointerToRawData - SectionHeaderSize);
  const std::uint32_t thirdRva = l.sectionRva + 0x1000;
  TestSupport::PutU16(b, l.numberOfSections, 3);
  TestSupport::PutU32(b, third + 8, 0x200);      // VirtualSize
  TestSupport::PutU32(b, third + 12, thirdRva);  // VirtualAddress
  TestSupport::PutU32(b, third + 16, 0x200);     // SizeOfRawData
  TestSupport::PutU32(b, third + 20, static_cast<std::uint32_t>(codeRaw));
  const std::size_t directorySize = 16 + 8 * l.languages.size();
  std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(l.languageDirectory), directorySize,
              b.begin() + static_cast<std::ptrdiff_t>(codeRaw));
  TestSupport::PutU32(b, l.nameEntryOffset, HighBit | (thirdRva - l.sectionRva));
  return {TestSupport::FormatName(format) + "-tree-goes-on-in-another-section", std::move(b), Expect::None};
}

// Two languages: the one a reader asks for first (US English) intact, the other one broken by
// change, which a system that asks for another language first would read.
HostileFile SecondLanguageBroken(ImageFormat format, std::string what,
                                 void (*change)(Bytes&, const TestSupport::LanguageLayout&)) {
  ImagePlan plan;
  plan.format = format;
  plan.languages = {{TestSupport::LanguageGerman, {}}, {TestSupport::LanguageEnglishUs, {}}};
  plan.languages[0].version.fileVersion = {9, 9, 9, 9};
  plan.languages[1].version.fileVersion = Right;
  BuiltImage image = BuildImage(plan);
  change(image.bytes, image.layout.languages[0]);
  return {TestSupport::FormatName(format) + "-second-language-" + what, std::move(image.bytes), Expect::Right};
}

// An NE resource table whose first type is another one, with a count of resources that carries
// the walk past the table, on to type blocks appended at the end of the file, or past the file.
HostileFile NeWalkOffTheTable(std::size_t padding, bool pastTheFile) {
  BuiltImage image = IntactImage(ImageFormat::Ne);
  Bytes& b = image.bytes;
  const ImageLayout& l = image.layout;
  const std::uint16_t offset = TestSupport::GetU16(b, l.neResourceOffset);
  const std::uint16_t length = TestSupport::GetU16(b, l.neResourceLength);
  const std::size_t names = l.neTypeId + 8;
  b.resize(b.size() + padding, 0);
  while ((b.size() - names) % 12 != 0) b.push_back(0);
  const std::size_t land = b.size();
  TestSupport::PutU16(b, l.neTypeId, 0x8003);
  TestSupport::PutU16(b, l.neTypeCount, pastTheFile ? 0xFFFF : static_cast<std::uint16_t>((land - names) / 12));
  b.resize(land + 8 + 12 + 2, 0);
  TestSupport::PutU16(b, land, 0x8010);  // RT_VERSION, one resource
  TestSupport::PutU16(b, land + 2, 1);
  TestSupport::PutU16(b, land + 8, offset);
  TestSupport::PutU16(b, land + 10, length);
  TestSupport::PutU16(b, land + 14, 0x8001);
  const std::string name = pastTheFile ? "ne-type-table-walks-off-the-file"
                                       : "ne-type-table-walks-off-the-table-" + std::to_string(padding);
  // The system crashes on some of them and gives no version of the others (measured).
  return {name, std::move(b), Expect::None};
}

// A root block whose key runs on over the root value with characters, far past the first few
// hundred bytes, to a terminator; after it, at the next 4-byte boundary, either a copy of the
// record (which the system answers with) or nothing that is one.
HostileFile KeyRunsOnFar(ImageFormat format, bool recordAfter) {
  ImagePlan plan;
  plan.format = format;
  plan.languages.front().version.fileVersion = Right;
  plan.languages.front().version.stringFileInfo = true;
  // A FileVersion string long enough that the block holds the run-on key and a record after it.
  plan.languages.front().version.fileVersionString = std::string(400, '7');
  BuiltImage image = BuildImage(plan);
  Bytes& b = image.bytes;
  const TestSupport::VersionBlockLayout& block = image.block();
  constexpr std::size_t KeyEnd = 300;  // past the terminator, from the block's start
  const Bytes record(b.begin() + static_cast<std::ptrdiff_t>(block.value),
                     b.begin() + static_cast<std::ptrdiff_t>(block.value + TestSupport::FixedFileInfoSize));
  const std::size_t terminator = block.start + KeyEnd - 2;
  for (std::size_t at = block.key; at < terminator; at += 2) TestSupport::PutU16(b, at, 'X');
  TestSupport::PutU16(b, terminator, 0);
  const std::size_t after = block.start + KeyEnd;
  if (recordAfter) {
    std::copy(record.begin(), record.end(), b.begin() + static_cast<std::ptrdiff_t>(after));
  } else {
    std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(after), record.size(), std::uint8_t{0x55});
  }
  return {TestSupport::FormatName(format) + "-key-runs-on-far" + (recordAfter ? "-to-a-record" : ""), std::move(b),
          recordAfter ? Expect::Right : Expect::None};
}

}  // namespace

std::vector<HostileFile> FarPointingFiles() {
  std::vector<HostileFile> files;
  for (ImageFormat format : {ImageFormat::Pe32, ImageFormat::Pe32Plus}) {
    files.push_back(TreeGoesOnInAnotherSection(format));
    files.push_back(SecondLanguageBroken(format, "leads-outside", [](Bytes& b, const auto& language) {
      TestSupport::PutU32(b, language.entryOffset, 0x7FFFFFFF);
    }));
    files.push_back(SecondLanguageBroken(format, "data-past-the-image", [](Bytes& b, const auto& language) {
      TestSupport::PutU32(b, language.dataRva, 0x10000000);
    }));
    files.push_back(SecondLanguageBroken(format, "size-1MiB-past-the-image", [](Bytes& b, const auto& language) {
      TestSupport::PutU32(b, language.dataSize, static_cast<std::uint32_t>(b.size() + (1 << 20)));
    }));
    files.push_back(KeyRunsOnFar(format, true));
    files.push_back(KeyRunsOnFar(format, false));
  }
  for (std::size_t padding : {std::size_t{0}, std::size_t{4096}, std::size_t{300000}}) {
    files.push_back(NeWalkOffTheTable(padding, false));
  }
  files.push_back(NeWalkOffTheTable(0, true));
  return files;
}

std::vector<HostileFile> AllHostileFiles() {
  std::vector<HostileFile> files;
  for (ImageFormat format : {ImageFormat::Pe32, ImageFormat::Pe32Plus, ImageFormat::Ne}) {
    const BuiltImage intact = IntactImage(format);
    const std::string kind = TestSupport::FormatName(format);
    for (std::size_t length = 0; length < intact.bytes.size(); ++length) {
      files.push_back({kind + "-first-" + std::to_string(length) + "-bytes",
                       Bytes(intact.bytes.begin(), intact.bytes.begin() + static_cast<std::ptrdiff_t>(length)),
                       Expect::NoneOrRight});
    }
    for (const Corruption& corruption : format == ImageFormat::Ne ? NeCorruptions() : PeCorruptions()) {
      files.push_back({kind + "-" + corruption.name, Corrupted(intact, corruption), corruption.expect});
    }
  }
  for (HostileFile& file : FarPointingFiles()) files.push_back(std::move(file));
  for (SectionAtZeroFile& file : SectionAtZeroFiles())
    files.push_back({"pe32-" + file.name, std::move(file.bytes), file.expect});
  return files;
}

}  // namespace ImageTest
