// Finding a component's file as Windows would, without regard to case, and everything else that
// can sit under its name: none of it may block, crash or give a version.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/posix/PosixFixtures.h"
#include "version/Module1.h"

namespace {

namespace fs = std::filesystem;
using PosixTest::TempDir;
using TestSupport::BuildImageWithVersion;
using TestSupport::ImageFormat;

TestSupport::Bytes ImageOfVersion(std::uint16_t major) {
  return BuildImageWithVersion(ImageFormat::Pe32, {major, 0, 0, 0});
}

std::string VersionText(const TempDir& dir, const std::string& name) {
  return Module1::FileVersionText((dir.path() / name).string());
}

TEST(FileLookupTest, FindsTheFileWhateverItsCase) {
  for (const char* onDisk : {"msado15.dll", "MSADO15.DLL", "Msado15.Dll", "msADO15.dll"}) {
    const TempDir dir;
    dir.write(onDisk, ImageOfVersion(7));
    for (const char* asked : {"MSADO15.DLL", "msado15.dll", "MsAdO15.dLl"}) {
      EXPECT_EQ(VersionText(dir, asked), "7000") << asked << " for " << onDisk;
    }
  }
}

TEST(FileLookupTest, ExactNameWins) {
  const TempDir dir;
  dir.write("msado15.dll", ImageOfVersion(1));
  dir.write("MSADO15.DLL", ImageOfVersion(2));
  dir.write("Msado15.dll", ImageOfVersion(3));
  EXPECT_EQ(VersionText(dir, "msado15.dll"), "1000");
  EXPECT_EQ(VersionText(dir, "MSADO15.DLL"), "2000");
  EXPECT_EQ(VersionText(dir, "Msado15.dll"), "3000");
}

// The first spelling, in the order the directory lists them, that matches ignoring case.
std::string FirstListed(const TempDir& dir, const std::string& lowerName) {
  DIR* listing = ::opendir(dir.path().c_str());
  std::string first;
  while (const dirent* entry = listing != nullptr ? ::readdir(listing) : nullptr) {
    std::string lower = entry->d_name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == lowerName) {
      first = entry->d_name;
      break;
    }
  }
  if (listing != nullptr) ::closedir(listing);
  return first;
}

// Among several matches, none exact, Wine opens the first that the directory lists (measured:
// swapping the order of creation on tmpfs, which lists the newest first, swapped its answer), so
// the look-up takes the directory's own order, not a sorted one. Whichever order the files are
// made in, with the lower-case spelling among them or not.
TEST(FileLookupTest, ChoiceAmongSeveralIsTheFirstListed) {
  const std::vector<std::vector<std::string>> sets = {{"MSADO15.dll", "Msado15.DLL", "mSADO15.Dll"},
                                                      {"msado15.dll", "MSADO15.dll", "Msado15.dll"}};
  for (const auto& names : sets) {
    for (const bool reversed : {false, true}) {
      const TempDir dir;
      for (std::size_t i = 0; i < names.size(); ++i) {
        const std::size_t n = reversed ? names.size() - 1 - i : i;
        dir.write(names[n], ImageOfVersion(static_cast<std::uint16_t>(n + 1)));
      }
      const std::string first = FirstListed(dir, "msado15.dll");
      const auto index = std::find(names.begin(), names.end(), first) - names.begin();
      EXPECT_EQ(VersionText(dir, "MSADO15.DLL"), std::to_string(index + 1) + "000") << first;
      EXPECT_EQ(VersionText(dir, "MSADO15.DLL"), std::to_string(index + 1) + "000") << "asked again";
    }
  }
}

