// The stand-ins over a prefix with native copies on Wine's built-in names: the version of the
// file that Wine's VERSION.DLL reads, for each source and value of an override. The built-ins
// are fixture files of a fake installation, so that the verdicts do not depend on this
// machine's Wine; the script of the Windows preset checks the same against Wine itself.
#include <gtest/gtest.h>

#include <limits.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/posix/PosixFixtures.h"
#include "version/Module1.h"
#include "wine/Check.h"
#include "wine/Details.h"

namespace {

namespace fs = std::filesystem;
using TestSupport::BuildImageWithVersion;
using TestSupport::Bytes;
using TestSupport::ImageFormat;

Bytes Stamped(Bytes bytes, std::string_view mark = "Wine builtin DLL") {
  std::fill(bytes.begin() + 64, bytes.begin() + 96, std::uint8_t{0});
  std::copy(mark.begin(), mark.end(), bytes.begin() + 64);
  return bytes;
}

void Write(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(TestSupport::WriteFile(path, bytes)) << path;
}

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

const Bytes Native = BuildImageWithVersion(ImageFormat::Pe32, {9, 9, 32, 1});

class StandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path builtins = root_.path() / "wine/lib/wine/i386-windows";
    Write(builtins / "ntdll.dll", Stamped(BuildImageWithVersion(ImageFormat::Pe32, {10, 0, 0, 0})));
    Write(builtins / "oleaut32.dll", Stamped(BuildImageWithVersion(ImageFormat::Pe32, {6, 0, 6001, 18000})));
    Write(builtins / "comcat.dll", Stamped(BuildImageWithVersion(ImageFormat::Pe32, {10, 0, 0, 0})));
    Write(builtins / "riched32.dll", Stamped(BuildImageWithVersion(ImageFormat::Pe32, {5, 1, 2600, 0})));
    Write(builtins / "stdole2.tlb", Stamped(BuildImageWithVersion(ImageFormat::Pe32, {10, 0, 0, 1})));
    Write(builtins / "odbc32.dll", Stamped(BuildImageWithVersion(ImageFormat::Pe32, {3, 520, 6301, 0})));
    Write(builtins / "msvcrt.dll", Stamped(BuildImageWithVersion(ImageFormat::Pe32, {7, 0, 2600, 2180})));
    // A built-in without a version resource, as Wine's msvcrt40.dll is.
    Write(builtins / "msvcrt40.dll", Stamped(Bytes(4096, 0)));
    // Marked, but in a directory that is no installation's (Debian's cross-architecture one).
    Write(root_.path() / "other/msvbvm60.dll", Stamped(BuildImageWithVersion(ImageFormat::Pe32, {1, 0, 0, 0})));
    Wine::Settings settings;
    settings.wineDirectory = (root_.path() / "wine").string();
    settings.app = "APP.EXE";
    Wine::Configure(settings);
  }
  void TearDown() override { Wine::Configure({}); }

  // A prefix, 64-bit (syswow64) or 32-bit, with native copies of the names given.
  fs::path MakePrefix(bool win64, const std::string& userReg) {
    const fs::path prefix = root_.path() / (win64 ? "p64" : "p32");
    fs::create_directories(prefix / "drive_c/windows/system32");
    const fs::path dir = prefix / (win64 ? "drive_c/windows/syswow64" : "drive_c/windows/system32");
    fs::create_directories(dir);
    for (const char* name :
         {"oleaut32.dll", "comcat.dll", "riched32.dll", "stdole2.tlb", "msvcrt40.dll", "ODBC32.DLL", "msvbvm60.dll"}) {
      Write(dir / name, Native);
    }
    if (!userReg.empty()) {
      WriteText(prefix / "user.reg",
                "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n" + userReg);
    }
    return prefix;
  }

  std::string VersionIn(const fs::path& prefix, const std::string& name, const std::optional<std::string>& overrides) {
    const PosixTest::ScopedEnv wineprefix("WINEPREFIX", prefix.string());
    const PosixTest::ScopedEnv environment("WINEDLLOVERRIDES", overrides);
    Module1::LoadSystemDir();  // begins the check, as BuildReport does
    return Module1::FileVersionText(Module1::SystemDir + name);
  }

  PosixTest::TempDir root_;
};

