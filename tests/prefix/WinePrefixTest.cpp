// Which Wine prefix the stand-ins look into, found as Wine 8 finds it, and what a prefix lacks
// when it has no system directory.
#include "prefix/WinePrefix.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/posix/PosixFixtures.h"

namespace {

namespace fs = std::filesystem;
using PosixTest::ScopedEnv;
using Wine::FindWinePrefix;
using Wine::InspectPrefix;
using Wine::PrefixContents;
using Wine::PrefixSource;

// An empty optional leaves the variable unset, which is a different input from an empty string:
// with HOME at "/home/u", an unset WINEPREFIX falls through to "/home/u/.wine", while an empty one
// is refused. In a refused row, path is the variable's text unchanged, so "srv/prefix/" keeps its
// slash and "home/u" gets no "/.wine".
struct FindCase {
  const char* name;
  std::optional<std::string> winePrefix;
  std::optional<std::string> home;
  PrefixSource source;
  std::string path;
  bool refused;
};

// WINEPREFIX decides as soon as it is set, even to a value that is refused; the rows with a usable
// HOME beside a relative or empty WINEPREFIX would fail if the search went on to HOME.
TEST(FindWinePrefixTest, AsWineChoosesIt) {
  const FindCase cases[] = {
      {"WINEPREFIX", "/srv/prefix", "/home/u", PrefixSource::WinePrefixVariable, "/srv/prefix", false},
      {"trailing slashes", "/srv/prefix//", std::nullopt, PrefixSource::WinePrefixVariable, "/srv/prefix", false},
      {"the root", "/", std::nullopt, PrefixSource::WinePrefixVariable, "/", false},
      {"relative WINEPREFIX", "srv/prefix/", "/home/u", PrefixSource::WinePrefixVariable, "srv/prefix/", true},
      {"empty WINEPREFIX", "", "/home/u", PrefixSource::WinePrefixVariable, "", true},
      {"HOME", std::nullopt, "/home/u", PrefixSource::HomeVariable, "/home/u/.wine", false},
      {"HOME with a slash", std::nullopt, "/home/u/", PrefixSource::HomeVariable, "/home/u/.wine", false},
      {"HOME the root", std::nullopt, "/", PrefixSource::HomeVariable, "/.wine", false},
      {"relative HOME", std::nullopt, "home/u", PrefixSource::HomeVariable, "home/u", true},
      {"empty HOME", std::nullopt, "", PrefixSource::HomeVariable, "", true},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both variables are fixed for each row, the unset ones too, so that the environment the tests
    // run in cannot change the result.
    const ScopedEnv prefix("WINEPREFIX", c.winePrefix);
    const ScopedEnv home("HOME", c.home);
    const Wine::WinePrefix found = FindWinePrefix();
    EXPECT_EQ(found.source, c.source);
    EXPECT_EQ(found.path, c.path);
    EXPECT_EQ(found.refused, c.refused);
  }
}

TEST(FindWinePrefixTest, WithoutHomeTheUsersEntryGivesTheHome) {
  const passwd* entry = ::getpwuid(::getuid());
  // Without an absolute home in the user's entry there is no expected path to compare with.
  if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] != '/') {
    GTEST_SKIP() << "this user has no home directory in the password database";
  }
  // The root needs its own case, since appending to "/" would give "//.wine".
  const std::string expected = fs::path(entry->pw_dir) == "/" ? "/.wine" : std::string(entry->pw_dir) + "/.wine";
  const ScopedEnv prefix("WINEPREFIX", std::nullopt);
  const ScopedEnv home("HOME", std::nullopt);
  const Wine::WinePrefix found = FindWinePrefix();
  EXPECT_EQ(found.source, PrefixSource::UserDatabase);
  EXPECT_EQ(found.path, expected);
  EXPECT_FALSE(found.refused);
}

