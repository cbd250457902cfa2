// The project's own reader against the system's VERSION.DLL, on every file of the system
// directories of the Wine prefix the tests run in: several hundred real images, 32-bit and
// 64-bit, that nobody here wrote.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image/VersionResource.h"
#include "tests/support/ImageBuilder.h"
#include "tests/win32/SystemVersionCalls.h"
#include "version/Module1.h"

namespace {

struct Answer {
  bool found = false;
  std::uint32_t fileVersionMS = 0;
  std::uint32_t fileVersionLS = 0;
  std::uint32_t signature = 0;

  bool operator==(const Answer&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Answer& a) {
  if (!a.found) return os << "no version";
  return os << std::hex << a.fileVersionMS << "." << a.fileVersionLS << " (signature " << a.signature << ")"
            << std::dec;
}

Answer FromRecord(bool found, const Module1::VS_FIXEDFILEINFO& info) {
  return found ? Answer{true, info.dwFileVersionMS, info.dwFileVersionLS, info.dwSignature} : Answer{};
}

// The system's VERSION.DLL on its own, as ReadFixedFileInfo would call it without the platform
// layer's check in front (the check is the reader under test).
Answer AskSystem(const std::string& path) {
  static const TestWin32::SystemVersionCalls calls = TestWin32::LoadSystemVersionCalls();
  if (!calls.loaded()) return {};
  DWORD handle = 0;
  const DWORD size = calls.size(path.c_str(), &handle);
  if (size == 0) return {};
  std::vector<std::uint8_t> buffer(size);
  if (!calls.data(path.c_str(), handle, size, buffer.data())) return {};
  void* value = nullptr;
  UINT length = 0;
  if (!calls.query(buffer.data(), "\\", &value, &length) || value == nullptr) return {};
  const auto* at = static_cast<const std::uint8_t*>(value);
  if (at < buffer.data() || at > buffer.data() + buffer.size()) return {};
  Module1::VS_FIXEDFILEINFO info{};
  std::memcpy(
      &info, at,
      std::min<std::size_t>({length, sizeof info, static_cast<std::size_t>(buffer.data() + buffer.size() - at)}));
  return FromRecord(true, info);
}

// The reader over the same file, read with the C++ library rather than the stand-ins' POSIX calls.
Answer AskReader(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return {};
  const auto size = static_cast<std::uint64_t>(file.tellg());
  const Image::FileSource source{size,
                                 [&file](std::uint64_t offset, std::span<std::uint8_t> out) {
                                   file.clear();
                                   file.seekg(static_cast<std::streamoff>(offset));
                                   file.read(reinterpret_cast<char*>(out.data()),
                                             static_cast<std::streamsize>(out.size()));
                                   return static_cast<std::size_t>(file.gcount()) == out.size();
                                 },
                                 {}};
  const auto location = Image::FindVersionResource(
      source, Image::PreferredLanguages(::GetUserDefaultUILanguage(), ::GetSystemDefaultUILanguage()));
  if (!location) return {};
  std::vector<std::uint8_t> block(location->size);
  if (!source.read(location->offset, block)) return {};
  const auto root = Image::FindRootValue(block);
  if (!root) return {};
  Module1::VS_FIXEDFILEINFO info{};
  std::memcpy(&info, block.data() + root->offset, std::min<std::size_t>(root->length, sizeof info));
  return FromRecord(true, info);
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> files;
  WIN32_FIND_DATAA entry;
  HANDLE find = ::FindFirstFileA((dir + "\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return files;
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) files.push_back(dir + "\\" + entry.cFileName);
  } while (::FindNextFileA(find, &entry));
  ::FindClose(find);
  std::sort(files.begin(), files.end());
  return files;
}

struct Directory {
  const char* path;
  std::size_t atLeast;  // what a fresh prefix holds, so that a listing that went wrong shows
  bool hasVersions;     // some of its files carry a version resource
};

void PrintTo(const Directory& d, std::ostream* os) { *os << d.path; }

class DifferentialTest : public testing::TestWithParam<Directory> {};

TEST_P(DifferentialTest, ReaderAgreesWithTheSystemOnEveryFile) {
  const auto files = FilesIn(GetParam().path);
  ASSERT_GE(files.size(), GetParam().atLeast) << GetParam().path;
  std::ostringstream disagreements;
  std::size_t versioned = 0;
  for (const std::string& path : files) {
    const Answer system = AskSystem(path);
    const Answer reader = AskReader(path);
    if (system.found) ++versioned;
    if (!(system == reader)) disagreements << path << ": system " << system << ", reader " << reader << "\n";
  }
  EXPECT_EQ(disagreements.str(), "");
  if (GetParam().hasVersions) {
    EXPECT_GT(versioned, 0u) << "no file with a version at all: the comparison proved nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(Prefix, DifferentialTest,
                         testing::Values(
                             // What a 32-bit program sees as the system directory (syswow64).
                             Directory{"C:\\windows\\system32", 300, true},
                             // The 64-bit system directory: PE32+ images.
                             Directory{"C:\\windows\\sysnative", 300, true},
                             // 16-bit placeholders, which carry no version.
                             Directory{"C:\\windows\\system", 1, false}, Directory{"C:\\windows", 5, true},
                             // Wine's own installation, through its drive Z: with the 16-bit
                             // NE modules among the 32-bit ones.
                             Directory{"Z:\\usr\\lib\\i386-linux-gnu\\wine\\i386-windows", 300, true}),
                         [](const testing::TestParamInfo<Directory>& param) { return std::to_string(param.index); });

// Our own fixtures, written to a temporary directory: the NE form, several languages, odd
// alignments and short root values, which the prefix's files do not show.
TEST(DifferentialFixtures, ReaderAgreesWithTheSystemOnBuiltImages) {
  using TestSupport::ImageFormat;
  using TestSupport::ImagePlan;
  using TestSupport::LanguageResource;
  const auto version = [](std::uint16_t language, TestSupport::VersionParts parts) {
    LanguageResource resource;
    resource.language = language;
    resource.version.fileVersion = parts;
    return resource;
  };
  std::vector<std::pair<std::string, ImagePlan>> fixtures;
  const auto add = [&](std::string name, ImagePlan plan) { fixtures.emplace_back(std::move(name), std::move(plan)); };
  for (ImageFormat format : {ImageFormat::Pe32, ImageFormat::Pe32Plus, ImageFormat::Ne}) {
    const std::string kind = format == ImageFormat::Pe32 ? "pe32" : format == ImageFormat::Pe32Plus ? "pe64" : "ne";
    ImagePlan plain;
    plain.format = format;
    plain.languages = {version(TestSupport::LanguageEnglishUs, {2, 40, 4512, 1})};
    add(kind + "-plain.dll", plain);
    ImagePlan strings = plain;
    strings.languages[0].version.stringFileInfo = true;
    add(kind + "-strings.dll", strings);
    // Wine's size call underflows on a 16-bit block whose root value is short (it answers
    // 0xFFFFFFF0), so that case is compared for the 32-bit forms only.
    if (format != ImageFormat::Ne) {
      ImagePlan shortRoot = plain;
      shortRoot.languages[0].version.rootValueLength = 20;
      add(kind + "-short-root.dll", shortRoot);
    }
    ImagePlan maximal = plain;
    maximal.languages = {version(TestSupport::LanguageEnglishUs, {65535, 65535, 65535, 65535})};
    add(kind + "-max.dll", maximal);
  }
  for (std::uint16_t shift : {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{9}}) {
    ImagePlan ne;
    ne.format = ImageFormat::Ne;
    ne.neAlignmentShift = shift;
    ne.languages = {version(TestSupport::LanguageEnglishUs, {3, 0, 5, 38})};
    add("ne-shift" + std::to_string(shift) + ".dll", ne);
  }
  for (std::uint32_t misalignment : {1u, 2u, 3u}) {
    ImagePlan pe;
    pe.blockMisalignment = misalignment;
    pe.languages = {version(TestSupport::LanguageEnglishUs, {5, 0, 4, 1})};
    add("pe32-misaligned" + std::to_string(misalignment) + ".dll", pe);
  }
  ImagePlan oddSection;
  oddSection.sectionName = ".data";
  oddSection.codeSectionFirst = false;
  add("pe32-data-section.dll", oddSection);
  ImagePlan nameTwo;
  nameTwo.nameId = 2;
  add("pe32-name-2.dll", nameTwo);
  ImagePlan stringName;
  stringName.stringName = "VERSION";
  add("pe32-string-name.dll", stringName);
  const std::vector<std::vector<LanguageResource>> languageSets = {
      {version(TestSupport::LanguageNeutral, {1, 0, 0, 0}), version(TestSupport::LanguageEnglishUs, {2, 0, 0, 0})},
      {version(TestSupport::LanguageGerman, {3, 0, 0, 0}), version(TestSupport::LanguageEnglishUs, {4, 0, 0, 0})},
      {version(TestSupport::LanguageGerman, {5, 0, 0, 0}), version(TestSupport::LanguageFrench, {6, 0, 0, 0})},
      {version(TestSupport::LanguageEnglishUs, {7, 0, 0, 0}), version(TestSupport::LanguageSlovenian, {8, 0, 0, 0})},
  };
  for (std::size_t i = 0; i < languageSets.size(); ++i) {
    ImagePlan plan;
    plan.languages = languageSets[i];
    add("pe32-languages" + std::to_string(i) + ".dll", plan);
  }

  char temp[MAX_PATH];
  ASSERT_NE(::GetTempPathA(MAX_PATH, temp), 0u);
  const std::string dir = std::string(temp) + "drvcheck-differential-" + std::to_string(::GetCurrentProcessId());
  ASSERT_TRUE(::CreateDirectoryA(dir.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
  std::ostringstream disagreements;
  std::size_t versioned = 0;
  for (const auto& [name, plan] : fixtures) {
    const std::string path = dir + "\\" + name;
    ASSERT_TRUE(TestSupport::WriteFile(path, TestSupport::BuildImage(plan).bytes)) << path;
    const Answer system = AskSystem(path);
    const Answer reader = AskReader(path);
    if (system.found) ++versioned;
    if (!(system == reader)) disagreements << name << ": system " << system << ", reader " << reader << "\n";
    ::DeleteFileA(path.c_str());
  }
  ::RemoveDirectoryA(dir.c_str());
  EXPECT_EQ(disagreements.str(), "");
  // All but the two whose resource is not ID 1 carry a version the system reads.
  EXPECT_EQ(versioned, fixtures.size() - 2);
}

}  // namespace
