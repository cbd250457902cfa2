// The resources of DRVCHECK.EXE itself, read from the file as Windows Explorer and the loader
// would: its version, its icon and its manifest.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "window/Form1Design.h"

namespace {

std::wstring Wide(const char* utf8) {
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, text.data(), length);
  text.resize(static_cast<std::size_t>(length - 1));
  return text;
}

std::wstring ProgramPath() {
  const char* path = std::getenv("DRVCHECK_EXE");
  return path == nullptr ? std::wstring() : std::wstring(path, path + std::strlen(path));
}

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = ProgramPath();
    ASSERT_FALSE(path_.empty()) << "DRVCHECK_EXE names the program";
  }

  std::wstring path_;
};

TEST_F(ResourcesTest, FileVersionIsTheProjectsVersion) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path_.c_str(), &handle);
  ASSERT_NE(size, 0u) << "no version resource";
  std::vector<unsigned char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path_.c_str(), handle, size, block.data()));

  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(info->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(HIWORD(info->dwFileVersionMS), DRVCHECK_EXPECTED_MAJOR);
  EXPECT_EQ(LOWORD(info->dwFileVersionMS), DRVCHECK_EXPECTED_MINOR);
  EXPECT_EQ(HIWORD(info->dwFileVersionLS), DRVCHECK_EXPECTED_PATCH);
  EXPECT_EQ(LOWORD(info->dwFileVersionLS), 0);
  EXPECT_EQ(info->dwFileType, DWORD{VFT_APP});

  // The strings that Explorer shows, in the Slovenian UTF-16 block that the translation names.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u);
  const auto* translation = static_cast<const WORD*>(value);
  EXPECT_EQ(translation[0], 0x0424);
  EXPECT_EQ(translation[1], 1200);

  const struct {
    const wchar_t* name;
    std::wstring expected;
  } strings[] = {
      {L"FileVersion", DRVCHECK_EXPECTED_VERSION_TEXT},
      {L"ProductVersion", DRVCHECK_EXPECTED_VERSION_TEXT},
      {L"OriginalFilename", L"DRVCHECK.EXE"},
      // Explorer's description of the program is the window's caption.
      {L"FileDescription", Wide(Form1Design::Caption)},
      {L"ProductName", L"DRVCHECK"},
  };
  for (const auto& s : strings) {
    const std::wstring query = std::wstring(L"\\StringFileInfo\\042404B0\\") + s.name;
    ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), &value, &length)) << query;
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(value)), s.expected) << query;
  }
}

class ProgramResourcesTest : public ResourcesTest {
 protected:
  void SetUp() override {
    ResourcesTest::SetUp();
    module_ = LoadLibraryExW(path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }

  // The bytes of a resource, empty when there is none.
  std::vector<unsigned char> Resource(const wchar_t* name, const wchar_t* type) const {
    const HRSRC found = FindResourceW(module_, name, type);
    if (found == nullptr) return {};
    const HGLOBAL loaded = LoadResource(module_, found);
    const auto* bytes = static_cast<const unsigned char*>(loaded != nullptr ? LockResource(loaded) : nullptr);
    if (bytes == nullptr) return {};
    return std::vector<unsigned char>(bytes, bytes + SizeofResource(module_, found));
  }

  HMODULE module_ = nullptr;
};

TEST_F(ProgramResourcesTest, IconHasTheClassicImagesOf16ColoursAndA256PixelOne) {
  // The icon group as the .ico file's directory stores it: a 6-byte header, then 14 bytes for
  // each image: width, height, colour count, reserved, planes, bits per pixel, size, ID.
  const std::vector<unsigned char> group = Resource(MAKEINTRESOURCEW(1), RT_GROUP_ICON);
  ASSERT_GE(group.size(), 6u);
  auto word = [&group](std::size_t offset) { return static_cast<unsigned>(group[offset] | group[offset + 1] << 8); };
  EXPECT_EQ(word(2), 1u) << "not an icon";
  const unsigned count = word(4);
  ASSERT_EQ(group.size(), 6u + 14u * count);

  std::set<std::tuple<unsigned, unsigned, unsigned, unsigned>> images;
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 14 * i;
    images.emplace(group[entry], group[entry + 1], group[entry + 2], word(entry + 6));
    EXPECT_FALSE(Resource(MAKEINTRESOURCEW(word(entry + 12)), RT_ICON).empty()) << "image " << i << " is missing";
  }
  // Width, height, colours, bits per pixel; the group writes 256 pixels as 0, and the PNG image
  // at that size has 32 bits and no palette.
  const std::set<std::tuple<unsigned, unsigned, unsigned, unsigned>> expected{
      {48, 48, 16, 4}, {32, 32, 16, 4}, {16, 16, 16, 4}, {0, 0, 0, 32}};
  EXPECT_EQ(images, expected);
}

// The manifest whose effects Form1Test checks is linked into this program from the same
// source; DRVCHECK.EXE must carry it unchanged.
TEST_F(ProgramResourcesTest, ManifestIsTheOneThisProgramRunsWith) {
  const std::vector<unsigned char> manifest = Resource(MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_FALSE(manifest.empty());
  const HMODULE self = GetModuleHandleW(nullptr);
  const HRSRC own = FindResourceW(self, MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_NE(own, nullptr);
  const auto* ownBytes = static_cast<const unsigned char*>(LockResource(LoadResource(self, own)));
  ASSERT_NE(ownBytes, nullptr);
  EXPECT_EQ(manifest, std::vector<unsigned char>(ownBytes, ownBytes + SizeofResource(self, own)));

  // Wine shows no effect of these, so at least they must be there: per-monitor DPI awareness
  // (with the older form for Windows 8.1), and no elevation.
  const std::string text(manifest.begin(), manifest.end());
  for (const char* setting : {">true/pm</dpiAware>", ">PerMonitorV2, PerMonitor</dpiAwareness>",
                              "<requestedExecutionLevel level=\"asInvoker\""}) {
    EXPECT_NE(text.find(setting), std::string::npos) << setting;
  }
}

}  // namespace
