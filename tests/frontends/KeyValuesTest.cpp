// The reader of Steam's KeyValues text: what it accepts, what it refuses, and the library
// folders it takes from libraryfolders.vdf.
#include <gtest/gtest.h>

#include <string>

#include "wine/frontends/KeyValues.h"

namespace {

using Wine::Frontends::KeyValue;
using Wine::Frontends::MaxKeyValueDepth;
using Wine::Frontends::MaxSteamLibraries;
using Wine::Frontends::ParseKeyValues;
using Wine::Frontends::SteamLibraryFolders;

// Parses short KeyValues texts and checks the tree of entries that comes back, then passes whole
// library lists to SteamLibraryFolders and compares the paths. Accepted texts are checked entry by
// entry; broken ones go through the parameterized KeyValuesRefused, which wants no result at all
// rather than a partial one. Nested builds texts of a chosen depth, so both sides of
// MaxKeyValueDepth are tried.
TEST(KeyValues, EntriesSectionsEscapesCommentsAndConditions) {
  const auto entries = ParseKeyValues(
      "// a comment\n"
      "\"root\"\n{\n"
      "  \"a\" \"1\" [$LINUX]\n"
      "  bare value // trailing comment\n"
      "  \"esc\" \"C:\\\\Steam \\\"x\\\" \\q\\n\"\n"
      "  \"sub\" { \"k\" \"\" }\n"
      "}\n");
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  const KeyValue& root = (*entries)[0];
  EXPECT_TRUE(root.section);
  // A condition or comment is no entry of its own: a, bare, esc and sub make four.
  ASSERT_EQ(root.children.size(), 4u);
  EXPECT_EQ(root.children[0].value, "1");
  EXPECT_EQ(root.children[1].key, "bare");
  EXPECT_EQ(root.children[1].value, "value");
  // Escaped backslashes, quotes and newlines are decoded; the unknown \q keeps its backslash.
  EXPECT_EQ(root.children[2].value, "C:\\Steam \"x\" \\q\n");
  ASSERT_TRUE(root.children[3].section);
  EXPECT_EQ(root.children[3].children[0].value, "");
}

struct Refused {
  const char* name;
  std::string text;
};

class KeyValuesRefused : public testing::TestWithParam<Refused> {};

TEST_P(KeyValuesRefused, Nothing) { EXPECT_FALSE(ParseKeyValues(GetParam().text)); }

// Nested(2) gives "k" { "k" { } }: balanced and well formed, so only its depth can have it
// refused.
std::string Nested(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "\"k\" { ";
  for (std::size_t i = 0; i < depth; ++i) text += "} ";
  return text;
}

// CloseAfterEntries holds a complete pair before the error, and even that pair is not returned.
// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyValuesRefused,
    testing::Values(Refused{"UnterminatedString", "\"a\" \"b"}, Refused{"UnterminatedSection", "\"a\" { \"b\" \"c\""},
                    Refused{"KeyWithoutValue", "\"a\""}, Refused{"StrayClose", "}"},
                    Refused{"CloseAfterEntries", "\"a\" \"b\" }"}, Refused{"OpenWithoutKey", "{ }"},
                    Refused{"UnterminatedCondition", "\"a\" \"b\" [$X"}, Refused{"TooDeep", Nested(MaxKeyValueDepth)}),
    [](const testing::TestParamInfo<Refused>& param) { return std::string(param.param.name); });

// The bound is exclusive: MaxKeyValueDepth nested sections are refused above, one fewer is read.
TEST(KeyValues, DepthJustInsideTheBoundIsRead) { EXPECT_TRUE(ParseKeyValues(Nested(MaxKeyValueDepth - 1))); }

TEST(KeyValues, EmptyTextHasNoEntries) {
  const auto entries = ParseKeyValues(" \n// only a comment");
  // An empty list is a successful parse, distinct from the missing result of a refused text.
  ASSERT_TRUE(entries);
  EXPECT_TRUE(entries->empty());
}

TEST(SteamLibraryFolders, CurrentAndOldFormsAbsolutePathsOnly) {
  // Only numbered sections count, so contentstatsid and x are passed over. The key path matches in
  // either letter case, and the relative path is dropped.
  EXPECT_EQ(SteamLibraryFolders(
                "\"libraryfolders\" { \"contentstatsid\" \"-1\" \"0\" { \"path\" \"/home/a/.local/share/Steam\" "
                "\"apps\" { \"220\" \"1\" } } \"1\" { \"label\" \"\" \"PATH\" \"/mnt/g\" } "
                "\"2\" { \"path\" \"relative\" } \"x\" { \"path\" \"/not/numbered\" } }"),
            (std::vector<std::string>{"/home/a/.local/share/Steam", "/mnt/g"}));
  // In the old form the numbered key holds the path itself instead of a section.
  EXPECT_EQ(SteamLibraryFolders(
                "\"LibraryFolders\" { \"TimeNextStatsReport\" \"1\" \"ContentStatsID\" \"2\" \"1\" \"/old/lib\" }"),
            std::vector<std::string>{"/old/lib"});
  EXPECT_TRUE(SteamLibraryFolders("\"other\" { \"1\" \"/x\" }").empty());
  // The one library is complete, but the unclosed section refuses the whole text.
  EXPECT_TRUE(SteamLibraryFolders("\"libraryfolders\" { \"1\" \"/x\" ").empty());
}

TEST(SteamLibraryFolders, AtMostTheBound) {
  std::string text = "\"libraryfolders\" {";
  for (std::size_t i = 0; i < MaxSteamLibraries + 5; ++i)
    text += " \"" + std::to_string(i) + "\" \"/l" + std::to_string(i) + "\"";
  text += " }";
  const auto folders = SteamLibraryFolders(text);
  ASSERT_EQ(folders.size(), MaxSteamLibraries);
  // The surplus is dropped from the end: the last folder kept is the one numbered one below the
  // bound.
  EXPECT_EQ(folders.back(), "/l" + std::to_string(MaxSteamLibraries - 1));
}

}  // namespace
