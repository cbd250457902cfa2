/*
 * Builds small PE32, PE32+ and NE images in memory, each with a version resource, and records
 * where the fields lie so that tests can patch them. BuildImage chooses BuildPe or BuildNe; both
 * append through a Writer, whose calls return the offset of what they wrote, and store those
 * offsets in an ImageLayout. Version blocks are built as a tree of Node values by RootNode and
 * serialized by WriteNode. Blocks and the PE resource section are written from offset zero first,
 * because the headers before them need their sizes, and their offsets are then moved to where the
 * bytes end up.
 */
#include "tests/support/ImageBuilder.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "tests/support/FormatNumbers.h"

namespace TestSupport {

namespace {

using namespace Format;

// More format numbers, from the same documentation, that only the builder needs.
constexpr std::uint32_t DosStubEnd = 0x80;  // where the new header starts in every image here
constexpr std::uint16_t MachineI386 = 0x014C;
constexpr std::uint16_t MachineAmd64 = 0x8664;
// Sections are mapped at multiples of 0x1000 but stored at multiples of 0x200, so addresses and
// file offsets differ: without a code section, the resources are at RVA 0x1000 and file offset
// 0x200.
constexpr std::uint32_t SectionAlignment = 0x1000;
constexpr std::uint32_t FileAlignment = 0x200;
constexpr std::uint32_t DataDirectoryCount = 16;
constexpr std::uint32_t ResourceDirectoryIndex = 2;
constexpr std::uint32_t CodeCharacteristics = 0x60000020;  // code, execute, read
constexpr std::uint32_t DataCharacteristics = 0x40000040;  // initialized data, read
constexpr std::uint32_t NeHeaderSize = 0x40;

// Multiples stay as they are, and 0x1A0 with an alignment of 0x200 gives 0x200. The sum is 32-bit,
// so value + alignment - 1 must fit.
std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// Throws instead of cutting the value off, so that a plan too large for the format does not yield
// offsets that point elsewhere.
std::uint32_t Narrow32(std::size_t value) {
  if (value > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("image too large");
  return static_cast<std::uint32_t>(value);
}

// This is also what limits a version block, with all its children, to 65535 bytes.
std::uint16_t Narrow16(std::size_t value) {
  if (value > std::numeric_limits<std::uint16_t>::max()) throw std::length_error("field too large");
  return static_cast<std::uint16_t>(value);
}

// Appends little-endian fields; offsets are from the start of what it writes.
class Writer {
 public:
  [[nodiscard]] std::size_t size() const { return bytes_.size(); }
  Bytes& bytes() { return bytes_; }

  // The returned offset is what callers keep to patch a placeholder later or to report the field
  // in a layout.
  std::size_t u8(std::uint8_t value) { return put(value, 1); }
  std::size_t u16(std::uint16_t value) { return put(value, 2); }
  std::size_t u32(std::uint32_t value) { return put(value, 4); }
  std::size_t u64(std::uint64_t value) { return put(value, 8); }
  std::size_t append(std::span<const std::uint8_t> data) {
    const std::size_t at = bytes_.size();
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return at;
  }
  std::size_t text(std::string_view chars) {
    const std::size_t at = bytes_.size();
    bytes_.insert(bytes_.end(), chars.begin(), chars.end());
    return at;
  }
  void zeros(std::size_t count) { bytes_.resize(bytes_.size() + count, 0); }
  // Never shrinks: a writer already past size is left as it is, so a miscounted header has to be
  // caught by a size check before the padding.
  void padTo(std::size_t size) {
    if (bytes_.size() < size) bytes_.resize(size, 0);
  }
  // Counts from the start of the writer, not of the block being written.
  void align(std::size_t alignment) { padTo((bytes_.size() + alignment - 1) / alignment * alignment); }

 private:
  // Lowest byte first, so 0x5A4D becomes 4D 5A. The value is 64 bits wide, which keeps the shift
  // defined for the last byte of a u64.
  std::size_t put(std::uint64_t value, int width) {
    const std::size_t at = bytes_.size();
    for (int i = 0; i < width; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return at;
  }

  Bytes bytes_;
};

// Version parts 2 and 40 give 0x00020028.
std::uint32_t HighLow(std::uint16_t high, std::uint16_t low) { return std::uint32_t{high} << 16 | low; }

Bytes FixedFileInfo(const VersionInfo& info, BlockForm form) {
  Writer w;
  w.u32(FixedInfoSignature);
  w.u32(0x00010000);  // dwStrucVersion 1.0
  w.u32(HighLow(info.fileVersion[0], info.fileVersion[1]));
  w.u32(HighLow(info.fileVersion[2], info.fileVersion[3]));
  w.u32(HighLow(info.productVersion[0], info.productVersion[1]));
  w.u32(HighLow(info.productVersion[2], info.productVersion[3]));
  w.u32(0x3F);                                                 // dwFileFlagsMask
  w.u32(0);                                                    // dwFileFlags
  w.u32(form == BlockForm::Bits32 ? 0x00040004 : 0x00000001);  // VOS_NT_WINDOWS32, VOS__WINDOWS16
  w.u32(2);                                                    // VFT_DLL
  w.u32(0);                                                    // dwFileSubtype
  w.u32(0);                                                    // dwFileDateMS
  w.u32(0);                                                    // dwFileDateLS
  Bytes bytes = std::move(w.bytes());
  // The 13 fields above take 52 bytes. A shorter rootValueLength cuts the tail off and a longer
  // one adds zeros, so the value has as many bytes as RootNode declares for it.
  bytes.resize(info.rootValueLength, 0);
  return bytes;
}

// A node of the version block tree, written in either form.
struct Node {
  std::string key;
  // Becomes wType in the 32-bit form; the 16-bit form has no such field and drops it.
  bool isText = false;
  // Already encoded for the form it is written in; WriteNode copies it unchanged.
  Bytes value;
  std::uint16_t valueLength = 0;  // as declared: bytes, or characters of a text value
  std::vector<Node> children;
};

// In the 32-bit form each character gets a zero high byte, so "1.0" takes 8 bytes with its
// terminator, in the 16-bit form 4. The declared length is 4 either way.
Node TextNode(std::string key, std::string_view text, BlockForm form) {
  Node node{std::move(key), true, {}, 0, {}};
  // The declared length of a text value counts characters with the terminator in both forms.
  for (char c : text) {
    node.value.push_back(static_cast<std::uint8_t>(c));
    if (form == BlockForm::Bits32) node.value.push_back(0);
  }
  node.value.push_back(0);
  if (form == BlockForm::Bits32) node.value.push_back(0);
  node.valueLength = Narrow16(text.size() + 1);
  return node;
}

// Block offsets of the root, from the start of the writer.
struct RootOffsets {
  // wType is NoField in the 16-bit form, and firstChild is NoField for a node without children.
  std::size_t wLength, wValueLength, wType, key, value, firstChild;
};

// Writes the node and then, recursively, its children. The length is only known after the last
// child, so a zero holds its place until then. The offsets returned by the inner calls are
// dropped; only the root's reach the layout.
RootOffsets WriteNode(Writer& w, const Node& node, BlockForm form) {
  RootOffsets at{};
  const std::size_t start = w.size();
  at.wLength = w.u16(0);
  at.wValueLength = w.u16(node.valueLength);
  // Without wType the key starts at byte 4 of the block instead of 6.
  at.wType = NoField;
  if (form == BlockForm::Bits32) at.wType = w.u16(node.isText ? 1 : 0);
  at.key = w.size();
  for (char c : node.key) {
    w.u8(static_cast<std::uint8_t>(c));
    if (form == BlockForm::Bits32) w.u8(0);
  }
  w.u8(0);
  if (form == BlockForm::Bits32) w.u8(0);
  // Padding counts from the block's start; every block here starts at a multiple of 4 from the
  // resource's start, so aligning the writer is the same thing.
  w.align(4);
  // For the root key of 15 characters, the 32-bit form ends at 6 + 32 = 38 and the value starts at
  // 40. In the 16-bit form the key ends at 4 + 16 = 20, which needs no padding. An empty value
  // still gets the offset where it would start.
  at.value = w.append(node.value);
  at.firstChild = NoField;
  for (const Node& child : node.children) {
    // Padding goes before a child, never after the last one, so it counts in the parent's length
    // but not in that of the child before it.
    w.align(4);
    // Taken after the alignment, so that it points at the child's length field and not at padding.
    if (at.firstChild == NoField) at.firstChild = w.size();
    WriteNode(w, child, form);
  }
  // Covers the header, key, padding, value and all children. Two bytes are overwritten in place,
  // so the size of the writer does not change.
  const std::uint16_t length = Narrow16(w.size() - start);
  w.bytes()[at.wLength] = static_cast<std::uint8_t>(length & 0xFF);
  w.bytes()[at.wLength + 1] = static_cast<std::uint8_t>(length >> 8);
  return at;
}

// Goes from the highest four bits to the lowest and keeps leading zeros, since the string table
// key needs exactly eight digits: 0x0409 gives "0409".
std::string HexWord(std::uint16_t value) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string text;
  for (int shift = 12; shift >= 0; shift -= 4) text += Digits[(value >> shift) & 0xF];
  return text;
}

// Without stringFileInfo the root has no children, and its block ends with the fixed info.
Node RootNode(const VersionInfo& info, BlockForm form, std::uint16_t language) {
  Node root{"VS_VERSION_INFO", false, FixedFileInfo(info, form), info.rootValueLength, {}};
  if (info.stringFileInfo) {
    // 0x04B0 is code page 1200, UTF-16, and 0x04E4 is 1252, to match the character width TextNode
    // writes.
    const std::uint16_t codePage = form == BlockForm::Bits32 ? 0x04B0 : 0x04E4;
    Node table{HexWord(language) + HexWord(codePage), true, {}, 0, {}};
    table.children.push_back(TextNode("FileVersion", info.fileVersionString, form));
    table.children.push_back(TextNode("CompanyName", "Fixture Works", form));
    Node strings{"StringFileInfo", true, {}, 0, {}};
    strings.children.push_back(std::move(table));
    root.children.push_back(std::move(strings));

    // Language and code page come in the same order as in the table's key, so a reader can form
    // that key from the translation. The declared length of 4 is the size of these two words in
    // bytes.
    Writer translation;
    translation.u16(language);
    translation.u16(codePage);
    Node var{"Translation", false, translation.bytes(), 4, {}};
    Node vars{"VarFileInfo", true, {}, 0, {}};
    vars.children.push_back(std::move(var));
    root.children.push_back(std::move(vars));
  }
  return root;
}

// Writes the root block into w at its current end and returns its layout in w's offsets.
VersionBlockLayout WriteVersionBlock(Writer& w, const VersionInfo& info, BlockForm form, std::uint16_t language) {
  VersionBlockLayout layout;
  // WriteNode aligns by the writer's position, so w must stand at a multiple of 4 here. The
  // callers pass an empty writer.
  layout.start = w.size();
  const RootOffsets at = WriteNode(w, RootNode(info, form, language), form);
  layout.size = w.size() - layout.start;
  layout.wLength = at.wLength;
  layout.wValueLength = at.wValueLength;
  layout.wType = at.wType;
  layout.key = at.key;
  layout.value = at.value;
  layout.firstChild = at.firstChild;
  return layout;
}

// NoField has to survive the move: adding to it would turn the marker for a missing field into an
// ordinary looking offset. The size is a length and stays as it is.
VersionBlockLayout Shifted(VersionBlockLayout layout, std::size_t by) {
  for (std::size_t* field : {&layout.start, &layout.wLength, &layout.wValueLength, &layout.wType, &layout.key,
                             &layout.value, &layout.firstChild}) {
    if (*field != NoField) *field += by;
  }
  return layout;
}

void WriteDosHeader(Writer& w) {
  w.u16(0x5A4D);  // "MZ"
  w.u16(0x90);    // bytes on the last page
  w.u16(3);       // pages
  w.u16(0);       // relocations
  w.u16(4);       // header paragraphs
  w.u16(0);       // minimum extra paragraphs
  w.u16(0xFFFF);  // maximum extra paragraphs
  w.u16(0);       // ss
  w.u16(0xB8);    // sp
  w.u16(0);       // checksum
  w.u16(0);       // ip
  w.u16(0);       // cs
  w.u16(0x40);    // relocation table
  // Fills the header fields not written above with zeros, so that the next field lands at 0x3C,
  // where a loader looks for the offset of the new header.
  w.padTo(0x3C);
  w.u32(DosStubEnd);  // e_lfanew
  // A stub that prints nothing and exits: mov ax, 4C01h; int 21h.
  const std::uint8_t stub[] = {0xB8, 0x01, 0x4C, 0xCD, 0x21};
  w.append(stub);
  // The PE or NE header follows directly, and BuildPe and BuildNe both count their offsets from
  // this position.
  w.padTo(DosStubEnd);
}

struct PeResourceSection {
  Bytes bytes;
  ImageLayout tree;  // offsets relative to the section's start
};

// The resource tree as it is written: types, their names, and the languages under each name.
struct TreeLeaf {
  std::uint16_t language = 0;
  Bytes data;
  bool isVersionBlock = false;
  VersionBlockLayout block;             // within data, for a version block
  std::size_t askedLanguage = NoField;  // index into the languages asked for
};

struct TreeName {
  std::uint16_t id = 0;
  std::string name;  // a string name instead of the ID when not empty
  std::vector<TreeLeaf> leaves;
  // Marks the one resource whose directory entries go into the layout; the others are only
  // neighbors.
  bool isAskedResource = false;
};

struct TreeType {
  std::uint16_t id = 0;
  std::vector<TreeName> names;
};

// The block is written into a writer of its own, so its offsets count from the start of the leaf's
// data until BuildPeResources knows where that data goes.
TreeLeaf VersionLeaf(std::uint16_t language, const VersionInfo& info) {
  Writer block;
  TreeLeaf leaf;
  leaf.language = language;
  leaf.isVersionBlock = true;
  leaf.block = WriteVersionBlock(block, info, BlockForm::Bits32, language);
  leaf.data = std::move(block.bytes());
  return leaf;
}

// Puts the requested resource among neighbors a reader must pass over: other names under the
// version type, whose blocks carry DecoyVersion, and other types with filler data.
std::vector<TreeType> ResourceTree(const ImagePlan& plan) {
  TreeName resource;
  resource.id = plan.nameId;
  resource.name = plan.stringName;
  resource.isAskedResource = true;
  for (std::size_t i = 0; i < plan.languages.size(); ++i) {
    resource.leaves.push_back(VersionLeaf(plan.languages[i].language, plan.languages[i].version));
    // Ties the leaf to its place in the plan, so that layout.languages[i] describes
    // plan.languages[i]. Leaves keep the plan's order; unlike names and types they are not sorted.
    resource.leaves.back().askedLanguage = i;
  }
  TreeType version{RtVersion, {}};
  for (std::uint16_t id : plan.otherNameIds) {
    VersionInfo decoy;
    decoy.fileVersion = DecoyVersion;
    version.names.push_back(TreeName{id, {}, {VersionLeaf(LanguageEnglishUs, decoy)}, false});
  }
  version.names.push_back(std::move(resource));
  // Named entries come first, then the IDs in ascending order, as the format requires.
  std::stable_sort(version.names.begin(), version.names.end(), [](const TreeName& a, const TreeName& b) {
    // Only the requested resource can have a string name, and it then goes first. Otherwise IDs
    // decide: a requested ID 1 comes before decoys 2 and 3 although it was added last. With equal
    // IDs the decoy stays in front, as the sort is stable.
    if (a.name.empty() != b.name.empty()) return !a.name.empty();
    return a.name.empty() && a.id < b.id;
  });

  std::vector<TreeType> types{std::move(version)};
  for (std::uint16_t id : plan.otherTypes) {
    TreeLeaf leaf;
    leaf.language = LanguageEnglishUs;
    leaf.data.assign(16, 0x5A);
    types.push_back(TreeType{id, {TreeName{1, {}, {std::move(leaf)}, false}}});
  }
  // Version is type 16, so with other types 3 and 24 it ends up between them.
  std::stable_sort(types.begin(), types.end(), [](const TreeType& a, const TreeType& b) { return a.id < b.id; });
  return types;
}

void Patch32(Writer& w, std::size_t at, std::uint32_t value) { PutU32(w.bytes(), at, value); }

// Writes the tree breadth first: all directories, then the data entries, the name strings and
// the resources themselves, each level's offsets patched in once the next level is placed.
PeResourceSection BuildPeResources(const ImagePlan& plan, std::uint32_t sectionRva) {
  std::vector<TreeType> types = ResourceTree(plan);
  PeResourceSection out;
  ImageLayout& t = out.tree;
  Writer w;

  struct Counts {
    std::size_t named, ids;
  };
  // Writes the 16 bytes of a directory header and returns the offsets of its two counts. The
  // entries must follow at once, named ones first, 8 bytes each.
  auto directory = [&w](std::size_t namedCount, std::size_t idCount) {
    w.u32(0);  // Characteristics
    w.u32(0);  // TimeDateStamp
    w.u16(0);  // MajorVersion
    w.u16(0);  // MinorVersion
    const std::size_t named = w.u16(Narrow16(namedCount));
    const std::size_t ids = w.u16(Narrow16(idCount));
    return Counts{named, ids};
  };

  t.resourceRoot = 0;
  const Counts root = directory(0, types.size());
  t.typeNamedCount = root.named;
  t.typeIdCount = root.ids;
  std::vector<std::size_t> typeEntries;
  for (const TreeType& type : types) {
    // An entry is the ID or name followed by the offset, 4 bytes each, which is why the offset
    // field is at name + 4.
    const std::size_t name = w.u32(type.id);
    if (type.id == RtVersion) {
      t.typeEntryName = name;
      t.typeEntryOffset = name + 4;
    }
    // Zero for now: the name directory this points to has no position until the whole root
    // directory is written.
    typeEntries.push_back(w.u32(0));
  }

  std::vector<std::vector<std::size_t>> nameEntries(types.size());
  for (std::size_t ti = 0; ti < types.size(); ++ti) {
    // The high bit says that the entry leads to another directory. Offsets count from the start of
    // the section: with a single type the root takes 16 + 8 bytes, so the entry becomes
    // 0x80000018.
    Patch32(w, typeEntries[ti], HighBit | Narrow32(w.size()));
    const bool isVersion = types[ti].id == RtVersion;
    if (isVersion) t.nameDirectory = w.size();
    const std::size_t named = static_cast<std::size_t>(std::count_if(
        types[ti].names.begin(), types[ti].names.end(), [](const TreeName& n) { return !n.name.empty(); }));
    const Counts counts = directory(named, types[ti].names.size() - named);
    if (isVersion) {
      t.nameNamedCount = counts.named;
      t.nameIdCount = counts.ids;
    }
    for (const TreeName& name : types[ti].names) {
      const std::size_t at = w.u32(name.id);  // a string name is patched in below
      if (name.isAskedResource) {
        t.nameEntryName = at;
        t.nameEntryOffset = at + 4;
      }
      nameEntries[ti].push_back(w.u32(0));
    }
  }

  std::vector<std::size_t> languageEntries;  // one per leaf, in tree order
  for (std::size_t ti = 0; ti < types.size(); ++ti) {
    for (std::size_t ni = 0; ni < types[ti].names.size(); ++ni) {
      const TreeName& name = types[ti].names[ni];
      Patch32(w, nameEntries[ti][ni], HighBit | Narrow32(w.size()));
      if (name.isAskedResource) t.languageDirectory = w.size();
      const Counts counts = directory(0, name.leaves.size());
      if (name.isAskedResource) {
        t.languageNamedCount = counts.named;
        t.languageIdCount = counts.ids;
        // The requested resource has one leaf per language of the plan, so each askedLanguage is a
        // valid index here. This has to happen before the leaves below store their offsets.
        t.languages.resize(name.leaves.size());
      }
      for (const TreeLeaf& leaf : name.leaves) {
        const std::size_t at = w.u32(leaf.language);
        if (leaf.askedLanguage != NoField) t.languages[leaf.askedLanguage].entryName = at;
        languageEntries.push_back(w.u32(0));
      }
    }
  }

  // Visits the leaves in the order in which the loop above filled languageEntries, so that index
  // li means the same leaf in both. The pointers stay valid because the tree is not changed from
  // here on.
  std::vector<TreeLeaf*> leaves;
  for (TreeType& type : types) {
    for (TreeName& name : type.names) {
      for (TreeLeaf& leaf : name.leaves) leaves.push_back(&leaf);
    }
  }
  std::vector<std::size_t> dataEntries;
  for (std::size_t li = 0; li < leaves.size(); ++li) {
    // No high bit here: the entry leads to a data entry and not to a further directory.
    Patch32(w, languageEntries[li], Narrow32(w.size()));
    dataEntries.push_back(w.u32(0));  // OffsetToData, Size: patched once the data is placed
    w.u32(0);
    w.u32(0);  // CodePage
    w.u32(0);  // Reserved
    if (leaves[li]->askedLanguage != NoField) {
      LanguageLayout& language = t.languages[leaves[li]->askedLanguage];
      language.entryOffset = language.entryName + 4;
      language.dataRva = dataEntries.back();
      language.dataSize = dataEntries.back() + 4;
    }
  }

  for (std::size_t ti = 0; ti < types.size(); ++ti) {
    for (std::size_t ni = 0; ni < types[ti].names.size(); ++ni) {
      const std::string& text = types[ti].names[ni].name;
      if (text.empty()) continue;
      // nameEntries holds the positions of the offset fields, so the name field is 4 bytes before.
      // The ID written there is replaced by the offset of the string, with the high bit to mark it
      // as one.
      Patch32(w, nameEntries[ti][ni] - 4, HighBit | Narrow32(w.size()));
      w.u16(Narrow16(text.size()));
      // The cast to an unsigned byte prevents sign extension: 0xE9 becomes 0x00E9, not 0xFFE9. The
      // string carries its length in front and no terminator.
      for (char c : text) w.u16(static_cast<std::uint8_t>(c));
    }
  }

  for (std::size_t li = 0; li < leaves.size(); ++li) {
    const TreeLeaf& leaf = *leaves[li];
    w.align(4);
    // The block aligns its fields from its own start, which is what a reader must do too.
    if (leaf.isVersionBlock) w.zeros(plan.blockMisalignment % 4);
    const std::size_t at = w.append(leaf.data);
    // Unlike the offsets in the directories, a data entry holds an address in the mapped image.
    // Data at 0x58 of a section at 0x1000 gets 0x1058, which is why the section's address must be
    // settled before the tree is written.
    const std::uint32_t rva = sectionRva + Narrow32(at);
    Patch32(w, dataEntries[li], rva);
    Patch32(w, dataEntries[li] + 4, Narrow32(leaf.data.size()));
    if (leaf.askedLanguage != NoField) {
      t.languages[leaf.askedLanguage].rva = rva;
      t.languages[leaf.askedLanguage].block = Shifted(leaf.block, at);
    }
  }
  out.bytes = std::move(w.bytes());
  return out;
}

// Turns offsets within the section into offsets within the file, by the section's raw position.
// The rva of each language is an address and not a file offset, so it is copied unchanged.
void ShiftTree(ImageLayout& layout, const ImageLayout& tree, std::size_t by) {
  auto shift = [by](std::size_t value) { return value == NoField ? NoField : value + by; };
  layout.resourceRoot = shift(tree.resourceRoot);
  layout.typeNamedCount = shift(tree.typeNamedCount);
  layout.typeIdCount = shift(tree.typeIdCount);
  layout.typeEntryName = shift(tree.typeEntryName);
  layout.typeEntryOffset = shift(tree.typeEntryOffset);
  layout.nameDirectory = shift(tree.nameDirectory);
  layout.nameNamedCount = shift(tree.nameNamedCount);
  layout.nameIdCount = shift(tree.nameIdCount);
  layout.nameEntryName = shift(tree.nameEntryName);
  layout.nameEntryOffset = shift(tree.nameEntryOffset);
  layout.languageDirectory = shift(tree.languageDirectory);
  layout.languageNamedCount = shift(tree.languageNamedCount);
  layout.languageIdCount = shift(tree.languageIdCount);
  layout.languages = tree.languages;
  for (LanguageLayout& language : layout.languages) {
    language.entryName = shift(language.entryName);
    language.entryOffset = shift(language.entryOffset);
    language.dataRva = shift(language.dataRva);
    language.dataSize = shift(language.dataSize);
    language.block = Shifted(language.block, by);
  }
}

BuiltImage BuildPe(const ImagePlan& plan) {
  const bool plus = plan.format == ImageFormat::Pe32Plus;
  const std::uint16_t sectionCount = plan.codeSectionFirst ? 2 : 1;
  // 96 + 8 * 16 = 224 bytes for PE32 and 112 + 8 * 16 = 240 for PE32+.
  const std::uint16_t optionalSize = Narrow16((plus ? 112 : 96) + 8 * DataDirectoryCount);
  // The signature takes 4 bytes, the file header 20 and each section header 40. PE32 with one
  // section ends at 0x1A0, which rounds up to 0x200.
  const std::uint32_t headersEnd = DosStubEnd + 4 + 20 + optionalSize + 40u * sectionCount;
  const std::uint32_t sizeOfHeaders = AlignUp(headersEnd, FileAlignment);

  // Sections: an optional code section of one file-alignment unit, then the resources.
  const std::uint32_t codeRva = SectionAlignment;
  const std::uint32_t codeRaw = sizeOfHeaders;
  const std::uint32_t codeSize = FileAlignment;
  const std::uint32_t resourceRva = plan.codeSectionFirst ? codeRva + SectionAlignment : SectionAlignment;
  const std::uint32_t resourceRaw = plan.codeSectionFirst ? codeRaw + codeSize : sizeOfHeaders;
  // Built before any header is written, since the section's size goes into the optional header,
  // the data directory and the section header.
  const PeResourceSection resources = BuildPeResources(plan, resourceRva);
  const std::uint32_t resourceSize = Narrow32(resources.bytes.size());
  const std::uint32_t sizeOfImage = AlignUp(resourceRva + resourceSize, SectionAlignment);

  BuiltImage image;
  ImageLayout& l = image.layout;
  Writer w;
  WriteDosHeader(w);

  l.peSignature = w.u32(0x00004550);  // "PE\0\0"
  l.machine = w.u16(plus ? MachineAmd64 : MachineI386);
  l.numberOfSections = w.u16(sectionCount);
  w.u32(0);  // TimeDateStamp
  w.u32(0);  // PointerToSymbolTable
  w.u32(0);  // NumberOfSymbols
  l.sizeOfOptionalHeader = w.u16(optionalSize);
  // executable, DLL; 32-bit machine or large-address aware
  w.u16(plus ? 0x2022 : 0x2102);

  const std::size_t optional = w.size();
  l.optionalMagic = w.u16(plus ? Pe32PlusMagic : Pe32Magic);
  w.u8(14);  // linker version
  w.u8(0);
  w.u32(plan.codeSectionFirst ? codeSize : 0);  // SizeOfCode
  w.u32(AlignUp(resourceSize, FileAlignment));  // SizeOfInitializedData
  w.u32(0);                                     // SizeOfUninitializedData
  w.u32(0);                                     // AddressOfEntryPoint: a DLL without one
  w.u32(codeRva);                               // BaseOfCode
  // Both branches write 8 bytes: PE32+ has no BaseOfData but a wider ImageBase. The 16 bytes by
  // which its header is longer come from the four stack and heap sizes below.
  if (plus) {
    w.u64(0x180000000);  // ImageBase
  } else {
    w.u32(resourceRva);  // BaseOfData
    w.u32(0x10000000);   // ImageBase
  }
  w.u32(SectionAlignment);
  w.u32(FileAlignment);
  w.u16(plus ? 6 : 4);  // operating system version
  w.u16(0);
  w.u16(1);  // image version
  w.u16(0);
  w.u16(plus ? 6 : 4);  // subsystem version
  w.u16(0);
  w.u32(0);  // Win32VersionValue
  l.sizeOfImage = w.u32(sizeOfImage);
  w.u32(sizeOfHeaders);
  w.u32(0);                                                              // CheckSum
  w.u16(2);                                                              // Subsystem: Windows GUI
  w.u16(0);                                                              // DllCharacteristics
  for (std::uint32_t size : {0x100000u, 0x1000u, 0x100000u, 0x1000u}) {  // stack and heap
    if (plus) {
      w.u64(size);
    } else {
      w.u32(size);
    }
  }
  w.u32(0);  // LoaderFlags
  l.numberOfRvaAndSizes = w.u32(DataDirectoryCount);
  for (std::uint32_t i = 0; i < DataDirectoryCount; ++i) {
    const bool isResource = i == ResourceDirectoryIndex;
    const std::size_t rva = w.u32(isResource ? resourceRva : 0);
    const std::size_t size = w.u32(isResource ? resourceSize : 0);
    if (isResource) {
      l.resourceDirectoryRva = rva;
      l.resourceDirectorySize = size;
    }
  }
  // The size was already written into the file header from a formula, so a field added or removed
  // above without changing that formula stops here.
  if (w.size() - optional != optionalSize) throw std::logic_error("optional header size");

  // Returns the start of the 40-byte header. A name longer than 8 characters is cut; a shorter one
  // is filled with zeros.
  auto sectionHeader = [&](std::string_view name, std::uint32_t virtualSize, std::uint32_t rva, std::uint32_t rawSize,
                           std::uint32_t raw, std::uint32_t flags) {
    const std::size_t at = w.size();
    char field[8] = {};
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 8), field);
    for (char c : field) w.u8(static_cast<std::uint8_t>(c));
    w.u32(virtualSize);
    w.u32(rva);
    w.u32(rawSize);
    w.u32(raw);
    w.u32(0);  // PointerToRelocations
    w.u32(0);  // PointerToLinenumbers
    w.u16(0);  // NumberOfRelocations
    w.u16(0);  // NumberOfLinenumbers
    w.u32(flags);
    return at;
  };
  if (plan.codeSectionFirst) sectionHeader(".text", codeSize, codeRva, codeSize, codeRaw, CodeCharacteristics);
  // The virtual size is the exact length of the resources, while the raw size is rounded up to
  // whole file-alignment units. The layout offsets below follow the field order that the lambda
  // writes.
  l.sectionHeader = sectionHeader(plan.sectionName, resourceSize, resourceRva, AlignUp(resourceSize, FileAlignment),
                                  resourceRaw, DataCharacteristics);
  l.sectionName = l.sectionHeader;
  l.sectionVirtualSize = l.sectionHeader + 8;
  l.sectionVirtualAddress = l.sectionHeader + 12;
  l.sectionSizeOfRawData = l.sectionHeader + 16;
  l.sectionPointerToRawData = l.sectionHeader + 20;
  l.sectionCharacteristics = l.sectionHeader + 36;
  l.sectionRva = resourceRva;

