// --list-prefixes' search over a fake home: each front-end's layout, and the directories that
// must not be taken for prefixes or counted twice.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/frontends/FakeHome.h"
#include "wine/frontends/Frontends.h"

namespace {

using FrontendsTest::FakeHome;
using Wine::Frontends::FindPrefixes;
using Wine::Frontends::FoundPrefix;
using Wine::Frontends::FrontEnd;
using Wine::Frontends::Home;

// One case of the parameterized test: what lies in the home, and what the search must return for
// it.
struct Layout {
  const char* name;
  // Puts files in place through the FakeHome and sets variables such as winePrefix through the
  // Home, which the test then passes to the search.
  std::function<void(const FakeHome&, Home&)> make;
  // Paths under the home directory, in the order expected.
  std::vector<std::pair<FrontEnd, std::string>> expected;
};

// Built on the first call and kept. Each name becomes part of a test's name, so names must be
// unique and hold just letters, digits and underscores.
const std::vector<Layout>& Layouts() {
  static const std::vector<Layout> layouts = {
      {"Nothing", [](const FakeHome&, Home&) {}, {}},
      {"WineDefault", [](const FakeHome& h, Home&) { h.prefix(".wine"); }, {{FrontEnd::Wine, ".wine"}}},
      {"WinePrefixVariable",
       [](const FakeHome& h, Home& home) { home.winePrefix = h.prefix("elsewhere/app") + "//"; },
       {{FrontEnd::WinePrefixVariable, "elsewhere/app"}}},
      {"RelativeWinePrefixIsRefused",
       [](const FakeHome& h, Home& home) {
         // The prefix does exist under the home, so a search that resolved the relative name there
         // would wrongly report it.
         h.prefix("app");
         home.winePrefix = "app";
       },
       {}},
      {"Winetricks",
       [](const FakeHome& h, Home&) {
         // Made in the reverse of the expected order, so the result cannot simply follow creation.
         h.prefix(".local/share/wineprefixes/office");
         h.prefix(".local/share/wineprefixes/accounts");
       },
       {{FrontEnd::Winetricks, ".local/share/wineprefixes/accounts"},
        {FrontEnd::Winetricks, ".local/share/wineprefixes/office"}}},
      {"WinetricksUnderXdgDataHome",
       [](const FakeHome& h, Home& home) {
         // With xdgDataHome set, its wineprefixes directory takes the place of the one under
         // .local/share, whose prefix must stay unreported.
         h.prefix("data/wineprefixes/office");
         h.prefix(".local/share/wineprefixes/ignored");
         home.xdgDataHome = h.at("data");
       },
       {{FrontEnd::Winetricks, "data/wineprefixes/office"}}},
      {"Bottles",
       [](const FakeHome& h, Home&) {
         h.prefix(".local/share/bottles/bottles/Office");
         h.file(".local/share/bottles/bottles/Office/bottle.yml", "Name: Office\nPath: Office\nRunner: soda-7.0\n");
       },
       {{FrontEnd::Bottles, ".local/share/bottles/bottles/Office"}}},
      {"BottlesCustomPath",
       [](const FakeHome& h, Home&) {
         // The directory beside the other bottles holds just bottle.yml and no drive_c; the prefix
         // is where the Path entry points.
         const std::string elsewhere = h.prefix("games/Custom");
         h.file(".local/share/bottles/bottles/Custom/bottle.yml",
                "Name: Custom\nCustom_Path: true\nPath: " + elsewhere + "\n");
       },
       {{FrontEnd::Bottles, "games/Custom"}}},
      {"BottlesFlatpak",
       [](const FakeHome& h, Home&) { h.prefix(".var/app/com.usebottles.bottles/data/bottles/bottles/Flat"); },
       {{FrontEnd::Bottles, ".var/app/com.usebottles.bottles/data/bottles/bottles/Flat"}}},
      {"Lutris",
       [](const FakeHome& h, Home&) {
         // The two files cover both configuration directories and two ways of writing a path:
         // absolute with a trailing slash, which the result must not keep, and one starting with
         // "~/".
         const std::string first = h.prefix("Games/first");
         h.prefix("Games/second");
         h.file(".config/lutris/games/first-1.yml",
                "game:\n  exe: a.exe\n  prefix: " + first + "/\nwine:\n  version: system\n");
         h.file(".local/share/lutris/games/second-2.yml", "game:\n  prefix: ~/Games/second\n");
         // Neither a file without a prefix entry nor one naming a directory that does not exist
         // may add a result.
         h.file(".config/lutris/games/no-prefix.yml", "game:\n  exe: b.exe\n");
         h.file(".config/lutris/games/missing-prefix.yml", "game:\n  prefix: /nowhere/at/all\n");
       },
       {{FrontEnd::Lutris, "Games/first"}, {FrontEnd::Lutris, "Games/second"}}},
      {"PlayOnLinux",
       [](const FakeHome& h, Home&) {
         h.prefix(".PlayOnLinux/wineprefix/Office2003");
         h.file(".PlayOnLinux/wineprefix/Office2003/playonlinux.cfg", "ARCH=x86\nVERSION=4.0.3\n");
       },
       {{FrontEnd::PlayOnLinux, ".PlayOnLinux/wineprefix/Office2003"}}},
      {"SteamEveryLibrary",
       [](const FakeHome& h, Home&) {
         h.prefix(".local/share/Steam/steamapps/compatdata/220/pfx");
         h.directory(".local/share/Steam/steamapps/compatdata/230");  // no pfx: not a prefix yet
         // Link targets are resolved from .steam, so both links lead to the home's
         // .local/share/Steam. With the library's own entry in libraryfolders.vdf, prefix 220 can
         // be reached several ways, yet it is expected once.
         h.link(".steam/steam", "../.local/share/Steam");
         h.link(".steam/root", "../.local/share/Steam");
         const std::string second = h.at("disk2/SteamLibrary");
         h.prefix("disk2/SteamLibrary/steamapps/compatdata/440/pfx");
         // This library is named just in the older file below, where the path is the direct value
         // of "1" instead of lying in a block. The "TimeNextStatsReport" entry beside it must
         // yield no library.
         h.prefix("disk3/Old/steamapps/compatdata/550/pfx");
         h.file(".local/share/Steam/steamapps/libraryfolders.vdf",
                "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + h.at(".local/share/Steam") +
                    "\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"220\"\t\t\"1\"\n\t\t}\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
                    second + "\"\n\t}\n}\n");
         // The form Steam wrote before 2021, kept in config/.
         h.file(".local/share/Steam/config/libraryfolders.vdf",
                "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1\"\n\t\"1\"\t\t\"" + h.at("disk3/Old") +
                    "\"\n}\n");
       },
       {{FrontEnd::Steam, ".local/share/Steam/steamapps/compatdata/220/pfx"},
        {FrontEnd::Steam, "disk2/SteamLibrary/steamapps/compatdata/440/pfx"},
        {FrontEnd::Steam, "disk3/Old/steamapps/compatdata/550/pfx"}}},
      {"SteamFlatpakAndStandalone",
       [](const FakeHome& h, Home&) {
         // Made first but expected second: the order comes from the search. Here .steam/steam is a
         // real directory, not a link as in the case above.
         h.prefix(".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/10/pfx");
         h.prefix(".steam/steam/steamapps/compatdata/20/pfx");
       },
       {{FrontEnd::Steam, ".steam/steam/steamapps/compatdata/20/pfx"},
        {FrontEnd::Steam, ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/10/pfx"}}},
      {"OnlyDirectoriesThatHoldAPrefix",
       [](const FakeHome& h, Home&) {
         h.directory(".local/share/wineprefixes/empty");
         h.file(".local/share/wineprefixes/a-file", "x");
         // A system.reg is enough to make a directory a prefix, even without drive_c; this is the
         // one entry of the six that is expected.
         h.directory(".local/share/wineprefixes/registry-only");
         h.file(".local/share/wineprefixes/registry-only/system.reg", "WINE REGISTRY Version 2\n");
         // The parent directory is made along the way, so what is tested is a drive_c of the wrong
         // kind.
         h.file(".local/share/wineprefixes/drive_c-is-a-file/drive_c", "");
         h.link(".local/share/wineprefixes/dangling", "/nowhere");
         h.link(".local/share/wineprefixes/loop", "loop");
       },
       {{FrontEnd::Winetricks, ".local/share/wineprefixes/registry-only"}}},
      {"OneDirectoryReachedTwiceIsNamedAfterItsMaker",
       [](const FakeHome& h, Home& home) {
         // The same directory is reached through winePrefix and through the bottles directory; the
         // result must name the front-end that made it, not the variable.
         const std::string bottle = h.prefix(".local/share/bottles/bottles/B");
         home.winePrefix = bottle;
         h.prefix(".local/share/wineprefixes/tricks");
         // Both links lead to tricks. The expected entry carries the directory's own path, not
         // that of .wine or tricks-again, and appears once.
         h.link(".wine", ".local/share/wineprefixes/tricks");
         h.link(".local/share/wineprefixes/tricks-again", "tricks");
       },
       {{FrontEnd::Winetricks, ".local/share/wineprefixes/tricks"},
        {FrontEnd::Bottles, ".local/share/bottles/bottles/B"}}},
      {"HostileConfigurationsAreSkipped",
       [](const FakeHome& h, Home&) {
         // The good prefix is named by e.yml, after four files that yield nothing, so the search
         // must carry on past each of them.
         h.prefix("Games/good");
         h.file(".config/lutris/games/a.yml", "game: [unclosed\n");
         h.file(".config/lutris/games/b.yml", "game:\n  prefix: {a: b}\n");
         h.file(".config/lutris/games/c.yml", "- just\n- a list\n");
         h.file(".config/lutris/games/d.yml", std::string(2 * 1024 * 1024, '#'));
         h.file(".config/lutris/games/e.yml", "game:\n  prefix: \"" + h.at("Games/good") + "\"\n");
         // The file holds a backslash and a zero, which a double-quoted YAML string turns into a
         // NUL byte. Passed on as a C string, that path would be cut to "/a".
         h.file(".config/lutris/games/f.yml", "game:\n  prefix: \"/a\\0b\"\n");
         // The text breaks off inside a quoted string. The library the file lies in must still be
         // searched, hence the expected prefix 1.
         h.file(".local/share/Steam/steamapps/libraryfolders.vdf",
                "\"libraryfolders\" { \"1\" { \"path\" \"unterminated");
         h.prefix(".local/share/Steam/steamapps/compatdata/1/pfx");
       },
       {{FrontEnd::Lutris, "Games/good"}, {FrontEnd::Steam, ".local/share/Steam/steamapps/compatdata/1/pfx"}}},
  };
  return layouts;
}

class FindPrefixesTest : public testing::TestWithParam<Layout> {};

TEST_P(FindPrefixesTest, FindsEachPrefixOnceUnderItsMaker) {
  const FakeHome fake;
  Home home = fake.home();
  GetParam().make(fake, home);
  std::vector<FoundPrefix> expected;
  // The table holds relative paths because the scratch directory is not known until the test runs;
  // they are made absolute here.
  for (const auto& [frontEnd, relative] : GetParam().expected) expected.push_back({frontEnd, fake.at(relative)});
  // Whole vectors are compared, so a missing, extra, repeated or misplaced prefix fails the case.
  EXPECT_EQ(FindPrefixes(home), expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FindPrefixesTest, testing::ValuesIn(Layouts()),
                         [](const testing::TestParamInfo<Layout>& param) { return std::string(param.param.name); });

// The Home is made directly rather than by fake.home(), so its home directory is left unset and
// winePrefix is the one lead the search has.
TEST(FindPrefixes, NoHomeFindsOnlyWinePrefix) {
  const FakeHome fake;
  Home home;
  home.winePrefix = fake.prefix("p");
  EXPECT_EQ(FindPrefixes(home), (std::vector<FoundPrefix>{{FrontEnd::WinePrefixVariable, fake.at("p")}}));
}

TEST(FindPrefixes, PathsKeepTheirBytes) {
  const FakeHome fake;
  // A tab, a newline and 0xff, a byte that does not occur in UTF-8, are all allowed in a Linux
  // file name. The path must come back without escaping or conversion.
  const std::string odd = ".local/share/wineprefixes/tab\there\nnewline\xff";
  fake.prefix(odd);
  EXPECT_EQ(FindPrefixes(fake.home()), (std::vector<FoundPrefix>{{FrontEnd::Winetricks, fake.at(odd)}}));
}

TEST(FindPrefixes, UnreadableDirectoriesAreSkipped) {
  // Root is not held back by permission bits, so the directory closed below would still be read
  // and its prefix found.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  const FakeHome fake;
  fake.prefix(".local/share/wineprefixes/a");
  fake.prefix(".PlayOnLinux/wineprefix/b");
  // Mode 0 takes away both listing and entering, so prefix a is out of reach while b, under
  // another front-end's directory, must still be found.
  ASSERT_EQ(::chmod(fake.at(".local/share/wineprefixes").c_str(), 0), 0);
  // The result is stored so that the mode can be given back before the check; with mode 0 the
  // directory could not be emptied by an ordinary user.
  const auto found = FindPrefixes(fake.home());
  ::chmod(fake.at(".local/share/wineprefixes").c_str(), 0755);
  EXPECT_EQ(found, (std::vector<FoundPrefix>{{FrontEnd::PlayOnLinux, fake.at(".PlayOnLinux/wineprefix/b")}}));
}

}  // namespace
