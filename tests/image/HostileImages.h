// The hostile images of the reader's tests, shared with the tests that hand them to the system's
// own calls: the intact images they are made from, the table of one-field corruptions, the files
// whose offsets point far outside what they hold, and all of them together, each truncation too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "image/VersionResource.h"
#include "tests/image/MemoryImage.h"
#include "tests/support/ImageBuilder.h"

namespace ImageTest {

inline constexpr TestSupport::VersionParts Right{2, 40, 4512, 1};

// The intact files the table breaks: a PE32 and a PE32+ with resource types before and after
// RT_VERSION and a full block, and an NE file, each of version Right.
[[nodiscard]] TestSupport::BuiltImage IntactImage(TestSupport::ImageFormat format);

using FieldAt = std::function<std::size_t(const TestSupport::BuiltImage&)>;
using FieldValue = std::function<std::uint32_t(const TestSupport::BuiltImage&)>;

// One field of an intact image set to something it should not be, and what the reader may make
// of the result.
struct Corruption {
  std::string name;
  FieldAt at;
  int width;  // 1, 2 or 4 bytes
  FieldValue value;
  Expect expect;
  // For the kept mends: why there is no version, as the differential tells them apart.
  Image::Refusal why = Image::Refusal::None;
};

void PrintTo(const Corruption& corruption, std::ostream* os);

[[nodiscard]] std::vector<Corruption> PeCorruptions();  // for PE32 and PE32+ alike
[[nodiscard]] std::vector<Corruption> NeCorruptions();

// The intact image's bytes with the corruption applied; empty when the image has no such field.
[[nodiscard]] TestSupport::Bytes Corrupted(const TestSupport::BuiltImage& intact, const Corruption& corruption);

struct HostileFile {
  std::string name;
  TestSupport::Bytes bytes;
  Expect expect;  // what the reader may make of it
};

// Files that point far outside what they hold in more than one field: a tree that goes on in
// another section, a second language that leads outside the file, NE type tables that walk off
// the table; and root keys that run on far into the block.
[[nodiscard]] std::vector<HostileFile> FarPointingFiles();

// Every hostile file here: each truncation of the three intact images, each corruption of the
// table on each format it applies to, and the far-pointing files, under names that say which.
[[nodiscard]] std::vector<HostileFile> AllHostileFiles();

}  // namespace ImageTest
