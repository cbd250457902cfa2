/*
 * Checks how Wine registry text is parsed and how a registry file on disk is read. Most tests hand
 * text to ParseRegistry with a filter of keys and look the outcome up through TextOf; one goes
 * through ReadRegistryFile with real files and checks the message that RegistryProblem makes of
 * the result. The result carries a state for the whole text, the keys kept and a count of bad
 * lines, so the tests can tell a refused file from one with single lines skipped.
 */
#include "wine/RegistryFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/posix/PosixFixtures.h"

namespace {

using Wine::ParseRegistry;
using Wine::RegistryRead;

const Wine::KeyFilter All = [](std::string_view) { return true; };

constexpr const char* Head =
    "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n";

// The text of value name in key, "<none>" for a value without text, "<missing>" for none at all.
std::string TextOf(const RegistryRead& read, const std::string& key, const std::string& name) {
  // find compares exactly, so key and name must be given as the parser stores them: in lower case,
  // with escapes resolved, and "" for the default value written as @.
  const auto k = read.keys.find(key);
  if (k == read.keys.end()) return "<missing>";
  const auto v = k->second.find(name);
  if (v == k->second.end()) return "<missing>";
  return v->second.text ? *v->second.text : "<none>";
}

TEST(RegistryFile, ValuesAsWineWritesAndReadsThem) {
  const struct {
    const char* body;
    const char* key;
    const char* name;
    const char* text;
    // After a broken key line the values up to the next key are dropped, yet only the key line
    // counts: "[b" followed by "x"="1" gives 1, not 2.
    std::size_t badLines;
  } cases[] = {
      {"[Software\\\\Wine\\\\DllOverrides] 1797638701\n#time=1dd8f4c97d02f1c\n\"*riched32\"=\"native,builtin\"\n",
       "software\\wine\\dlloverrides", "*riched32", "native,builtin", 0},
      {"[Software\\\\Wine\\\\DllOverrides]\n\"OLEAUT32\"=\"n\"\n", "software\\wine\\dlloverrides", "oleaut32", "n", 0},
      {"[a]\n\"x\"=str(2):\"%SystemRoot%\"\n", "a", "x", "%SystemRoot%", 0},
      {"[a]\n\"x\"=str(7):\"native\\0builtin\\0\\0\"\n", "a", "x", "native", 0},
      {"[a]\n\"x\"=dword:00000001\n", "a", "x", "<none>", 0},
      {"[a]\n\"x\"=hex:00,07\n", "a", "x", "<none>", 0},
      {"[a]\n\"x\"=hex(1):6e,00,00,00\n", "a", "x", "n", 0},
      {"[a]\n\"x\"=hex(2):6e,00,2c,00,\\\n  62,00,00,00\n", "a", "x", "n,b", 0},
      {"[a]\n\"x\"=hex(1):6e,00,\\\n[a]\n\"y\"=\"b\"\n", "a", "y", "b", 0},
      {"[a]\n@=\"default\"\n", "a", "", "default", 0},
      {"[a]\n\"x\" = \"spaces\"\n", "a", "x", "spaces", 0},
      {"[a]\n\"x\"=\"1\"\n\"x\"=\"2\"\n", "a", "x", "2", 0},
      {"[A]\n\"x\"=\"1\"\n\n[a]\n\"y\"=\"2\"\n", "a", "x", "1", 0},
      {"[a]\n\"q\\\"uote\"=\"\\q\\x41\\x0041\\101\\t\"\n", "a", "q\"uote", "qAAA\t", 0},
      {"[a]\n\"x\"=\"\\xe9\"\n", "a", "x", "\xc3\xa9", 0},
      {"[a\\]b\\\\c]\n\"x\"=\"1\"\n", "a]b\\c", "x", "1", 0},
      {"[a]\r\n\"x\"=\"crlf\"\r\n", "a", "x", "crlf", 0},
      {"[a]\n; a comment\n#unknown\n\"x\"=\"1\"\n", "a", "x", "1", 0},
      // What Wine reads with an error message: the value is there, without usable text.
      {"[a]\n\"x\"=\"unterminated\n", "a", "x", "<none>", 1},
      {"[a]\n\"x\"=weird:1\n", "a", "x", "<none>", 1},
      {"[a]\n\"x\"=hex:zz\n", "a", "x", "<none>", 1},
      {"[a]\n\"x\"=str(9):\"a\"\n", "a", "x", "<none>", 1},
      // And what it skips.
      {"[a]\nnot a value\n\"x\"=\"1\"\n", "a", "x", "1", 1},
      {"[a]\n\"x\"\n", "a", "x", "<missing>", 1},
      {"[a]\n\"x\n", "a", "x", "<missing>", 1},
      {"[a]\n[b\n\"x\"=\"1\"\n", "a", "x", "<missing>", 1},
      {"[a]\n[b\n\"x\"=\"1\"\n[c]\n\"y\"=\"2\"\n", "c", "y", "2", 1},
      {"[a]\n\"x\"=\"1\"", "a", "x", "1", 0},
      {"[a]\n\"x\"=\"1", "a", "x", "<none>", 1},
  };
  for (const auto& c : cases) {
    // Head has no bad lines of its own, so the count is that of the body alone.
    const RegistryRead read = ParseRegistry(std::string(Head) + c.body, All);
    // A malformed line costs that line or value, never the state of the whole text.
    EXPECT_EQ(read.state, RegistryRead::State::Read) << c.body;
    EXPECT_EQ(TextOf(read, c.key, c.name), c.text) << c.body;
    EXPECT_EQ(read.badLines, c.badLines) << c.body;
  }
}

TEST(RegistryFile, NoHeaderNoKeys) {
  // Empty text, a key without a header, a header of another version and a lone line break: each is
  // refused as a whole, so the well-formed [a] must leave no key behind.
  for (const char* text : {"", "[a]\n\"x\"=\"1\"\n", "WINE REGISTRY Version 1\n[a]\n\"x\"=\"1\"\n", "\n"}) {
    const RegistryRead read = ParseRegistry(text, All);
    EXPECT_EQ(read.state, RegistryRead::State::NotRegistry) << text;
    EXPECT_TRUE(read.keys.empty()) << text;
    EXPECT_TRUE(Wine::RegistryProblem("user.reg", read).has_value());
  }
}

TEST(RegistryFile, KeepsOnlyTheKeysAskedFor) {
  const RegistryRead read = ParseRegistry(std::string(Head) + "[a]\n\"x\"=\"1\"\n[b]\n\"y\"=\"2\"\n",
                                          [](std::string_view key) { return key == "b"; });
  // The unwanted key must not be there even as an empty entry, and skipping it must not swallow
  // the key after it.
  EXPECT_EQ(read.keys.size(), 1u);
  EXPECT_EQ(TextOf(read, "b", "y"), "2");
}

TEST(RegistryFile, TheFileItself) {
  const PosixTest::TempDir dir;
  const std::string path = (dir.path() / "user.reg").string();
  EXPECT_EQ(Wine::ReadRegistryFile(path, All).state, RegistryRead::State::Missing);
  // A file that does not exist is no problem to report, unlike one that is there but cannot be
  // used.
  EXPECT_FALSE(Wine::RegistryProblem(path, Wine::ReadRegistryFile(path, All)).has_value());
  { std::ofstream(path) << Head << "[a]\n\"x\"=\"1\"\nbad\n"; }
  // The temporary stream above is closed at the end of its statement, so the whole text is on disk
  // by now.
  const RegistryRead read = Wine::ReadRegistryFile(path, All);
  EXPECT_EQ(TextOf(read, "a", "x"), "1");
  EXPECT_EQ(read.firstBadLine, 7u);
  const auto problem = Wine::RegistryProblem(path, read);
  ASSERT_TRUE(problem.has_value());
  EXPECT_NE(problem->find("line 7"), std::string::npos) << *problem;
  EXPECT_EQ(problem->back(), '\n');
  // The first line break is also the last character, so the message is a single line.
  EXPECT_EQ(problem->find('\n'), problem->size() - 1);

  // A directory, and a file above the cap (sparse: no disk space needed).
  EXPECT_EQ(Wine::ReadRegistryFile(dir.path().string(), All).state, RegistryRead::State::Unreadable);
  const std::string huge = (dir.path() / "huge.reg").string();
  // resize_file needs an existing file, so an empty one is created first.
  std::ofstream(huge).close();
  std::filesystem::resize_file(huge, Wine::MaxRegistryFileSize + 1);
  EXPECT_EQ(Wine::ReadRegistryFile(huge, All).state, RegistryRead::State::TooLarge);
  EXPECT_TRUE(Wine::RegistryProblem(huge, Wine::ReadRegistryFile(huge, All)).has_value());
}

// Long runs of what makes other readers slow or deep: escapes, continuations, open brackets.
TEST(RegistryFile, HostileTextIsReadInOnePass) {
  // The value ends in a continuation, and so does each of the 200000 lines added to it; the last
  // one runs into the unclosed bracket below.
  std::string text = std::string(Head) + "[a]\n\"x\"=hex:00,\\\n";
  for (int i = 0; i < 200000; ++i) text += "  00,\\\n";
  text += "[" + std::string(100000, '\\') + "\n";
  // Neither this quote nor the bracket before it is ever closed, so a reader must give up at the
  // line's end without going back over the run.
  text += "\"" + std::string(1000000, '\\') + "\n";
  text += "[b]\n\"y\"=\"ok\"\n";
  const RegistryRead read = ParseRegistry(text, All);
  // No time is measured: what is asserted is that the key after all this is still read, and that
  // "x" stays as a value without text.
  EXPECT_EQ(TextOf(read, "b", "y"), "ok");
  EXPECT_EQ(TextOf(read, "a", "x"), "<none>");
}

}  // namespace