TEST_F(StandInTest, TheFileWineReads) {
  const std::string global = "[Software\\\\Wine\\\\DllOverrides]\n";
  const std::string app = "[Software\\\\Wine\\\\AppDefaults\\\\app.exe\\\\DllOverrides]\n";
  const struct {
    const char* what;
    bool win64;
    std::optional<std::string> environment;
    std::string userReg;
    const char* name;
    const char* version;
  } cases[] = {
      {"no override: the built-in", true, std::nullopt, "", "OLEAUT32.DLL", "60600118000"},
      {"no override, 32-bit prefix", false, std::nullopt, "", "OLEAUT32.DLL", "60600118000"},
      {"a built-in without a version", true, std::nullopt, "", "MSVCRT40.DLL", ""},
      {"native from the environment", true, "msvcrt40=n", "", "MSVCRT40.DLL", "99321"},
      {"native,builtin from the environment", true, "oleaut32=n,b", "", "OLEAUT32.DLL", "99321"},
      {"builtin from the environment", true, "oleaut32=b", "", "OLEAUT32.DLL", "60600118000"},
      {"disabled: the file on disk", true, "oleaut32=", "", "OLEAUT32.DLL", "99321"},
      {"*name in the registry", true, std::nullopt, global + "\"*riched32\"=\"native,builtin\"\n", "RICHED32.DLL",
       "99321"},
      {"64-bit prefix: *name in the registry over name in the environment", true, "riched32=b",
       global + "\"*riched32\"=\"native,builtin\"\n", "RICHED32.DLL", "99321"},
      {"32-bit prefix: name in the registry over *name in the environment", false, "*riched32=n",
       global + "\"riched32\"=\"builtin\"\n", "RICHED32.DLL", "5126000"},
      {"app defaults over the global key", true, std::nullopt,
       app + "\"comcat\"=\"native\"\n\n" + global + "\"comcat\"=\"builtin\"\n", "COMCAT.DLL", "99321"},
      {"environment over app defaults", true, "comcat=b", app + "\"comcat\"=\"native\"\n", "COMCAT.DLL", "10000"},
      {"another program's app defaults do not count", true, std::nullopt,
       "[Software\\\\Wine\\\\AppDefaults\\\\other.exe\\\\DllOverrides]\n\"comcat\"=\"native\"\n", "COMCAT.DLL",
       "10000"},
      {"a path key", true, "c:\\windows\\syswow64\\comcat=n", "", "COMCAT.DLL", "99321"},
      {"stdole2.tlb keeps its extension", true, "stdole2=n", "", "STDOLE2.TLB", "10001"},
      {"stdole2.tlb native", true, "stdole2.tlb=n", "", "STDOLE2.TLB", "99321"},
      {"upper case on disk", true, std::nullopt, "", "ODBC32.DLL", "352063010"},
      {"no built-in of the name", true, std::nullopt, "", "MSVBVM60.DLL", "99321"},
      {"malformed value: disabled", true, std::nullopt, global + "\"oleaut32\"=\"native\n", "OLEAUT32.DLL", "99321"},
      {"a dword: disabled", true, std::nullopt, global + "\"oleaut32\"=dword:00000001\n", "OLEAUT32.DLL", "99321"},
  };
  for (const auto& c : cases) {
    const fs::path prefix = MakePrefix(c.win64, c.userReg);
    EXPECT_EQ(VersionIn(prefix, c.name, c.environment), c.version) << c.what;
    fs::remove_all(prefix);
  }
}

