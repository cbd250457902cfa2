// Reading the front-ends' files calmly: FIFOs, devices, directories, files too large, links
// that loop.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/frontends/FakeHome.h"
#include "wine/frontends/ConfigFiles.h"

namespace {

using FrontendsTest::FakeHome;
using namespace Wine::Frontends;

TEST(ReadConfigFile, OnlyRegularFilesWithinTheBound) {
  const FakeHome h;
  h.file("small", "abc");
  h.file("large", std::string(100, 'x'));
  h.file("empty", "");
  ASSERT_EQ(::mkfifo(h.at("fifo").c_str(), 0644), 0);
  // The link's target is its own name, so resolving it never arrives at a file.
  h.link("loop", "loop");
  h.link("to-small", "small");
  EXPECT_EQ(ReadConfigFile(h.at("small")), "abc");
  EXPECT_EQ(ReadConfigFile(h.at("to-small")), "abc");
  // An empty file is a successful read of no bytes, unlike the refusals below, which give no
  // value.
  EXPECT_EQ(ReadConfigFile(h.at("empty")), "");
  // The bound is inclusive: 100 bytes pass a bound of 100 and are refused at 99.
  EXPECT_EQ(ReadConfigFile(h.at("large"), 100), std::string(100, 'x'));
  EXPECT_FALSE(ReadConfigFile(h.at("large"), 99));
  EXPECT_FALSE(ReadConfigFile(h.at("fifo")));  // and does not wait for a writer
  EXPECT_FALSE(ReadConfigFile(h.at("loop")));
  // An empty relative path names the home directory itself, so this is the directory case.
  EXPECT_FALSE(ReadConfigFile(h.at("")));
  EXPECT_FALSE(ReadConfigFile(h.at("missing")));
  EXPECT_FALSE(ReadConfigFile("/dev/zero"));
}

TEST(ListDirectory, SortedBoundedAndEmptyWhenNotADirectory) {
  const FakeHome h;
  for (const char* name : {"c", "a", "b"}) h.file(std::string("d/") + name, "");
  EXPECT_EQ(ListDirectory(h.at("d")), (std::vector<std::string>{"a", "b", "c"}));
  // Just the number is checked, not which two of the three names remain.
  EXPECT_EQ(ListDirectory(h.at("d"), 2).size(), 2u);
  EXPECT_TRUE(ListDirectory(h.at("d/a")).empty());
  EXPECT_TRUE(ListDirectory(h.at("missing")).empty());
}

// The id belongs to the directory reached, not to the path used, so a link and its target compare
// equal.
TEST(IdOfDirectory, LinksFollowedLoopsRefused) {
  const FakeHome h;
  h.directory("d");
  h.link("to-d", "d");
  h.link("loop", "loop");
  h.file("f", "");
  EXPECT_EQ(IdOfDirectory(h.at("d")), IdOfDirectory(h.at("to-d")));
  EXPECT_FALSE(IdOfDirectory(h.at("loop")));
  EXPECT_FALSE(IdOfDirectory(h.at("f")));
  EXPECT_FALSE(IdOfDirectory(""));
}

TEST(Paths, ParentBaseNameAndPlainNames) {
  EXPECT_EQ(Parent("/a/b/c//"), "/a/b");
  EXPECT_EQ(Parent("/a"), "/");
  EXPECT_EQ(Parent("a"), "");
  EXPECT_EQ(BaseName("/a/pfx/"), "pfx");
  EXPECT_EQ(Join("/a/", "b"), "/a/b");
  EXPECT_EQ(WithoutTrailingSlashes("///"), "/");
  EXPECT_TRUE(IsPlainName("wine-8.0"));
  // The explicit length 3 keeps the NUL and the b; without it the string would end at "a", a plain
  // name.
  for (const std::string& name :
       {std::string(""), std::string("."), std::string(".."), std::string("a/b"), std::string("a\0b", 3)})
    EXPECT_FALSE(IsPlainName(name)) << name;
}

}  // namespace