// A directory of thousands of entries, as a prefix's system directory is: every name is still
// found in any case, among its near namesakes and wherever the index puts it, the first listed
// of several spellings wins, and a name that is not there is not found.
TEST(FileLookupTest, ManyEntriesEachFoundAsItsOwn) {
  const TempDir dir;
  constexpr int Fillers = 4000;
  for (int i = 0; i < Fillers; ++i) {
    // Names that differ from each other and from the components in a character or two.
    dir.write("msado" + std::to_string(i) + ".dll", {});
  }
  const std::vector<std::pair<std::string, std::uint16_t>> components = {
      {"Msado15.dll", 11}, {"MSJET35.DLL", 12}, {"odbc32.dll", 13}, {"ComCtl32.Ocx", 14}, {"a.dll", 15}};
  for (const auto& [name, major] : components) dir.write(name, ImageOfVersion(major));
  dir.write("ODBCJT32.DLL", ImageOfVersion(21));
  dir.write("odbcjt32.DLL", ImageOfVersion(22));
  dir.write("OdbcJt32.dll", ImageOfVersion(23));

  for (const auto& [name, major] : components) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(VersionText(dir, upper), std::to_string(major) + "000") << upper;
  }
  const std::vector<std::string> spellings = {"ODBCJT32.DLL", "odbcjt32.DLL", "OdbcJt32.dll"};
  const std::string first = FirstListed(dir, "odbcjt32.dll");
  const auto index = std::find(spellings.begin(), spellings.end(), first) - spellings.begin();
  EXPECT_EQ(VersionText(dir, "odbcjt32.dll"), std::to_string(21 + index) + "000") << first;
  for (const char* missing : {"MSADO4000.DLL", "MSADO15.DL", "B.DLL", "ODBC32.DLL.BAK"}) {
    EXPECT_EQ(VersionText(dir, missing), "") << missing;
  }
}

// Names of one length with the same first and last letters, long enough together that the
// listing's buffers must grow while the directory is read: each is still found as its own, and
// a name like them that is not there is not.
TEST(FileLookupTest, LongNamesAlikeAtBothEndsEachFoundAsItsOwn) {
  const TempDir dir;
  constexpr int Count = 600;
  const auto nameOf = [](int i) {
    std::string digits = std::to_string(i);
    return "m" + std::string(240 - digits.size(), 'x') + digits + ".dll";
  };
  const auto majorOf = [](int i) { return static_cast<std::uint16_t>(i / 100 + 1); };
  for (int i = 0; i < Count; ++i)
    dir.write(nameOf(i), i % 100 == 7 ? ImageOfVersion(majorOf(i)) : std::vector<std::uint8_t>{});
  for (int i = 7; i < Count; i += 100) {
    std::string upper = nameOf(i);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(VersionText(dir, upper), std::to_string(majorOf(i)) + "000") << i;
  }
  EXPECT_EQ(VersionText(dir, nameOf(Count)), "");
  EXPECT_EQ(VersionText(dir, "M" + nameOf(Count).substr(1)), "");
}

TEST(FileLookupTest, OnlyTheNameIsMatchedNotSomethingLikeIt) {
  const TempDir dir;
  dir.write("msado15.dll.bak", ImageOfVersion(1));
  dir.write("xmsado15.dll", ImageOfVersion(2));
  dir.write("msado15.dl", ImageOfVersion(3));
  EXPECT_EQ(VersionText(dir, "MSADO15.DLL"), "");
}

// A name without a directory is looked for in the current directory, in every spelling.
TEST(FileLookupTest, BareNameIsLookedForInTheCurrentDirectory) {
  for (const char* onDisk : {"MSADO15.DLL", "msado15.dll", "Msado15.Dll"}) {
    const TempDir dir;
    dir.write(onDisk, ImageOfVersion(6));
    const PosixTest::ScopedCurrentDirectory inDir(dir.path());
    EXPECT_EQ(Module1::FileVersionText("MSADO15.DLL"), "6000") << onDisk;
    EXPECT_EQ(Module1::FileVersionText("msado15.DLL"), "6000") << onDisk;
  }
}

// The longest path the system takes, PATH_MAX bytes with its NUL, is looked up in any spelling;
// a longer one is no path, even where its first PATH_MAX - 1 bytes name the file.
TEST(FileLookupTest, PathsAsLongAsTheSystemTakes) {
  const TempDir dir;
  const std::string name = "msado15.dll";
  const std::size_t directoryLength = PATH_MAX - 1 - (1 + name.size());
  std::string deep = dir.path().string();
  while (deep.size() < directoryLength) {
    // Components of up to 200 bytes, none left of a single byte, which is no room for one.
    std::size_t length = std::min<std::size_t>(200, directoryLength - deep.size() - 1);
    if (directoryLength - deep.size() - 1 - length == 1) --length;
    deep += "/" + std::string(length, 'd');
  }
  fs::create_directories(deep);
  ASSERT_TRUE(TestSupport::WriteFile(deep + "/" + name, ImageOfVersion(5)));
  const struct {
    std::string path;
    const char* version;
  } cases[] = {
      {deep + "/" + name, "5000"},
      {deep + "/MSADO15.DLL", "5000"},
      {deep + "/" + name + "x", ""},
      {deep + "/MSADO15.DLLx", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Module1::FileVersionText(c.path), c.version) << c.path.size() << " bytes";
  }
}