TEST_F(StandInTest, WhatIsNotAnImageOnDiskAnswersForItself) {
  const fs::path prefix = MakePrefix(true, "");
  const fs::path dir = prefix / "drive_c/windows/syswow64";
  Write(dir / "oleaut32.dll", Bytes{});
  EXPECT_EQ(VersionIn(prefix, "OLEAUT32.DLL", std::nullopt), "");
  Write(dir / "oleaut32.dll", BuildImageWithVersion(ImageFormat::Ne, {9, 9, 16, 1}));
  EXPECT_EQ(VersionIn(prefix, "OLEAUT32.DLL", std::nullopt), "99161");
  Write(dir / "oleaut32.dll", BuildImageWithVersion(ImageFormat::Pe32Plus, {9, 9, 64, 1}));
  EXPECT_EQ(VersionIn(prefix, "OLEAUT32.DLL", std::nullopt), "99641");
  fs::remove(dir / "oleaut32.dll");
  EXPECT_EQ(VersionIn(prefix, "OLEAUT32.DLL", std::nullopt), "") << "a missing file is not filled in";
}

// The program's own C run-time is loaded before it checks, under the import's name in lower
// case, and Wine answers from that module for any spelling in the system directory (measured:
// MSVCRT.DLL native beside Wine's msvcrt.dll, msvcrt=n,b: the built-in's 7.0.2600.2180).
TEST_F(StandInTest, TheLoadedRunTimeAnswersForItself) {
  const fs::path prefix = MakePrefix(true, "");
  const fs::path dir = prefix / "drive_c/windows/syswow64";
  Write(dir / "msvcrt.dll", Stamped(BuildImageWithVersion(ImageFormat::Pe32, {7, 0, 2600, 2180})));
  Write(dir / "MSVCRT.DLL", BuildImageWithVersion(ImageFormat::Pe32, {9, 9, 32, 9}));
  EXPECT_EQ(VersionIn(prefix, "MSVCRT.DLL", std::nullopt), "7026002180");
  EXPECT_EQ(VersionIn(prefix, "MSVCRT.DLL", "msvcrt=n,b"), "7026002180") << "Wine's own copy loads as built-in";
  // A native copy under the import's own name loads native first where the order says so.
  Write(dir / "msvcrt.dll", BuildImageWithVersion(ImageFormat::Pe32, {9, 9, 32, 10}));
  EXPECT_EQ(VersionIn(prefix, "MSVCRT.DLL", "msvcrt=n,b"), "993210");
  EXPECT_EQ(VersionIn(prefix, "MSVCRT.DLL", std::nullopt), "7026002180");
  // Without the lower-case name on disk, the import takes the spelling the directory lists.
  fs::remove(dir / "msvcrt.dll");
  EXPECT_EQ(VersionIn(prefix, "MSVCRT.DLL", "msvcrt=n,b"), "99329");
  EXPECT_EQ(VersionIn(prefix, "MSVCRT.DLL", std::nullopt), "7026002180");
}

TEST_F(StandInTest, FrontEndOverridesActAsTheEnvironment) {
  Wine::Settings settings;
  settings.wineDirectory = (root_.path() / "wine").string();
  settings.launchOverrides = "oleaut32=n,b";
  Wine::Configure(settings);
  const fs::path prefix = MakePrefix(true, "[Software\\\\Wine\\\\DllOverrides]\n\"oleaut32\"=\"builtin\"\n");
  EXPECT_EQ(VersionIn(prefix, "OLEAUT32.DLL", std::nullopt), "99321");
  EXPECT_EQ(VersionIn(prefix, "OLEAUT32.DLL", "oleaut32=b"), "99321") << "the launch's own come last and win";

  settings.launchOverrides.clear();
  settings.runnerDirectories = {(root_.path() / "other").string()};
  Wine::Configure(settings);
  EXPECT_EQ(VersionIn(prefix, "MSVBVM60.DLL", std::nullopt), "1000") << "a runner's built-in directory";
}

