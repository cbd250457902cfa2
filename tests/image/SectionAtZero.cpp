#include "tests/image/SectionAtZero.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "tests/image/HostileImages.h"

namespace ImageTest {

using TestSupport::BuildImage;
using TestSupport::BuiltImage;
using TestSupport::Bytes;
using TestSupport::GetU32;
using TestSupport::ImagePlan;
using TestSupport::PutU32;

namespace {

constexpr std::size_t SectionHeaderSize = 40;
constexpr std::size_t OptionalHeader_SizeOfHeaders = 60;
constexpr std::uint32_t Sector = 0x200;

// The image and where its code section's fields and raw data are.
struct Fixture {
  BuiltImage built;
  std::size_t code = 0;     // the code section's header
  std::size_t codeRaw = 0;  // its raw data: one sector right after the headers
  std::size_t headers = 0;  // where the section table ends
  std::size_t count = 0;    // NumberOfSections, as an offset into the headers

  Bytes& bytes() { return built.bytes; }
  void codeRva(std::uint32_t rva) { PutU32(built.bytes, code + 12, rva); }
  void codeRawSize(std::uint32_t size) { PutU32(built.bytes, code + 16, size); }
  void codeRawPointer(std::uint32_t offset) { PutU32(built.bytes, code + 20, offset); }
  // The code section's raw data at offset, from its sector's start.
  void codeByte(std::size_t offset, std::uint8_t value) { built.bytes[codeRaw + offset] = value; }
  // The headers' own bytes as the code section's raw data.
  void codeHoldsTheHeaders() {
    std::copy_n(built.bytes.begin(), static_cast<std::ptrdiff_t>(headers),
                built.bytes.begin() + static_cast<std::ptrdiff_t>(codeRaw));
  }
  // The version block moved into the first page, past the headers: SizeOfHeaders takes in the
  // code section's raw data, where the block now is, and the data entry points there.
  void versionInTheHeadersPage() {
    const auto block = built.blockBytes();
    const Bytes copy(block.begin(), block.end());
    const std::size_t at = codeRaw + 0x10;
    std::copy(copy.begin(), copy.end(), built.bytes.begin() + static_cast<std::ptrdiff_t>(at));
    PutU32(built.bytes, built.layout.optionalMagic + OptionalHeader_SizeOfHeaders,
           static_cast<std::uint32_t>(codeRaw + Sector));
    PutU32(built.bytes, built.layout.languages.front().dataRva, static_cast<std::uint32_t>(at));
  }
};

Fixture Intact() {
  ImagePlan plan;
  plan.languages.front().version.fileVersion = Right;
  Fixture image{BuildImage(plan)};
  const auto& l = image.built.layout;
  image.code = l.sectionHeader - SectionHeaderSize;
  image.codeRaw = GetU32(image.built.bytes, image.code + 20);
  image.headers = l.sectionHeader + SectionHeaderSize;
  image.count = l.numberOfSections;
  return image;
}

}  // namespace

void PrintTo(const SectionAtZeroFile& file, std::ostream* os) { *os << file.name; }

std::vector<SectionAtZeroFile> SectionAtZeroFiles() {
  using R = Image::Refusal;
  struct Row {
    const char* name;
    std::function<void(Fixture&)> change;
    Expect expect;
    R why;
  };
  const std::vector<Row> rows = {
      // Mapped over the headers, the code (a ret, then zeros) leaves a page without "MZ": the
      // lookup finds no resources, and the system does not read the file itself.
      {"code_over_the_headers", [](Fixture& i) { i.codeRva(0); }, Expect::None, R::NoResources},
      // The page's section count, where the PE header was, is more than the file's two: the
      // loader fails, and the system reads the file itself (the version) in one process and
      // gives no version in another. Refused.
      {"page_counts_more_sections",
       [](Fixture& i) {
         i.codeRva(0);
         i.codeByte(i.count, 3);
       },
       Expect::None, R::HeadersOverwritten},
      {"page_counts_as_many_sections",
       [](Fixture& i) {
         i.codeRva(0);
         i.codeByte(i.count, 2);
       },
       Expect::None, R::NoResources},
      // The raw data is mapped a whole sector at a time: past a raw size of 16 bytes, the count
      // is still the section's.
      {"page_counts_more_past_the_raw_size",
       [](Fixture& i) {
         i.codeRva(0);
         i.codeRawSize(16);
         i.codeByte(i.count, 0xFF);
       },
       Expect::None, R::HeadersOverwritten},
      // And from its pointer rounded down to a sector: the count is read from the sector's start.
      {"page_counts_more_from_the_sector_start",
       [](Fixture& i) {
         i.codeRva(0);
         i.codeRawPointer(static_cast<std::uint32_t>(i.codeRaw + 0x10));
         i.codeByte(i.count, 3);
       },
       Expect::None, R::HeadersOverwritten},
      // A pointer inside the first sector is the headers' own sector: they stay as they are.
      {"raw_data_in_the_headers_sector",
       [](Fixture& i) {
         i.codeRva(0);
         i.codeRawPointer(0x100);
       },
       Expect::Right, R::None},
      // A copy of the headers serves as well as the headers.
      {"raw_data_a_copy_of_the_headers",
       [](Fixture& i) {
         i.codeRva(0);
         i.codeHoldsTheHeaders();
       },
       Expect::Right, R::None},
      {"raw_data_the_headers_without_mz",
       [](Fixture& i) {
         i.codeRva(0);
         i.codeHoldsTheHeaders();
         i.codeByte(0, 'Z');
       },
       Expect::None, R::NoResources},
      // Headers other than the file's: the system goes by them, the reader refuses the file.
      // Here they have no resource directory, and the system finds none.
      {"raw_data_headers_of_its_own",
       [](Fixture& i) {
         i.codeRva(0);
         i.codeHoldsTheHeaders();
         PutU32(i.bytes(), i.codeRaw + i.built.layout.resourceDirectorySize, 0);
       },
       Expect::None, R::HeadersOverwritten},
      // Here they are the file's but for its resource directory, which lies elsewhere: the
      // system finds the version by the page's.
      {"raw_data_headers_that_lead_to_the_version",
       [](Fixture& i) {
         i.codeRva(0);
         i.codeHoldsTheHeaders();
         PutU32(i.bytes(), i.built.layout.resourceDirectoryRva, 0x3000);
       },
       Expect::None, R::HeadersOverwritten},
      // No raw size, but a pointer off a sector: the loader maps that sector over the headers.
      {"no_raw_size_off_a_sector",
       [](Fixture& i) {
         i.versionInTheHeadersPage();
         i.codeRva(0);
         i.codeRawSize(0);
         i.codeRawPointer(static_cast<std::uint32_t>(i.codeRaw + 0x11));
       },
       Expect::None, R::NoResources},
      // Without raw data the loader writes nothing over the headers; what the first page holds
      // past them is the file's.
      {"no_raw_size_leaves_the_headers",
       [](Fixture& i) {
         i.versionInTheHeadersPage();
         i.codeRva(0);
         i.codeRawSize(0);
       },
       Expect::Right, R::None},
      {"no_raw_pointer_leaves_the_headers",
       [](Fixture& i) {
         i.versionInTheHeadersPage();
         i.codeRva(0);
         i.codeRawPointer(0);
       },
       Expect::Right, R::None},
      // No raw bytes at all, the pointer on a sector: the loader does not look for them in the
      // file, wherever the pointer is. Off a sector, the bytes up to it must be in the file.
      {"no_raw_bytes_far_past_the_end",
       [](Fixture& i) {
         i.versionInTheHeadersPage();
         i.codeRawSize(0);
         i.codeRawPointer(0x100000);
       },
       Expect::Right, R::None},
      {"no_raw_size_off_a_sector_past_the_end",
       [](Fixture& i) {
         i.versionInTheHeadersPage();
         i.codeRawSize(0);
         i.codeRawPointer(0x100010);
       },
       Expect::None, R::OutsideImage},
  };
  std::vector<SectionAtZeroFile> files;
  for (const Row& row : rows) {
    Fixture image = Intact();
    row.change(image);
    files.push_back({row.name, std::move(image.bytes()), row.expect, row.why});
  }
  return files;
}

}  // namespace ImageTest
