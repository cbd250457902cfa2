// Images whose code section lies at RVA 0, over the headers, each changed in one way that the
// image loader or the system's reader tells apart; and sections without raw bytes whose pointer
// lies past the file's end. Shared with the tests that hand them to the system's own calls.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "image/VersionResource.h"
#include "tests/image/MemoryImage.h"
#include "tests/support/ImageBuilder.h"

namespace ImageTest {

struct SectionAtZeroFile {
  std::string name;
  TestSupport::Bytes bytes;
  Expect expect;  // Right (version Right) or None
  Image::Refusal why = Image::Refusal::None;
};

void PrintTo(const SectionAtZeroFile& file, std::ostream* os);

// A PE32 of version Right (in ImageTest) with a code section and the resource section.
[[nodiscard]] std::vector<SectionAtZeroFile> SectionAtZeroFiles();

}  // namespace ImageTest
