// Constants of the executable formats and of version resources, named as the published
// documentation (Microsoft's PE/COFF format description, the 16-bit NE format, VS_VERSIONINFO) names them.
// <windows.h> defines the same names as macros: the two never meet in one source file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Image::Format {

// DOS header
inline constexpr std::uint16_t IMAGE_DOS_SIGNATURE = 0x5A4D;  // "MZ"
inline constexpr std::size_t DosHeaderSize = 64;
inline constexpr std::size_t DosHeader_e_lfanew = 0x3C;

// PE: signature, COFF file header, optional header
inline constexpr std::uint32_t IMAGE_NT_SIGNATURE = 0x00004550;  // "PE\0\0"
inline constexpr std::size_t PeSignatureSize = 4;
inline constexpr std::size_t FileHeaderSize = 20;
inline constexpr std::size_t FileHeader_Machine = 0;
inline constexpr std::size_t FileHeader_NumberOfSections = 2;
inline constexpr std::size_t FileHeader_SizeOfOptionalHeader = 16;
inline constexpr std::uint16_t IMAGE_FILE_MACHINE_I386 = 0x014C;
inline constexpr std::uint16_t IMAGE_FILE_MACHINE_AMD64 = 0x8664;
inline constexpr std::uint16_t IMAGE_NT_OPTIONAL_HDR32_MAGIC = 0x10B;
inline constexpr std::uint16_t IMAGE_NT_OPTIONAL_HDR64_MAGIC = 0x20B;
inline constexpr std::size_t OptionalHeader_Magic = 0;
inline constexpr std::size_t OptionalHeader_SectionAlignment = 32;
inline constexpr std::size_t OptionalHeader_SizeOfImage = 56;
inline constexpr std::size_t OptionalHeader_SizeOfHeaders = 60;
inline constexpr std::size_t OptionalHeader32_NumberOfRvaAndSizes = 92;
inline constexpr std::size_t OptionalHeader32_DataDirectory = 96;
inline constexpr std::size_t OptionalHeader64_NumberOfRvaAndSizes = 108;
inline constexpr std::size_t OptionalHeader64_DataDirectory = 112;
inline constexpr std::size_t DataDirectorySize = 8;
inline constexpr std::size_t DataDirectory_VirtualAddress = 0;
inline constexpr std::size_t DataDirectory_Size = 4;
inline constexpr std::uint32_t IMAGE_DIRECTORY_ENTRY_RESOURCE = 2;

// PE section header
inline constexpr std::size_t SectionHeaderSize = 40;
inline constexpr std::size_t Section_VirtualSize = 8;
inline constexpr std::size_t Section_VirtualAddress = 12;
inline constexpr std::size_t Section_SizeOfRawData = 16;
inline constexpr std::size_t Section_PointerToRawData = 20;
inline constexpr std::size_t Section_Characteristics = 36;
inline constexpr std::uint32_t IMAGE_SCN_MEM_EXECUTE = 0x20000000;
inline constexpr std::uint32_t IMAGE_SCN_MEM_READ = 0x40000000;
inline constexpr std::uint32_t IMAGE_SCN_MEM_WRITE = 0x80000000;

// PE resource directory
inline constexpr std::size_t ResourceDirectorySize = 16;
inline constexpr std::size_t ResourceDirectory_NumberOfNamedEntries = 12;
inline constexpr std::size_t ResourceDirectory_NumberOfIdEntries = 14;
inline constexpr std::size_t ResourceDirectoryEntrySize = 8;
inline constexpr std::size_t ResourceDirectoryEntry_Name = 0;
inline constexpr std::size_t ResourceDirectoryEntry_OffsetToData = 4;
inline constexpr std::size_t ResourceDataEntrySize = 16;
inline constexpr std::size_t ResourceDataEntry_OffsetToData = 0;
inline constexpr std::size_t ResourceDataEntry_Size = 4;
inline constexpr std::uint32_t IMAGE_RESOURCE_DATA_IS_DIRECTORY = 0x80000000;

