// The root value of a version block, in both forms, on blocks written by hand and cut short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/VersionResource.h"
#include "tests/support/ImageBuilder.h"

namespace {

using Image::FindRootValue;
using TestSupport::BlockForm;
using TestSupport::BuildVersionBlock;
using TestSupport::Bytes;

// A block of the given form: the two lengths, wType in the 32-bit form, the key, padding to 4
// and valueLength bytes of value; wLength covers it all unless told otherwise.
Bytes HandBlock(BlockForm form, const std::string& key, std::uint16_t valueLength) {
  Bytes block(4, 0);
  if (form == BlockForm::Bits32) block.insert(block.end(), {0, 0});  // wType: binary
  for (char c : key) {
    block.push_back(static_cast<std::uint8_t>(c));
    if (form == BlockForm::Bits32) block.push_back(0);
  }
  block.push_back(0);
  if (form == BlockForm::Bits32) block.push_back(0);
  while (block.size() % 4 != 0) block.push_back(0);
  block.resize(block.size() + valueLength, 0xA5);
  TestSupport::PutU16(block, 0, static_cast<std::uint16_t>(block.size()));
  TestSupport::PutU16(block, 2, valueLength);
  return block;
}

TEST(RootValueTest, ValueFollowsTheKeyAlignedToFour) {
  struct Case {
    BlockForm form;
    std::string key;
    std::size_t offset;
  };
  for (const Case& c :
       {Case{BlockForm::Bits32, "", 8}, Case{BlockForm::Bits32, "A", 12}, Case{BlockForm::Bits32, "AB", 12},
        Case{BlockForm::Bits32, "ABC", 16}, Case{BlockForm::Bits32, "VS_VERSION_INFO", 40},
        Case{BlockForm::Bits16, "A", 8}, Case{BlockForm::Bits16, "ABC", 8}, Case{BlockForm::Bits16, "ABCD", 12},
        Case{BlockForm::Bits16, "VS_VERSION_INFO", 20}}) {
    SCOPED_TRACE((c.form == BlockForm::Bits32 ? "32-bit key \"" : "16-bit key \"") + c.key + "\"");
    const auto value = FindRootValue(HandBlock(c.form, c.key, 52));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->offset, c.offset);
    EXPECT_EQ(value->length, 52u);
  }
}

// The key is not checked, nor is the signature: the system answers for any key. A 32-bit root
// whose wType is not 0 (binary) is refused: the system would convert the value as text.
TEST(RootValueTest, AnyKeyWillDoButNotATextRoot) {
  Bytes block = HandBlock(BlockForm::Bits32, "SOMETHING_ELSE!", 52);
  const auto value = FindRootValue(block);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->offset, 40u);
  TestSupport::PutU16(block, 4, 1);  // wType: text
  EXPECT_FALSE(FindRootValue(block));
}

// Padding counts from the block's start, wherever the block lies in memory or in the file.
TEST(RootValueTest, AlignmentCountsFromTheBlockNotTheAddress) {
  for (BlockForm form : {BlockForm::Bits32, BlockForm::Bits16}) {
    const auto built = BuildVersionBlock({}, form);
    for (std::size_t shift = 0; shift < 4; ++shift) {
      SCOPED_TRACE("block at +" + std::to_string(shift));
      Bytes buffer(shift, 0xEE);
      buffer.insert(buffer.end(), built.bytes.begin(), built.bytes.end());
      const auto value = FindRootValue(std::span(buffer).subspan(shift));
      ASSERT_TRUE(value);
      EXPECT_EQ(value->offset, built.layout.value);
      EXPECT_EQ(value->length, 52u);
    }
  }
}

// Every prefix that ends before the file version (the value's first 16 bytes) is refused: a
// version cut short is not the file's. A longer prefix gives the value as far as it reaches.
TEST(RootValueTest, EveryCutOfTheBlockIsNoneOrTheVersionWhole) {
  for (BlockForm form : {BlockForm::Bits32, BlockForm::Bits16}) {
    TestSupport::VersionInfo info;
    info.stringFileInfo = true;
    const auto built = BuildVersionBlock(info, form);
    const std::size_t versionEnd = built.layout.value + 16;
    for (std::size_t length = 0; length <= built.bytes.size(); ++length) {
      SCOPED_TRACE("first " + std::to_string(length) + " bytes");
      const auto value = FindRootValue(std::span(built.bytes).first(length));
      if (length < versionEnd) {
        EXPECT_FALSE(value) << "value of " << value->length << " bytes at " << value->offset;
      } else {
        ASSERT_TRUE(value);
        EXPECT_EQ(value->offset, built.layout.value);
        EXPECT_EQ(value->length, std::min<std::size_t>(52, length - built.layout.value));
      }
    }
  }
}

