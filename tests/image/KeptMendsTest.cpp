// The files on which the reader keeps to its own answer although the system's VERSION.DLL gives
// another, one case for each row of the README's table ("How the reader treats odd files"):
// each is a built image with one thing changed, and the reader's answer and its reason.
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
  std::string row;  // the README's row
  ImageFormat format;
  std::function<void(const BuiltImage&, Bytes&)> change;
  Expect expect;
  Refusal why;  // for a file without a version
};

void PrintTo(const Mend& m, std::ostream* os) { *os << m.row; }

class KeptMendTest : public testing::TestWithParam<Mend> {};

TEST_P(KeptMendTest, ReaderKeepsToItsAnswer) {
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

const Mend Mends[] = {
    // "PE\0\1": the system looks at "PE" only.
    {"PeSignature", ImageFormat::Pe32,
     [](const BuiltImage& i, Bytes& b) { TestSupport::PutU32(b, i.layout.peSignature, 0x01004550); }, Expect::None,
     Refusal::PeSignatureOnlyPe},
    // wType 1 on the root: the system converts the fixed file information as text and answers
    // with the converted bytes ("17982312063" for this block).
    {"RootValueAsText", ImageFormat::Pe32,
     [](const BuiltImage& i, Bytes& b) { TestSupport::PutU16(b, i.block().wType, 1); }, Expect::None,
     Refusal::RootValueIsText},
    // wLength ends inside the file version: the system reads on past the block, and the mark
    // it writes at wLength ("FE2X") lands on the version.
    {"VersionOutsideTheBlock", ImageFormat::Pe32,
     [](const BuiltImage& i, Bytes& b) {
       TestSupport::PutU16(b, i.block().wLength, static_cast<std::uint16_t>(InBlock(i, i.block().value) + 12));
     },
     Expect::None, Refusal::VersionOutsideBlock},
    // The data entry points at zeros (the code section, one section alignment before the
    // resources, holds one instruction): an empty block, which the system reads as 0.0.0.0.
    {"VersionOutsideTheBlockOfZeros", ImageFormat::Pe32,
     [](const BuiltImage& i, Bytes& b) {
       TestSupport::PutU32(b, i.layout.languages.front().dataRva, i.layout.sectionRva - 0x1000 + 0x100);
       TestSupport::PutU32(b, i.layout.languages.front().dataSize, 0x40);
     },
     Expect::None, Refusal::VersionOutsideBlock},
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
    // A count of named language entries that puts the ID entries far outside the image: the
    // system's search reads whatever memory lies there.
    {"OutsideTheImage", ImageFormat::Pe32Plus,
     [](const BuiltImage& i, Bytes& b) { TestSupport::PutU16(b, i.layout.languageNamedCount, 0x8000); }, Expect::None,
     Refusal::OutsideImage},
    // An NE block whose key starts with a byte that is no printable character: the system reads
    // it as a 32-bit block and takes the key's characters for the version ("06321" here).
    {"NeBlockOfThe32BitForm", ImageFormat::Ne,
     [](const BuiltImage& i, Bytes& b) { TestSupport::PutU8(b, i.block().key, 0x01); }, Expect::None,
     Refusal::NeBlockOfTheWrongForm},
    // An NE alignment shift of 16: the system reads from past the file's end.
    {"NeShiftAbove15", ImageFormat::Ne,
     [](const BuiltImage& i, Bytes& b) { TestSupport::PutU16(b, i.layout.neAlignmentShift, 16); }, Expect::None,
     Refusal::NeShiftTooLarge},
};

INSTANTIATE_TEST_SUITE_P(Rows, KeptMendTest, testing::ValuesIn(Mends),
                         [](const auto& p) { return p.param.row; });

}  // namespace