TEST_F(StandInTest, DetailsSayWhy) {
  const fs::path prefix = MakePrefix(true, "");
  const PosixTest::ScopedEnv wineprefix("WINEPREFIX", prefix.string());
  const PosixTest::ScopedEnv environment("WINEDLLOVERRIDES", "comcat=b");
  Module1::LoadSystemDir();
  const std::string dir = (prefix / "drive_c/windows/syswow64").string();
  const Wine::Explanation e = Wine::Explain(dir, "COMCAT.DLL");
  EXPECT_EQ(e.windowsPath, "C:\\windows\\syswow64\\comcat.dll");
  EXPECT_EQ(e.decision.source, Wine::OverrideSource::Environment);
  EXPECT_EQ(e.decision.key, "comcat");
  EXPECT_EQ(fs::path(e.answeringPath), root_.path() / "wine/lib/wine/i386-windows/comcat.dll");
  EXPECT_NE(Wine::HowToLoadNative(e, "COMCAT.DLL").find("WINEDLLOVERRIDES"), std::string::npos);

  const Wine::Explanation d = Wine::Explain(dir, "OLEAUT32.DLL");
  EXPECT_EQ(d.decision.source, Wine::OverrideSource::Default);
  EXPECT_NE(Wine::HowToLoadNative(d, "OLEAUT32.DLL").find("'*oleaut32' /d native,builtin"), std::string::npos)
      << Wine::HowToLoadNative(d, "OLEAUT32.DLL");
  const Wine::Explanation m = Wine::Explain(dir, "MSVBVM60.DLL");
  EXPECT_EQ(m.answeringPath, dir + "/msvbvm60.dll");
  const Wine::Explanation none = Wine::Explain(dir, "MFC42.DLL");
  EXPECT_EQ(none.answeringPath, "");
}