// wLength bounds the block even when more bytes follow it: a version past it is refused, and
// what lies after the version counts as the value's as far as it goes.
TEST(RootValueTest, WLengthBoundsTheVersion) {
  for (BlockForm form : {BlockForm::Bits32, BlockForm::Bits16}) {
    const auto built = BuildVersionBlock({}, form);
    const std::size_t versionEnd = built.layout.value + 16;
    struct Case {
      std::size_t wLength;
      bool found;
    };
    for (const Case& c : {Case{0, false}, Case{4, false}, Case{built.layout.value, false}, Case{versionEnd - 1, false},
                          Case{versionEnd, true}, Case{0xFFFF, true}}) {
      SCOPED_TRACE("wLength " + std::to_string(c.wLength));
      Bytes block = built.bytes;
      block.resize(block.size() + 64, 0);  // whatever follows in the resource
      TestSupport::PutU16(block, built.layout.wLength, static_cast<std::uint16_t>(c.wLength));
      const auto value = FindRootValue(block);
      EXPECT_EQ(value.has_value(), c.found);
      if (value) {
        EXPECT_EQ(value->length, 52u);
      }
    }
  }
}

// The form is told by byte 4: printable ASCII is the first key character of a 16-bit block,
// anything else the low byte of a 32-bit block's wType, where only 0 (binary) counts.
TEST(RootValueTest, FormByTheFourthByte) {
  const auto built = BuildVersionBlock({}, BlockForm::Bits32);
  for (std::uint8_t form : {std::uint8_t{0x01}, std::uint8_t{0x1F}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
    Bytes block = built.bytes;
    block[4] = form;
    EXPECT_FALSE(FindRootValue(block)) << "a 32-bit text root: " << int{form};
  }
  for (std::uint8_t form : {std::uint8_t{0x20}, std::uint8_t{'V'}, std::uint8_t{0x7F}}) {
    Bytes block = built.bytes;
    block[4] = form;  // "?\0S\0..." as an 8-bit key ends at the 0 after it
    const auto value = FindRootValue(block);
    ASSERT_TRUE(value) << int{form};
    EXPECT_EQ(value->offset, 8u) << "read as 16-bit: " << int{form};
  }
}

TEST(RootValueTest, UnterminatedKeyIsRefused) {
  // The key runs to the end of the block.
  Bytes wide = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 10; ++i) wide.insert(wide.end(), {'K', 0});
  TestSupport::PutU16(wide, 0, static_cast<std::uint16_t>(wide.size()));
  EXPECT_FALSE(FindRootValue(wide));

  Bytes narrow = {0, 0, 0, 0};
  narrow.insert(narrow.end(), 10, 'K');
  TestSupport::PutU16(narrow, 0, static_cast<std::uint16_t>(narrow.size()));
  EXPECT_FALSE(FindRootValue(narrow));
}

TEST(RootValueTest, ShorterThanItsHeaderIsRefused) {
  const auto built = BuildVersionBlock({}, BlockForm::Bits32);
  for (std::size_t length = 0; length <= 6; ++length) {
    EXPECT_FALSE(FindRootValue(std::span(built.bytes).first(length))) << length << " bytes";
  }
}

}  // namespace

// Telling whether bytes found without the resource tree are a version block: the key must be
// "VS_VERSION_INFO" in full, in the block's own form, with the root value in place.
TEST(IsVersionBlockTest, WantsTheKeyInFullAndTheValueInPlace) {
  struct Case {
    const char* name;
    Bytes block;
    bool expected;
  };
  Bytes cutInKey = HandBlock(BlockForm::Bits32, "VS_VERSION_INFO", 52);
  TestSupport::PutU16(cutInKey, 0, 20);
  Bytes versionMissing = HandBlock(BlockForm::Bits16, "VS_VERSION_INFO", 52);
  TestSupport::PutU16(versionMissing, 0, 20 + 15);
  const Case cases[] = {
      {"32-bit", HandBlock(BlockForm::Bits32, "VS_VERSION_INFO", 52), true},
      {"16-bit", HandBlock(BlockForm::Bits16, "VS_VERSION_INFO", 52), true},
      {"built", BuildVersionBlock({}, BlockForm::Bits32).bytes, true},
      {"short root value", HandBlock(BlockForm::Bits32, "VS_VERSION_INFO", 20), true},
      {"other key", HandBlock(BlockForm::Bits32, "VS_VERSION_INFX", 52), false},
      {"key a prefix", HandBlock(BlockForm::Bits16, "VS_VERSION", 52), false},
      {"key longer", HandBlock(BlockForm::Bits32, "VS_VERSION_INFOS", 52), false},
      {"wLength ends in the key", cutInKey, false},
      {"version runs past the block", versionMissing, false},
      {"nothing", Bytes(8, 0), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Image::IsVersionBlock(c.block), c.expected) << c.name;
  }
}

