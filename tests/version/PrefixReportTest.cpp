// The report end to end over a fixture Wine prefix: the system directory a 32-bit program sees
// there, and the versions of component files that carry versions we chose.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/posix/PosixFixtures.h"
#include "tests/support/ImageBuilder.h"
#include "version/Module1.h"

namespace {

namespace fs = std::filesystem;
using PosixTest::ScopedEnv;
using TestSupport::ImageFormat;

class PrefixTest : public testing::Test {
 protected:
  static fs::path MakeSystemDir(const fs::path& prefix, const char* name) {
    const fs::path dir = prefix / "drive_c" / "windows" / name;
    fs::create_directories(dir);
    return dir;
  }

  const PosixTest::TempDir temp_;
  const fs::path& root_ = temp_.path();
};

// None: where the prefix has no system directory, there is none, and nothing is read.
const std::string None;

TEST_F(PrefixTest, SystemDirectoryOfA32BitProgram) {
  const fs::path wow = root_ / "wow64";
  MakeSystemDir(wow, "system32");
  MakeSystemDir(wow, "syswow64");
  const fs::path plain = root_ / "win32";
  MakeSystemDir(plain, "system32");
  const fs::path empty = root_ / "empty";
  fs::create_directories(empty);
  // syswow64 must be a directory to count.
  const fs::path fileNotDir = root_ / "odd";
  MakeSystemDir(fileNotDir, "system32");
  ASSERT_TRUE(TestSupport::WriteFile(fileNotDir / "drive_c" / "windows" / "syswow64", {}));

  struct Case {
    std::optional<std::string> winePrefix;
    std::optional<std::string> home;
    std::string expected;
  } cases[] = {
      {wow.string(), std::nullopt, wow.string() + "/drive_c/windows/syswow64/"},
      {plain.string(), std::nullopt, plain.string() + "/drive_c/windows/system32/"},
      {fileNotDir.string(), std::nullopt, fileNotDir.string() + "/drive_c/windows/system32/"},
      {plain.string() + "/", std::nullopt, plain.string() + "/drive_c/windows/system32/"},
      {empty.string(), std::nullopt, None},
      {root_.string() + "/missing", std::nullopt, None},
      // Without WINEPREFIX Wine uses ~/.wine.
      {std::nullopt, (root_ / "home").string(), None},
      {std::nullopt, root_.string() + "/", root_.string() + "/.wine/drive_c/windows/system32/"},
      // Wine refuses a WINEPREFIX or a HOME that is not an absolute path, an empty one too, even
      // where the path leads to a prefix from the current directory.
      {"", root_.string(), None},
      {fs::relative(plain).string(), std::nullopt, None},
      {std::nullopt, fs::relative(root_).string(), None},
  };
  fs::create_directories(root_ / ".wine" / "drive_c" / "windows" / "system32");

  for (const Case& c : cases) {
    ScopedEnv prefix("WINEPREFIX", c.winePrefix);
    ScopedEnv home("HOME", c.home);
    Module1::LoadSystemDir();
    EXPECT_EQ(Module1::SystemDir, c.expected) << "WINEPREFIX=" << c.winePrefix.value_or("(unset)");
  }
}

TEST_F(PrefixTest, DeepPrefixIsFoundInFull) {
  fs::path deep = root_;
  while (deep.string().size() < 220) deep /= "a-rather-long-directory-name";
  const fs::path dir = MakeSystemDir(deep, "system32");
  ASSERT_TRUE(TestSupport::WriteFile(dir / "mfc42.dll",
                                     TestSupport::BuildImageWithVersion(ImageFormat::Pe32, {6, 0, 8665, 0})));
  ScopedEnv prefix("WINEPREFIX", deep.string());
  const std::string report = Module1::BuildReport();
  EXPECT_EQ(Module1::SystemDir, dir.string() + "/");
  EXPECT_GT(Module1::SystemDir.size(), 150u);
  EXPECT_NE(report.find("MFC42.DLL           6086650        6086650\r\n"), std::string::npos);
}

TEST_F(PrefixTest, ReportOfAPrefixWithSomeComponents) {
  const fs::path dir = MakeSystemDir(root_, "syswow64");
  MakeSystemDir(root_, "system32");
  const auto put = [&](const char* name, ImageFormat format, TestSupport::VersionParts parts) {
    ASSERT_TRUE(TestSupport::WriteFile(dir / name, TestSupport::BuildImageWithVersion(format, parts)));
  };
  // As a Wine prefix holds them: lower case. One in the list's own case, one in mixed case.
  put("asycfilt.dll", ImageFormat::Pe32, {2, 40, 4512, 1});
  put("dao350.dll", ImageFormat::Pe32, {3, 51, 1608, 0});
  put("VBRUN300.DLL", ImageFormat::Ne, {3, 0, 5, 38});
  put("Ds16Gt.Dll", ImageFormat::Ne, {3, 51, 0, 37110});
  put("stdole2.tlb", ImageFormat::Pe32, {2, 40, 4512, 1});
  put("xcdzip35.ocx", ImageFormat::Pe32Plus, {65535, 65535, 65535, 65535});
  // Present but without a version: plain data, an empty file, a directory.
  ASSERT_TRUE(TestSupport::WriteFile(dir / "comcat.dll", TestSupport::Bytes{'j', 'u', 'n', 'k'}));
  ASSERT_TRUE(TestSupport::WriteFile(dir / "msvcrt.dll", {}));
  fs::create_directories(dir / "odbc32.dll");

  ScopedEnv prefix("WINEPREFIX", root_.string());
  const std::string report = Module1::BuildReport();
  const auto line = [](std::string_view l) { return std::string(l) + "\r\n"; };
  for (const std::string& expected : {
           line("ASYCFILT.DLL        24045121       24045121"),
           line("COMCAT.DLL          5021811        "),
           line("DAO350.DLL                         35116080"),
           line("DS16GT.DLL          351037110      351037110"),
           line("MSVCRT.DLL          6186370        "),
           line("ODBC32.DLL          352044032      "),
           line("STDOLE2.TLB         24045121       24045121"),
           line("VBRUN300.DLL        30538          30538"),
           line("XCDZIP35.OCX        3500           65535655356553565535"),
       }) {
    EXPECT_NE(report.find(expected), std::string::npos) << expected;
  }
  EXPECT_EQ(report, Module1::BuildReport()) << "two reports of an unchanged prefix";
}

}  // namespace