  w.padTo(sizeOfHeaders);
  if (plan.codeSectionFirst) {
    w.u8(0xC3);  // ret
    w.padTo(codeRaw + codeSize);
  }
  w.append(resources.bytes);
  // Fills the last unit, so that the raw size stated in the section header is really there in the
  // file. Make in FarImages.cpp copies that many bytes.
  w.align(FileAlignment);
  ShiftTree(l, resources.tree, resourceRaw);

  image.bytes = std::move(w.bytes());
  return image;
}

// All table offsets are computed before anything is written, because the header in front of the
// tables holds them. The order of the writes below has to match the order of these sums.
BuiltImage BuildNe(const ImagePlan& plan) {
  if (plan.neAlignmentShift > 15) throw std::invalid_argument("NE alignment shift above 15");
  const std::uint32_t unit = 1u << plan.neAlignmentShift;
  BuiltImage image;
  ImageLayout& l = image.layout;
  Writer w;
  WriteDosHeader(w);

  // The tables after the header, in the usual order, each at its offset from the NE header.
  const bool named = !plan.stringName.empty();
  constexpr std::string_view ModuleName = "FIXTURE";
  const std::uint32_t resourceTable = NeHeaderSize;
  // The resource table is 2 bytes of alignment shift, 8 of type header, 12 for the one resource
  // and 2 for the end marker.
  const std::uint32_t resourceNames = resourceTable + 2 + 8 + 12 + 2;
  const std::uint32_t residentNames = resourceNames + (named ? 1 + Narrow32(plan.stringName.size()) : 0) + 1;
  const std::uint32_t moduleReferences = residentNames + 1 + Narrow32(ModuleName.size()) + 2 + 1;
  const std::uint32_t importedNames = moduleReferences;  // no module references
  const std::uint32_t entryTable = importedNames + 1;
  // Counted from the start of the file, unlike the other table offsets, hence the added
  // DosStubEnd. Without a string name this is 128 + 101 + 1 = 230.
  const std::uint32_t nonResidentNames = DosStubEnd + entryTable + 1;

  l.neSignature = w.u16(0x454E);  // "NE"
  w.u8(5);                        // linker version
  w.u8(10);
  w.u16(Narrow16(entryTable));
  w.u16(1);                       // entry table length
  w.u32(0);                       // CRC
  w.u16(0x8001);                  // library, single data
  w.u16(0);                       // automatic data segment
  w.u16(0);                       // heap
  w.u16(0);                       // stack
  w.u32(0);                       // CS:IP
  w.u32(0);                       // SS:SP
  w.u16(0);                       // segments
  w.u16(0);                       // module references
  w.u16(1);                       // non-resident name table size
  w.u16(Narrow16(NeHeaderSize));  // segment table (empty)
  l.neResourceTableOffset = w.u16(Narrow16(resourceTable));
  l.neResidentNameTableOffset = w.u16(Narrow16(residentNames));
  w.u16(Narrow16(moduleReferences));
  w.u16(Narrow16(importedNames));
  w.u32(nonResidentNames);
  w.u16(0);                      // movable entries
  w.u16(plan.neAlignmentShift);  // segment alignment shift
  w.u16(0);                      // resource segments
  w.u8(2);                       // target: Windows
  w.u8(0);
  w.u16(0);  // fast-load area
  w.u16(0);
  w.u16(0);
  w.u16(0x030A);  // expected Windows version 3.10

  Writer block;
  // An NE image carries a single block, so only the first language's version is used. The
  // conditional yields a temporary, which the reference keeps alive to the end of the function.
  const VersionInfo& info = plan.languages.empty() ? VersionInfo{} : plan.languages.front().version;
  const VersionBlockLayout blockLayout = WriteVersionBlock(block, info, BlockForm::Bits16, LanguageEnglishUs);
  const std::uint32_t headersEnd = nonResidentNames + 1;
  const std::uint32_t blockOffset = AlignUp(headersEnd, unit);
  // Lengths count in alignment units, rounded up: with a shift of 4, a block of 100 bytes takes 7
  // units, or 112 bytes.
  const std::uint32_t blockUnits = AlignUp(Narrow32(blockLayout.size), unit) / unit;

  l.neResourceTable = w.size();
  l.neAlignmentShift = w.u16(plan.neAlignmentShift);
  l.neTypeId = w.u16(NeIntegerId | RtVersion);
  l.neTypeCount = w.u16(1);
  w.u32(0);  // reserved
  // blockOffset is a multiple of unit, so the division is exact: tables ending at 231 with a shift
  // of 4 put the block at 240, stored as 15. A quotient above 65535 throws.
  l.neResourceOffset = w.u16(Narrow16(blockOffset / unit));
  l.neResourceLength = w.u16(Narrow16(blockUnits));
  w.u16(0x0C50);  // moveable, pure, discardable
  // With the high bit set this is an integer ID, so ID 1 is stored as 0x8001. Without it, it is
  // the offset of a string, counted from the start of the resource table.
  l.neResourceId = w.u16(named ? Narrow16(resourceNames - resourceTable) : Narrow16(NeIntegerId | plan.nameId));
  w.u16(0);  // handle
  w.u16(0);  // usage
  // A type ID of zero ends the list of types.
  l.neTableEnd = w.u16(0);
  if (named) {
    w.u8(static_cast<std::uint8_t>(plan.stringName.size()));
    w.text(plan.stringName);
  }
  w.u8(0);  // end of the resource names

  w.u8(static_cast<std::uint8_t>(ModuleName.size()));
  w.text(ModuleName);
  w.u16(0);  // ordinal
  w.u8(0);   // end of the resident names
  w.u8(0);   // imported names: one empty entry
  w.u8(0);   // entry table: no bundles
  w.u8(0);   // non-resident names: none
  // Has to come before the padding, which would hide tables that came out too short.
  if (w.size() != headersEnd) throw std::logic_error("NE table layout");

  w.padTo(blockOffset);
  w.append(block.bytes());
  // Extends the file to the end of the last unit, so that the length in the resource table does
  // not run past the end.
  w.padTo(std::size_t{blockOffset} + std::size_t{blockUnits} * unit);
  l.neBlock = Shifted(blockLayout, blockOffset);

  image.bytes = std::move(w.bytes());
  return image;
}

}  // namespace

