// Writes the fuzzer's seed files into the directory given: small images of every form the
// reader knows, each a starting point for the fuzzer to break.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ImageBuilder.h"

using namespace TestSupport;

namespace {

// Every plan starts here. The version goes into the first language entry, so a default ImagePlan
// must already hold one, as front() on an empty list is undefined.
ImagePlan Plan(ImageFormat format, VersionParts version) {
  ImagePlan plan;
  plan.format = format;
  plan.languages.front().version.fileVersion = version;
  return plan;
}

}  // namespace

// Collects all plans first and writes them in one loop at the end. Exit status 2 means wrong
// usage, 1 a failed write.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
    return 2;
  }
  std::vector<std::pair<std::string, ImagePlan>> seeds;
  seeds.emplace_back("pe32.dll", Plan(ImageFormat::Pe32, {2, 40, 4512, 1}));
  seeds.emplace_back("pe32plus.dll", Plan(ImageFormat::Pe32Plus, {6, 0, 0, 0}));
  seeds.emplace_back("ne.dll", Plan(ImageFormat::Ne, {3, 0, 5, 38}));

  ImagePlan strings = Plan(ImageFormat::Pe32, {7, 0, 2600, 2180});
  strings.languages.front().version.stringFileInfo = true;
  seeds.emplace_back("pe32-strings.dll", strings);
  ImagePlan neStrings = Plan(ImageFormat::Ne, {1, 0, 0, 1});
  neStrings.languages.front().version.stringFileInfo = true;
  neStrings.neAlignmentShift = 0;
  seeds.emplace_back("ne-strings-shift0.dll", neStrings);

  ImagePlan languages = Plan(ImageFormat::Pe32, {1, 1, 1, 1});
  // Assigning the list replaces the entry Plan filled in, so anything set through front() must
  // come after this.
  languages.languages = {{LanguageNeutral, {}}, {LanguageGerman, {}}, {LanguageEnglishUs, {}}, {LanguageSlovenian, {}}};
  languages.otherTypes = {3, 24};
  languages.otherNameIds = {2};
  seeds.emplace_back("pe32-languages.dll", languages);

  // One pass varies several things together: 1 gives Pe32 with the code section first, 3 gives
  // Pe32Plus without.
  for (std::uint32_t misalignment : {1u, 3u}) {
    ImagePlan odd = Plan(misalignment == 1 ? ImageFormat::Pe32 : ImageFormat::Pe32Plus, {5, 0, 4, 1});
    odd.blockMisalignment = misalignment;
    odd.sectionName = ".data";
    odd.codeSectionFirst = misalignment == 1;
    odd.languages.front().version.stringFileInfo = true;
    seeds.emplace_back("misaligned" + std::to_string(misalignment) + ".dll", odd);
  }

  ImagePlan shortRoot = Plan(ImageFormat::Pe32Plus, {9, 9, 9, 9});
  // Short of the 52 bytes of a whole VS_FIXEDFILEINFO, yet past the file version at bytes 8 to 15.
  shortRoot.languages.front().version.rootValueLength = 20;
  seeds.emplace_back("pe32plus-short-root.dll", shortRoot);

  // Names must differ, since two equal ones would share a path.
  for (const auto& [name, plan] : seeds) {
    const auto path = std::filesystem::path(argv[1]) / name;
    // The first failure ends the run, leaving seeds already written in place.
    if (!WriteFile(path, BuildImage(plan).bytes)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