// The built-in of each name as the stand-ins ask for it, any case, any length, and what is known
// of the names forgotten when the settings change.
TEST_F(StandInTest, TheBuiltinOfEachName) {
  const PosixTest::ScopedEnv environment("WINEDLLOVERRIDES", std::nullopt);
  Wine::BeginCheck("", "");  // no overrides: every built-in answers
  const fs::path builtins = root_.path() / "wine/lib/wine/i386-windows";
  const std::string longest = std::string(NAME_MAX - 4, 'l') + ".dll";
  Write(builtins / longest, Stamped(BuildImageWithVersion(ImageFormat::Pe32, {1, 2, 3, 4})));
  // Beside the letters: the bytes next to 'A' and 'Z' in either case, and one whose low 7 bits
  // are an 'A'; none of them is lowered.
  const std::string marks = "mixed@[\xC1`{caze.dll";
  Write(builtins / marks, Stamped(BuildImageWithVersion(ImageFormat::Pe32, {1, 2, 3, 5})));
  for (const char* name : {"ab.dll", "abcd.dll", "abcdefghijkl.dll"}) Write(builtins / name, Stamped(Native));
  std::string longestUpper = longest;
  for (char& c : longestUpper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string dir = (root_.path() / "somewhere").string();
  const auto path = [&](const std::string& name) {
    const auto builtin = Wine::AnsweringBuiltin(dir, name);
    return builtin ? fs::path(*builtin) : fs::path();
  };

  const struct {
    std::string name;
    fs::path builtin;
  } cases[] = {
      {"oleaut32.dll", builtins / "oleaut32.dll"},
      {"OLEAUT32.DLL", builtins / "oleaut32.dll"},
      {"OleAut32.Dll", builtins / "oleaut32.dll"},
      {"msvbvm60.dll", ""},  // not in the installation
      {"MSVBVM60.DLL", ""},
      {"", ""},
      {"AB.DLL", builtins / "ab.dll"},  // shorter than a word, a word long, two words long
      {"ABCD.DLL", builtins / "abcd.dll"},
      {"ABCDEFGHIJKL.DLL", builtins / "abcdefghijkl.dll"},
      {"ABCDEFGHIJKL.DL", ""},
      {"MIXED@[\xC1`{CAZE.DLL", builtins / marks},
      {"mixed@[\xE1`{caze.dll", ""},
      {longest, builtins / longest},
      {longestUpper, builtins / longest},
      {longestUpper + "X", ""},  // longer than a file's name can be
      {std::string(3 * NAME_MAX, 'Q'), ""},
  };
  // Twice: the first look-up of each name, then what was kept of it.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) EXPECT_EQ(path(c.name), c.builtin) << c.name.size() << " " << c.name;
  }
  // Every spelling of a name is the one name: its path is shared, not found again.
  const std::pair<std::string, std::string> spellings[] = {
      {"OLEAUT32.DLL", "oleaut32.dll"},         {"OleAut32.Dll", "oleaut32.dll"}, {"AB.DLL", "ab.dll"},
      {"ABCDEFGHIJKL.DLL", "abcdefghijkl.dll"}, {"MIXED@[\xC1`{CAZE.DLL", marks}, {longestUpper, longest},
  };
  for (const auto& [spelled, lower] : spellings) {
    const auto shared = Wine::AnsweringBuiltin(dir, lower);
    ASSERT_NE(shared, nullptr) << lower;
    EXPECT_EQ(Wine::AnsweringBuiltin(dir, spelled).get(), shared.get()) << spelled;
  }

  // Another installation: the names looked up anew, and a path handed out still readable.
  const auto held = Wine::AnsweringBuiltin(dir, "OLEAUT32.DLL");
  Wine::Settings settings;
  settings.builtins.emplace().main = (root_.path() / "other").string();
  Wine::Configure(settings);
  EXPECT_EQ(path("OLEAUT32.DLL"), fs::path());
  EXPECT_EQ(path("MSVBVM60.DLL"), root_.path() / "other/msvbvm60.dll");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(fs::path(*held), builtins / "oleaut32.dll");
  settings.builtins->main = builtins.string();
  Wine::Configure(settings);
  EXPECT_EQ(path("OLEAUT32.DLL"), builtins / "oleaut32.dll");
  EXPECT_EQ(path("MSVBVM60.DLL"), fs::path());
}

// A path handed out stays readable while another thread changes the settings: each answer is
// taken under the state's lock, and what the state forgets is freed only once no answer holds it.
TEST_F(StandInTest, AnswersWhileTheSettingsChange) {
  const PosixTest::ScopedEnv environment("WINEDLLOVERRIDES", std::nullopt);
  Wine::BeginCheck("", "");
  const fs::path builtins = root_.path() / "wine/lib/wine/i386-windows";
  Wine::Settings wine;
  wine.builtins.emplace().main = builtins.string();
  Wine::Settings other;
  other.builtins.emplace().main = (root_.path() / "other").string();
  const std::string dir = (root_.path() / "somewhere").string();
  // Under either settings, a name has its one built-in or none.
  const std::pair<std::string, fs::path> expected[] = {
      {"OLEAUT32.DLL", builtins / "oleaut32.dll"},
      {"oleaut32.dll", builtins / "oleaut32.dll"},
      {"MSVBVM60.DLL", root_.path() / "other/msvbvm60.dll"},
  };
  std::atomic<bool> stop = false;
  std::atomic<int> wrong = 0;
  std::vector<std::thread> askers;
  for (int i = 0; i < 3; ++i) {
    askers.emplace_back([&] {
      while (!stop) {
        for (const auto& [name, path] : expected) {
          const auto builtin = Wine::AnsweringBuiltin(dir, name);
          if (builtin && fs::path(*builtin) != path) ++wrong;
        }
      }
    });
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  for (int i = 0; std::chrono::steady_clock::now() < end; ++i) Wine::Configure(i % 2 ? wine : other);
  stop = true;
  for (std::thread& asker : askers) asker.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