// Gives the block without an image around it, so the layout's offsets count from the first byte of
// the result.
BuiltBlock BuildVersionBlock(const VersionInfo& info, BlockForm form) {
  Writer w;
  BuiltBlock built;
  built.layout = WriteVersionBlock(w, info, form, LanguageEnglishUs);
  built.bytes = std::move(w.bytes());
  return built;
}

// BuildNe leaves languages empty and fills neBlock, so the index has no effect for NE images. For
// the others an index past the last language throws std::out_of_range.
const VersionBlockLayout& BuiltImage::block(std::size_t language) const {
  if (layout.languages.empty()) return layout.neBlock;
  return layout.languages.at(language).block;
}

// The span points into this image's bytes and is valid only while they live and are not
// reallocated.
std::span<const std::uint8_t> BuiltImage::blockBytes(std::size_t language) const {
  const VersionBlockLayout& b = block(language);
  return std::span<const std::uint8_t>(bytes).subspan(b.start, b.size);
}

BuiltImage BuildImage(const ImagePlan& plan) { return plan.format == ImageFormat::Ne ? BuildNe(plan) : BuildPe(plan); }

Bytes BuildImageWithVersion(ImageFormat format, const VersionParts& fileVersion) {
  ImagePlan plan;
  plan.format = format;
  plan.languages.front().version.fileVersion = fileVersion;
  return BuildImage(plan).bytes;
}

