/*
 * Builds small trees of stamped files in temporary directories and checks how Wine's built-ins are
 * recognised and found. Each group of tests rests on the one before: first the mark in a file's
 * bytes, then the directory of one installation that holds marked files, then the choice among
 * several installations, and last the file that answers for a module's name. Stamped makes the
 * bytes, Write puts them on disk and MakeWine lays out a tree that counts as an installation.
 */
#include "wine/Installation.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/posix/PosixFixtures.h"

namespace {

namespace fs = std::filesystem;
using Wine::Mark;

// The first bytes of a file with text at offset 64, as Wine stamps its own.
std::string Stamped(std::string_view text) {
  std::string bytes(64, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes += text;
  // The zeros up to 128 bytes also supply the NUL after the text: "Wine builtin DLL" fills bytes
  // 64 to 79, and byte 80 is 0.
  bytes.resize(128, '\0');
  return bytes;
}

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary, so the file is written out and closed when the statement ends,
  // before anything reads it.
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(Marker, TheTextAndItsNul) {
  // The NUL decides between whole and longer texts: with DLLX byte 80 is X, so there is no mark,
  // while junk after a NUL does no harm. That case passes its length, 16 + 1 + 4 = 21, because the
  // literal would otherwise end at its own NUL.
  const struct {
    std::string head;
    Mark mark;
  } cases[] = {
      {Stamped("Wine builtin DLL"), Mark::Builtin},
      {Stamped("Wine placeholder DLL"), Mark::Placeholder},
      {Stamped("Wine builtin DLLX"), Mark::None},
      {Stamped(std::string("Wine builtin DLL\0junk", 21)), Mark::Builtin},
      {Stamped("wine builtin dll"), Mark::None},
      {Stamped("Wine builtin DL"), Mark::None},
      {Stamped("").substr(0, 64) + "Wine builtin DLL", Mark::None},  // the file ends before the NUL
      {"", Mark::None},
      {std::string(64, 'M'), Mark::None},
  };
  // The message shows the text from byte 64 on; shorter heads are shown from 0, as substr throws
  // when it starts beyond the end.
  for (const auto& c : cases) EXPECT_EQ(Wine::MarkIn(c.head), c.mark) << c.head.substr(64 < c.head.size() ? 64 : 0);
}

TEST(Marker, OfAFile) {
  const PosixTest::TempDir dir;
  Write(dir.path() / "a.dll", Stamped("Wine builtin DLL"));
  Write(dir.path() / "b.dll", Stamped("Wine placeholder DLL"));
  Write(dir.path() / "c.dll", Stamped("native"));
  fs::create_directory(dir.path() / "d.dll");
  EXPECT_EQ(Wine::MarkOf((dir.path() / "a.dll").string()), Mark::Builtin);
  EXPECT_EQ(Wine::MarkOf((dir.path() / "b.dll").string()), Mark::Placeholder);
  EXPECT_EQ(Wine::MarkOf((dir.path() / "c.dll").string()), Mark::None);
  EXPECT_EQ(Wine::MarkOf((dir.path() / "d.dll").string()), Mark::None);
  EXPECT_EQ(Wine::MarkOf((dir.path() / "missing.dll").string()), Mark::None);
  // Opening a FIFO for reading waits for a writer, and none comes here, so a MarkOf that opened it
  // would hang instead of failing.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo.dll").c_str(), 0600), 0);
  EXPECT_EQ(Wine::MarkOf((dir.path() / "fifo.dll").string()), Mark::None);  // never opened, so never blocks
}

// A Wine tree of the given layout under root: a marked ntdll.dll and oleaut32.dll.
std::string MakeWine(const fs::path& root, const std::string& below) {
  const fs::path dir = root / below;
  Write(dir / "ntdll.dll", Stamped("Wine builtin DLL"));
  Write(dir / "oleaut32.dll", Stamped("Wine builtin DLL"));
  return dir.string();
}

TEST(Installation, LayoutsOfAnInstallation) {
  for (const std::string below : {"lib/wine/i386-windows", "lib/i386-linux-gnu/wine/i386-windows",
                                  "lib32/wine/i386-windows", "i386-windows", ""}) {
    // A new root for each layout, so that a tree from an earlier round cannot answer for this one.
    const PosixTest::TempDir dir;
    const std::string expected = MakeWine(dir.path(), below);
    const std::string found = Wine::BuiltinDirectoryIn(dir.path().string());
    ASSERT_FALSE(found.empty()) << below;
    // Compares the directories themselves, not their spelling: for the empty layout MakeWine
    // returns the root with a slash at its end.
    EXPECT_TRUE(fs::equivalent(found, expected)) << below << ": " << found;
  }
  const PosixTest::TempDir dir;
  // Debian's cross-architecture directory: a stamped zlib1.dll and nothing else.
  Write(dir.path() / "lib/wine/i386-windows/zlib1.dll", Stamped("Wine builtin DLL"));
  // Neither a marked file of another name nor an ntdll.dll without the mark makes this an
  // installation.
  Write(dir.path() / "lib/wine/i386-windows/ntdll.dll", Stamped("native"));
  EXPECT_EQ(Wine::BuiltinDirectoryIn(dir.path().string()), "");
  EXPECT_EQ(Wine::BuiltinDirectoryIn(""), "");
}

TEST(Installation, ExplicitThenPathThenKnownPlaces) {
  const PosixTest::TempDir dir;
  const std::string runner = MakeWine(dir.path() / "runner", "lib/wine/i386-windows");
  Write(dir.path() / "runner/bin/wine", "#!/bin/sh\n");
  // A file written by a stream has no execute permission, which a program on PATH needs.
  fs::permissions(dir.path() / "runner/bin/wine", fs::perms::owner_all);
  fs::create_directories(dir.path() / "links");
  // The links directory holds nothing but this link, so the runner's tree is reached by following
  // it to runner/bin/wine and going up from there.
  fs::create_symlink(dir.path() / "runner/bin/wine", dir.path() / "links/wine");

  Wine::InstallationHints hints;
  // The relative entry comes first and must not stop the search from reaching the second.
  hints.path = "relative/bin:" + (dir.path() / "links").string();
  Wine::BuiltinDirectories found = Wine::FindBuiltinDirectories(hints);
  EXPECT_EQ(fs::path(found.main), fs::path(runner));
  EXPECT_NE(found.foundBy.find("PATH"), std::string::npos);

  // The runner a front-end starts the prefix with comes before the wine on PATH; a tree of it
  // that holds no built-ins is passed over.
  const std::string bottlesRunner = MakeWine(dir.path() / "bottles-runner", "files/lib/wine/i386-windows");
  // The PATH hint stays set from above, so both places could answer and the result shows which
  // goes first. The first root does not exist and is skipped.
  hints.runnerRoots = {(dir.path() / "gone").string(), (dir.path() / "bottles-runner/files").string()};
  found = Wine::FindBuiltinDirectories(hints);
  EXPECT_EQ(fs::path(found.main), fs::path(bottlesRunner));
  EXPECT_NE(found.foundBy.find("runner"), std::string::npos);
  hints.runnerRoots = {(dir.path() / "gone").string()};
  found = Wine::FindBuiltinDirectories(hints);
  EXPECT_EQ(fs::path(found.main), fs::path(runner));  // none of them holds built-ins: the PATH's

  hints.runnerRoots = {(dir.path() / "bottles-runner/files").string()};
  // The runner root and PATH would each give a directory, yet main stays empty because the
  // explicit one holds nothing.
  hints.explicitDirectory = (dir.path() / "nothing").string();
  found = Wine::FindBuiltinDirectories(hints);
  EXPECT_EQ(found.main, "");  // an explicit choice is not second-guessed
  EXPECT_EQ(found.foundBy, "--wine");

  hints.explicitDirectory = (dir.path() / "runner").string();
  // Split at the colons with the empty part dropped, this gives /a and /b; /c from the runner's
  // directories follows. None of them has to exist to be listed.
  hints.wineDllPath = "/a::/b";
  hints.runnerDirectories = {"/c"};
  found = Wine::FindBuiltinDirectories(hints);
  EXPECT_EQ(fs::path(found.main), fs::path(runner));
  EXPECT_EQ(found.extra, (std::vector<std::string>{"/a", "/b", "/c"}));
}

TEST(Installation, WhichBuiltinAnswers) {
  const PosixTest::TempDir dir;
  Wine::BuiltinDirectories dirs;
  dirs.main = MakeWine(dir.path() / "main", "i386-windows");
  const fs::path extra1 = dir.path() / "extra1";
  const fs::path extra2 = dir.path() / "extra2";
  Write(extra1 / "i386-windows/oleaut32.dll", Stamped("Wine builtin DLL"));
  // In extra1 the i386-windows copy is unmarked, so the search goes on to the marked one in extra1
  // itself, and only after that would it come to extra2.
  Write(extra1 / "i386-windows/msvbvm50.dll", Stamped("native"));
  Write(extra1 / "msvbvm50.dll", Stamped("Wine builtin DLL"));
  Write(extra2 / "i386-windows/msvbvm50.dll", Stamped("Wine builtin DLL"));
  Write(extra2 / "i386-windows/mfc42.dll", Stamped("Wine builtin DLL"));
  Write(dir.path() / "main/i386-windows/comcat.dll", Stamped("native"));
  dirs.extra = {extra1.string(), extra2.string()};

  const struct {
    const char* name;
    fs::path path;
  } cases[] = {
      {"OLEAUT32.DLL", fs::path(dirs.main) / "oleaut32.dll"},  // the main directory first, by lower case
      {"msvbvm50.dll", extra1 / "msvbvm50.dll"},               // only a marked file counts
      {"Mfc42.dll", extra2 / "i386-windows/mfc42.dll"},
      {"comcat.dll", ""},  // unmarked, in the main directory
      {"missing.dll", ""},
      {"..", ""},
      {"a/ntdll.dll", ""},
  };
  // The last two names would lead out of the directory or below it, and give an empty path; a
  // plain ntdll.dll would be found in main.
  for (const auto& c : cases) EXPECT_EQ(fs::path(Wine::FindBuiltin(dirs, c.name)), c.path) << c.name;
}

}  // namespace