// Every character of the key counts, in both bytes of the 32-bit form's: with one changed, the
// block is another key's, whose root value lies where its terminator puts it, the same place.
TEST(IsVersionBlockTest, EveryCharacterOfTheKeyCounts) {
  for (BlockForm form : {BlockForm::Bits32, BlockForm::Bits16}) {
    const bool wide = form == BlockForm::Bits32;
    const Bytes block = HandBlock(form, "VS_VERSION_INFO", 52);
    const std::size_t key = wide ? 6 : 4;
    const std::size_t value = wide ? 40 : 20;
    ASSERT_TRUE(Image::IsVersionBlock(block));
    for (std::size_t i = 0; i < 15; ++i) {
      for (std::size_t byte = 0; byte < (wide ? 2u : 1u); ++byte) {
        SCOPED_TRACE((wide ? "32-bit key, character " : "16-bit key, character ") + std::to_string(i) + " byte " +
                     std::to_string(byte));
        Bytes changed = block;
        const std::size_t at = key + i * (wide ? 2 : 1) + byte;
        // "x" is none of the key's characters; a high byte of 1 makes one of U+0100 and up.
        changed[at] = byte == 0 ? 'x' : 0x01;
        EXPECT_FALSE(Image::IsVersionBlock(changed));
        const auto root = FindRootValue(changed);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->offset, value);
      }
    }
  }
}

namespace {

// A block of the data call's, with what follows it in the file, and the wLength it declares.
struct DeclaredBlock {
  Bytes bytes;
  std::size_t versionEnd = 0;
  std::uint16_t wLength = 0;
};

DeclaredBlock BlockWithMore(BlockForm form) {
  TestSupport::VersionInfo info;
  info.stringFileInfo = true;
  const auto built = BuildVersionBlock(info, form);
  Bytes bytes = built.bytes;
  bytes.resize(bytes.size() + 8, 0x5A);
  return {bytes, built.layout.value + 16, static_cast<std::uint16_t>(built.bytes.size())};
}

}  // namespace

// The hinted block of the data call is checked and its length declared in one walk: a version
// block cut short gets the length of what there is, one whose length fits keeps it, and bytes
// that are none are left as they were.
TEST(DeclareIfVersionBlockTest, DeclaresWhatWasReadOfAVersionBlockOnly) {
  for (BlockForm form : {BlockForm::Bits32, BlockForm::Bits16}) {
    const DeclaredBlock block = BlockWithMore(form);
    struct Case {
      const char* name;
      std::size_t read;
      std::uint16_t wLength;
      bool isBlock;
      std::uint16_t declared;
    };
    const Case cases[] = {
        {"the whole block", block.bytes.size(), block.wLength, true, block.wLength},
        {"cut after the version", block.versionEnd, block.wLength, true, static_cast<std::uint16_t>(block.versionEnd)},
        {"cut in the version", block.versionEnd - 1, block.wLength, false, block.wLength},
        {"declaring all bytes", block.bytes.size(), 0xFFFF, true, static_cast<std::uint16_t>(block.bytes.size())},
        {"declaring the version only", block.bytes.size(), static_cast<std::uint16_t>(block.versionEnd), true,
         static_cast<std::uint16_t>(block.versionEnd)},
        {"declaring one byte less", block.bytes.size(), static_cast<std::uint16_t>(block.versionEnd - 1), false,
         static_cast<std::uint16_t>(block.versionEnd - 1)},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(form == BlockForm::Bits32 ? "32-bit, " : "16-bit, ") + c.name);
      Bytes bytes(block.bytes.begin(), block.bytes.begin() + static_cast<std::ptrdiff_t>(c.read));
      TestSupport::PutU16(bytes, 0, c.wLength);
      Bytes expected = bytes;
      TestSupport::PutU16(expected, 0, c.declared);
      EXPECT_EQ(Image::DeclareIfVersionBlock(bytes), c.isBlock);
      EXPECT_EQ(bytes, expected);
    }
  }
  Bytes otherKey = HandBlock(BlockForm::Bits32, "VS_VERSION_INFX", 52);
  TestSupport::PutU16(otherKey, 0, 0xFFFF);
  const Bytes before = otherKey;
  EXPECT_FALSE(Image::DeclareIfVersionBlock(otherKey));
  EXPECT_EQ(otherKey, before);
}

// The one walk answers as the check and then the declared length each with a walk of its own,
// read to any length and declaring any length.
TEST(DeclareIfVersionBlockTest, AsIsVersionBlockThenDeclareCopiedLength) {
  for (BlockForm form : {BlockForm::Bits32, BlockForm::Bits16}) {
    const DeclaredBlock block = BlockWithMore(form);
    const std::size_t size = block.bytes.size();
    for (std::size_t wLength :
         {std::size_t{0}, std::size_t{5}, std::size_t{20}, std::size_t{39}, std::size_t{40}, block.versionEnd - 1,
          block.versionEnd, std::size_t{block.wLength}, size - 1, size, size + 1, std::size_t{0xFFFF}}) {
      for (std::size_t read = 0; read <= size; ++read) {
        SCOPED_TRACE(std::string(form == BlockForm::Bits32 ? "32-bit" : "16-bit") + ", wLength " +
                     std::to_string(wLength) + ", " + std::to_string(read) + " bytes read");
        Bytes whole = block.bytes;
        TestSupport::PutU16(whole, 0, static_cast<std::uint16_t>(wLength));
        Bytes bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(read));
        Bytes expected = bytes;
        const bool isBlock = Image::IsVersionBlock(expected);
        if (isBlock) Image::DeclareCopiedLength(expected);
        EXPECT_EQ(Image::DeclareIfVersionBlock(bytes), isBlock);
        EXPECT_EQ(bytes, expected);
      }
    }
  }
}
