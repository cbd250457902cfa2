// Odd files, judged by what the system's VERSION.DLL answers for them (docs/reader.md): where it
// gives the file's own version the reader gives it too (the first table, each a class that the
// reader once refused); where its answer is plainly wrong the reader keeps to "" (the second,
// one row of the table of mends each). Every case is a built image with one thing changed.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/image/MemoryImage.h"

namespace {

using Image::Refusal;
using ImageTest::Expect;
using TestSupport::BuildImage;
using TestSupport::BuiltImage;
using TestSupport::Bytes;
using TestSupport::ImageFormat;
using TestSupport::ImagePlan;
using TestSupport::VersionParts;

constexpr VersionParts Right{2, 40, 4512, 1};

BuiltImage Intact(ImageFormat format) {
  ImagePlan plan;
  plan.format = format;
  plan.languages.front().version.fileVersion = Right;
  plan.languages.front().version.stringFileInfo = true;
  return BuildImage(plan);
}

struct Mend {
  std::string row;  // the class, or the row of the table of mends
  ImageFormat format;
  std::function<void(const BuiltImage&, Bytes&)> change;
  Expect expect;
  Refusal why;  // for a file without a version
};

void PrintTo(const Mend& m, std::ostream* os) { *os << m.row; }

class KeptMendTest : public testing::TestWithParam<Mend> {};

TEST_P(KeptMendTest, ReaderGivesTheSystemsVersionOrNoneWhereItIsWrong) {
  const Mend& m = GetParam();
  const BuiltImage image = Intact(m.format);
  Bytes bytes = image.bytes;
  m.change(image, bytes);
  ASSERT_NE(bytes, image.bytes);
  ImageTest::ExpectOutcome(ImageTest::ReadVersion(bytes), m.expect, Right);
  EXPECT_EQ(ImageTest::WhyNoVersion(bytes), m.why);
}

// The offset of a field of the block, from the block's start.
std::size_t InBlock(const BuiltImage& image, std::size_t field) { return field - image.block().start; }

// The section after the resources: the code section, moved there and the image grown to hold it.
void CodeSectionAfterTheResources(const BuiltImage& i, Bytes& b) {
  constexpr std::size_t SectionHeaderSize = 40;
  constexpr std::size_t VirtualAddress = 12;
  const std::size_t code = i.layout.sectionHeader - SectionHeaderSize;
  TestSupport::PutU32(b, code + VirtualAddress, i.layout.sectionRva + 0x1000);
  TestSupport::PutU32(b, i.layout.sizeOfImage, i.layout.sectionRva + 0x2000);
}

const Mend SystemsVersion[] = {
    // "PE\0\1": the system looks at "PE" only, and reads the file as it would the intact one.
    {"PeSignatureOfTwoBytes", ImageFormat::Pe32,
     [](const BuiltImage& i, Bytes& b) { TestSupport::PutU32(b, i.layout.peSignature, 0x01004550); }, Expect::Right,
     Refusal::None},
    // An alignment shift of 36 is one of 4: the system shifts by the count modulo 32.
    {"NeShiftModulo32", ImageFormat::Ne,
     [](const BuiltImage& i, Bytes& b) { TestSupport::PutU16(b, i.layout.neAlignmentShift, 4 + 32); }, Expect::Right,
     Refusal::None},
    // wLength smaller than the block's header and record: the system goes by the key.
    {"NeWLengthBelowTheHeader", ImageFormat::Ne,
     [](const BuiltImage& i, Bytes& b) { TestSupport::PutU16(b, i.block().wLength, 4); }, Expect::Right, Refusal::None},
    {"PeWLengthZero", ImageFormat::Pe32,
     [](const BuiltImage& i, Bytes& b) { TestSupport::PutU16(b, i.block().wLength, 0); }, Expect::Right, Refusal::None},
    // wLength at the record: the mark the system writes there lands on the signature, and the
    // version is the file's.
    {"PeMarkOnTheSignature", ImageFormat::Pe32,
     [](const BuiltImage& i, Bytes& b) {
       TestSupport::PutU16(b, i.block().wLength, static_cast<std::uint16_t>(InBlock(i, i.block().value)));
     },
     Expect::Right, Refusal::None},
    // The data's size runs from the resources on into the section after them, inside the image.
    {"DataIntoTheNextSection", ImageFormat::Pe32,
     [](const BuiltImage& i, Bytes& b) {
       CodeSectionAfterTheResources(i, b);
       TestSupport::PutU32(b, i.layout.languages.front().dataSize, 0x1800);
     },
     Expect::Right, Refusal::None},
    // A resource section of 528 MiB in memory, past SizeOfImage: the loader refuses the image,
    // and the system reads the section from the file, which it can still allocate.
    {"LargeButAllocatableSection", ImageFormat::Pe32,
     [](const BuiltImage& i, Bytes& b) { TestSupport::PutU32(b, i.layout.sectionVirtualSize, 0x21000000); },
     Expect::Right, Refusal::None},
};

const Mend Mends[] = {
    // A root of type 0x0041: byte 4 is a key character, so the system reads the block in the
    // 16-bit form, takes "A" for its key and the characters of "VS_VERSION_INFO" for the
    // version ("83827973").
    {"KeyCharacters", ImageFormat::Pe32,
     [](const BuiltImage& i, Bytes& b) { TestSupport::PutU16(b, i.block().wType, 0x0041); }, Expect::None,
     Refusal::NotTheRecord},
    // wLength on the key's terminator: the system's mark runs the key on, and the value it
    // finds 8 bytes later is the padding and the record's own fields ("9876").
    {"PaddingAndFields", ImageFormat::Pe32,
     [](const BuiltImage& i, Bytes& b) {
       TestSupport::PutU16(b, i.block().wLength, static_cast<std::uint16_t>(InBlock(i, i.block().value) - 4));
     },
     Expect::None, Refusal::NotTheRecord},
    // wLength inside the file version: the mark lands on it ("225781773445121").
    {"MarkOnTheVersion", ImageFormat::Pe32,
     [](const BuiltImage& i, Bytes& b) {
       TestSupport::PutU16(b, i.block().wLength, static_cast<std::uint16_t>(InBlock(i, i.block().value) + 8));
     },
     Expect::None, Refusal::VersionOutsideBlock},
    // wType 1 on the root: the system converts the fixed file information as text and answers
    // with the converted bytes ("17982312063" for this block).
    {"RootValueAsText", ImageFormat::Pe32,
     [](const BuiltImage& i, Bytes& b) { TestSupport::PutU16(b, i.block().wType, 1); }, Expect::None,
     Refusal::RootValueIsText},
    // The data entry points at zeros (the code section holds one instruction): a block of
    // zeros, whose "key" ends at once and whose value the system takes from the next zeros.
    {"BlockOfZeros", ImageFormat::Pe32,
     [](const BuiltImage& i, Bytes& b) {
       TestSupport::PutU32(b, i.layout.languages.front().dataRva, i.layout.sectionRva - 0x1000 + 0x100);
       TestSupport::PutU32(b, i.layout.languages.front().dataSize, 0x40);
     },
     Expect::None, Refusal::NotTheRecord},
    // The data entry's size ends inside the file version: the system copies that much and
    // reads the rest from its own buffer.
    {"VersionOutsideTheData", ImageFormat::Pe32,
     [](const BuiltImage& i, Bytes& b) {
       TestSupport::PutU32(b, i.layout.languages.front().dataSize,
                           static_cast<std::uint32_t>(InBlock(i, i.block().value) + 12));
     },
     Expect::None, Refusal::VersionOutsideData},
    // The file cut inside the file version, within its last sector so that the loader still
    // maps it: the system reads the zeros it maps past the end.
    {"VersionOutsideTheFile", ImageFormat::Pe32,
     [](const BuiltImage& i, Bytes& b) {
       const std::uint32_t raw = TestSupport::GetU32(b, i.layout.sectionPointerToRawData);
       TestSupport::PutU32(b, i.layout.sectionSizeOfRawData, static_cast<std::uint32_t>(i.block().value + 12 - raw));
       b.resize(i.block().value + 12);
     },
     Expect::None, Refusal::VersionOutsideData},
    // The data's size runs past the image's end: the system's copy faults there.
    {"DataPastTheImage", ImageFormat::Pe32,
     [](const BuiltImage& i, Bytes& b) { TestSupport::PutU32(b, i.layout.languages.front().dataSize, 0x1800); },
     Expect::None, Refusal::OutsideImage},
    // An NE block whose key starts with a byte that is no printable character: the system reads
    // it as a 32-bit block and takes the key's characters for the version ("06321" here).
    {"NeBlockOfThe32BitForm", ImageFormat::Ne,
     [](const BuiltImage& i, Bytes& b) { TestSupport::PutU8(b, i.block().key, 0x01); }, Expect::None,
     Refusal::NeBlockOfTheWrongForm},
    // An NE alignment shift of 16: the system reads from past the file's end.
    {"NeShiftPastTheFile", ImageFormat::Ne,
     [](const BuiltImage& i, Bytes& b) { TestSupport::PutU16(b, i.layout.neAlignmentShift, 16); }, Expect::None,
     Refusal::VersionOutsideData},
};

INSTANTIATE_TEST_SUITE_P(SystemsVersion, KeptMendTest, testing::ValuesIn(SystemsVersion),
                         [](const auto& p) { return p.param.row; });
INSTANTIATE_TEST_SUITE_P(Rows, KeptMendTest, testing::ValuesIn(Mends), [](const auto& p) { return p.param.row; });

}  // namespace