// Resource types and names
inline constexpr std::uint16_t RT_VERSION = 16;
inline constexpr std::uint16_t VS_VERSION_INFO = 1;
// Language identifiers: a primary language in the low 10 bits, a sublanguage above it.
inline constexpr std::uint16_t LANG_NEUTRAL = 0x00;
inline constexpr std::uint16_t LANG_ENGLISH = 0x09;
inline constexpr std::uint16_t SUBLANG_NEUTRAL = 0x00;
inline constexpr std::uint16_t SUBLANG_DEFAULT = 0x01;
inline constexpr std::uint16_t SUBLANG_ENGLISH_US = 0x01;
inline constexpr std::uint16_t PrimaryLanguageMask = 0x03FF;
constexpr std::uint16_t MAKELANGID(std::uint16_t primary, std::uint16_t sublanguage) {
  return static_cast<std::uint16_t>(sublanguage << 10 | primary);
}

// NE header and resource table
inline constexpr std::uint16_t IMAGE_OS2_SIGNATURE = 0x454E;  // "NE"
inline constexpr std::size_t NeHeader_ResourceTable = 0x24;
inline constexpr std::size_t NeHeader_ResidentNameTable = 0x26;
inline constexpr std::size_t NeResourceTable_AlignmentShift = 0;
inline constexpr std::size_t NeResourceTable_FirstType = 2;
inline constexpr std::size_t NeTypeInfoSize = 8;
inline constexpr std::size_t NeTypeInfo_TypeId = 0;
inline constexpr std::size_t NeTypeInfo_Count = 2;
inline constexpr std::size_t NeNameInfoSize = 12;
inline constexpr std::size_t NeNameInfo_Offset = 0;
inline constexpr std::size_t NeNameInfo_Length = 2;
inline constexpr std::size_t NeNameInfo_Id = 6;
inline constexpr std::uint16_t NE_RSCTYPE_INTEGER = 0x8000;
inline constexpr std::uint16_t NE_RT_VERSION = NE_RSCTYPE_INTEGER | RT_VERSION;
inline constexpr std::uint16_t NE_VS_VERSION_INFO = NE_RSCTYPE_INTEGER | VS_VERSION_INFO;

// Version block: wLength, wValueLength, [wType,] key, padding to 4, value
inline constexpr std::size_t VersionBlock_wLength = 0;
inline constexpr std::size_t VersionBlock_wValueLength = 2;
inline constexpr std::size_t VersionBlock_wType = 4;  // 32-bit form only
inline constexpr std::size_t VersionBlock_Key32 = 6;  // after wLength, wValueLength, wType
inline constexpr std::size_t VersionBlock_Key16 = 4;  // after wLength, wValueLength
// Byte 4 is the first key character of a 16-bit block (printable ASCII) and the low byte of
// wType of a 32-bit one, which is how the two forms are told apart.
inline constexpr std::size_t VersionBlock_FormByte = 4;
inline constexpr std::uint8_t VersionBlock_FirstKeyCharacter = 0x20;
inline constexpr std::uint8_t VersionBlock_LastKeyCharacter = 0x7F;
inline constexpr std::size_t VersionBlockAlignment = 4;
// VS_FIXEDFILEINFO: the file version is its third and fourth words, so a root value gives the
// version of its first 16 bytes.
inline constexpr std::size_t FixedFileInfo_FileVersionMS = 8;
inline constexpr std::size_t FixedFileInfo_FileVersionEnd = 16;
inline constexpr std::uint32_t VS_FFI_SIGNATURE = 0xFEEF04BD;
// Where the root value lies after the whole key "VS_VERSION_INFO" and its padding: the 16-bit
// form's 8-bit key ends at 20, the 32-bit form's UTF-16 key at 38, padded to 40.
inline constexpr std::size_t RootValue16 = 20;
inline constexpr std::size_t RootValue32 = 40;
inline constexpr std::size_t FixedFileInfoSize = 52;

}  // namespace Image::Format