// at() throws std::out_of_range past the end, so the Put functions overwrite bytes but never
// extend the image.
void PutU8(Bytes& bytes, std::size_t offset, std::uint8_t value) { bytes.at(offset) = value; }

void PutU16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
  PutU8(bytes, offset, static_cast<std::uint8_t>(value & 0xFF));
  PutU8(bytes, offset + 1, static_cast<std::uint8_t>(value >> 8));
}

// Written byte by byte from the lowest, so the offset needs no alignment. If the field crosses the
// end, the bytes before it are already changed when the exception comes.
void PutU32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  PutU16(bytes, offset, static_cast<std::uint16_t>(value & 0xFFFF));
  PutU16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

// Not range-checked, unlike PutU8: the caller has to make sure that offset + 1 is within bytes.
std::uint16_t GetU16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// The upper half is widened before the shift, since as an int a value of 0x8000 or more would not
// fit after it.
std::uint32_t GetU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return GetU16(bytes, offset) | std::uint32_t{GetU16(bytes, offset + 2)} << 16;
}

bool WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing before the last test lets a failed flush count as a failure too.
  out.close();
  return static_cast<bool>(out);
}

std::string FormatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::Pe32: return "pe32";
    case ImageFormat::Pe32Plus: return "pe32plus";
    case ImageFormat::Ne: return "ne";
  }
  // Reached only for a value that is none of the enumerators above.
  return "?";
}

}  // namespace TestSupport