TEST(FileLookupTest, SymlinkToAnImageIsFollowed) {
  const TempDir dir;
  const std::string target = dir.write("real.bin", ImageOfVersion(4));
  fs::create_symlink(target, dir.path() / "msado15.dll");
  EXPECT_EQ(VersionText(dir, "MSADO15.DLL"), "4000");
}

// A FIFO or device that blocked the reader would hang the report: the alarm ends the test
// process instead, which fails it.
class SpecialFileTest : public testing::Test {
 protected:
  void SetUp() override { ::alarm(30); }
  void TearDown() override { ::alarm(0); }

  // The name is made in lower case and asked for in upper case, so that both the exact and the
  // case-insensitive look-up meet it.
  void ExpectNoVersion(const std::string& name) {
    EXPECT_EQ(VersionText(dir_, name), "") << name;
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(VersionText(dir_, upper), "") << upper;
  }

  TempDir dir_;
};

TEST_F(SpecialFileTest, Fifo) {
  ASSERT_EQ(::mkfifo((dir_.path() / "odbc32.dll").c_str(), 0600), 0);
  ExpectNoVersion("odbc32.dll");
}

// A FIFO with a writer that never writes: opening it would not block, but reading would.
TEST_F(SpecialFileTest, FifoWithAWriter) {
  const fs::path fifo = dir_.path() / "odbc32.dll";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ExpectNoVersion("odbc32.dll");
  ::close(writer);
  ::close(reader);
}

TEST_F(SpecialFileTest, Directory) {
  fs::create_directory(dir_.path() / "odbc32.dll");
  ExpectNoVersion("odbc32.dll");
}

TEST_F(SpecialFileTest, SymlinkLoop) {
  fs::create_symlink(dir_.path() / "odbc32.dll", dir_.path() / "loop");
  fs::create_symlink(dir_.path() / "loop", dir_.path() / "odbc32.dll");
  ExpectNoVersion("odbc32.dll");
}

TEST_F(SpecialFileTest, DanglingSymlink) {
  fs::create_symlink(dir_.path() / "nowhere", dir_.path() / "odbc32.dll");
  ExpectNoVersion("odbc32.dll");
}

TEST_F(SpecialFileTest, Devices) {
  for (const char* device : {"/dev/zero", "/dev/null", "/dev/urandom", "/dev/tty"}) {
    if (!fs::exists(device)) continue;
    SCOPED_TRACE(device);
    fs::remove(dir_.path() / "odbc32.dll");
    fs::create_symlink(device, dir_.path() / "odbc32.dll");
    ExpectNoVersion("odbc32.dll");
  }
}

TEST_F(SpecialFileTest, Unreadable) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file, so there is no unreadable one to make";
  const std::string path = dir_.write("odbc32.dll", ImageOfVersion(5));
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  ExpectNoVersion("odbc32.dll");
}

TEST_F(SpecialFileTest, MissingOrInAMissingDirectory) {
  ExpectNoVersion("odbc32.dll");
  EXPECT_EQ(VersionText(dir_, "nowhere/ODBC32.DLL"), "");
  EXPECT_EQ(Module1::FileVersionText(""), "");
  EXPECT_EQ(Module1::FileVersionText(dir_.path().string() + "/"), "");
}

TEST_F(SpecialFileTest, PlainDataAndEmptyFiles) {
  dir_.write("empty.dll", {});
  dir_.write("text.dll", std::vector<std::uint8_t>(5000, 'a'));
  TestSupport::Bytes mzOnly = {'M', 'Z'};
  dir_.write("mz.dll", mzOnly);
  mzOnly.resize(64, 0);
  dir_.write("mz64.dll", mzOnly);
  for (const char* name : {"empty.dll", "text.dll", "mz.dll", "mz64.dll"}) ExpectNoVersion(name);
}

}  // namespace