class InspectPrefixTest : public testing::Test {
 protected:
  // The prefix itself is created even for an empty list. Parents are created along with each
  // entry, so "drive_c/windows/Fonts" also yields drive_c and windows. Entries must be relative,
  // because joining an absolute path would replace the prefix.
  fs::path Make(const std::string& name, std::initializer_list<const char*> dirs) const {
    const fs::path prefix = dir_.path() / name;
    fs::create_directories(prefix);
    for (const char* dir : dirs) fs::create_directories(prefix / dir);
    return prefix;
  }

  const PosixTest::TempDir dir_;
};

TEST_F(InspectPrefixTest, SystemDirectoryOfA32BitProgram) {
  const fs::path wow = Make("wow64", {"drive_c/windows/system32", "drive_c/windows/syswow64"});
  const fs::path plain = Make("win32", {"drive_c/windows/system32"});
  // Here syswow64 exists but is a regular file, so system32 is still the answer: the name alone is
  // not enough. Make comes first because the file needs its parent directory.
  const fs::path fileForSyswow = Make("odd", {"drive_c/windows/system32"});
  dir_.write("odd/drive_c/windows/syswow64", {});
  // The expected path for this one goes through "link", not its target: the prefix is reported as
  // spelled.
  fs::create_directory_symlink(plain, dir_.path() / "link");

  for (const auto& [prefix, expected] :
       {std::pair{wow, wow / "drive_c/windows/syswow64"}, std::pair{plain, plain / "drive_c/windows/system32"},
        std::pair{fileForSyswow, fileForSyswow / "drive_c/windows/system32"},
        std::pair{dir_.path() / "link", dir_.path() / "link/drive_c/windows/system32"}}) {
    SCOPED_TRACE(prefix.string());
    const PrefixContents contents = InspectPrefix(prefix.string());
    EXPECT_EQ(contents.state, PrefixContents::State::HasSystemDirectory);
    EXPECT_EQ(contents.systemDirectory, expected.string());
    EXPECT_EQ(Wine::SystemDirectoryOf(prefix.string()), expected.string());
  }
}

TEST_F(InspectPrefixTest, WhatAPrefixWithoutASystemDirectoryLacks) {
  dir_.write("file", {});
  // The link points to itself, so resolving it fails with ELOOP, which proves neither that the
  // prefix is absent nor that it is something other than a directory.
  fs::create_symlink("loop", dir_.path() / "loop");
  // The missing part is relative to the prefix and names the first absent directory on the way to
  // windows; error is an errno value, zero unless the state is Unreachable.
  struct Case {
    std::string prefix;
    PrefixContents::State state;
    std::string missing;
    int error;
  };
  // A path that runs through a regular file, "file/prefix", counts as Missing with no error. In
  // the last row drive_c/windows exists, so missing stays empty and the state alone tells that the
  // system directory is lacking.
  const Case cases[] = {
      {(dir_.path() / "missing").string(), PrefixContents::State::Missing, "", 0},
      {(dir_.path() / "file").string(), PrefixContents::State::NotADirectory, "", 0},
      {(dir_.path() / "file/prefix").string(), PrefixContents::State::Missing, "", 0},
      {(dir_.path() / "loop").string(), PrefixContents::State::Unreachable, "", ELOOP},
      {Make("empty", {}).string(), PrefixContents::State::NoSystemDirectory, "drive_c", 0},
      {Make("no-windows", {"drive_c"}).string(), PrefixContents::State::NoSystemDirectory, "drive_c/windows", 0},
      {Make("no-system", {"drive_c/windows/Fonts"}).string(), PrefixContents::State::NoSystemDirectory, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    const PrefixContents contents = InspectPrefix(c.prefix);
    EXPECT_EQ(contents.state, c.state);
    EXPECT_EQ(contents.missing, c.missing);
    EXPECT_EQ(contents.error, c.error);
    EXPECT_EQ(contents.systemDirectory, "");
    EXPECT_EQ(Wine::SystemDirectoryOf(c.prefix), "");
  }
}

}  // namespace
