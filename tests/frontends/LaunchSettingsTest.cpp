// What each front-end hands Wine for a prefix it made: the DLL overrides it passes through the
// environment and the Wine tree of its runner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/frontends/FakeHome.h"
#include "wine/frontends/Frontends.h"

namespace {

using FrontendsTest::FakeHome;
using Wine::Frontends::FrontEnd;
using Wine::Frontends::LaunchSettings;
using Wine::Frontends::LaunchSettingsFor;

// Lays out a prefix and a front-end's configuration files in a FakeHome, asks LaunchSettingsFor
// about the prefix, and compares the answer with what that front-end would use. Everything on disk
// must be in place before the call, since the answer depends on the files and directories found
// there. Runner directories are made where a Wine tree is expected and left out where the list of
// roots must stay empty. The cases go through Bottles, Lutris, PlayOnLinux and Steam, then
// prefixes that belong to none, and end with bottle.yml texts meant to break a YAML reader.
const char* const BottlesConfig =
    "Name: Office\n"
    "Arch: win64\n"
    "Runner: soda-7.0-9\n"
    "DLL_Overrides:\n"
    "  oleaut32: n\n"
    "  msvcrt40: b\n"
    "  comcat:\n"
    "Environment_Variables:\n"
    "  WINEDLLOVERRIDES: odbc32=n,b\n"
    "  OTHER: x\n";

TEST(BottlesLaunchSettings, OverridesJoinedAsBottlesDoesAndTheRunnersTree) {
  const FakeHome h;
  const std::string bottle = h.prefix(".local/share/bottles/bottles/Office");
  h.file(".local/share/bottles/bottles/Office/bottle.yml", BottlesConfig);
  h.directory(".local/share/bottles/runners/soda-7.0-9/bin");
  // The trailing slash must not matter: the configuration path below still has a single slash
  // before bottle.yml.
  const auto settings = LaunchSettingsFor(bottle + "/", h.home());
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->frontEnd, FrontEnd::Bottles);
  EXPECT_EQ(settings->configuration, bottle + "/bottle.yml");
  // The text of WINEDLLOVERRIDES comes first, then DLL_Overrides in file order, then the fixed
  // winemenubuilder entry. comcat has no value, which YAML reads as null, and is written as None.
  // The variable OTHER adds nothing.
  EXPECT_EQ(settings->dllOverrides, "odbc32=n,b;oleaut32=n;msvcrt40=b;comcat=None;winemenubuilder=''");
  EXPECT_EQ(settings->runner, "soda-7.0-9");
  EXPECT_FALSE(settings->systemWine);
  EXPECT_EQ(settings->wineRoots, std::vector<std::string>{h.at(".local/share/bottles/runners/soda-7.0-9")});
}

// One bottle.yml text, the directories that exist beside it, and the Wine found from the two.
struct RunnerCase {
  const char* name;
  std::string runnerLine;
  std::vector<std::string> runnerDirs;  // made under the Bottles root
  bool systemWine;
  std::vector<std::string> roots;  // under the Bottles root
};

class BottlesRunner : public testing::TestWithParam<RunnerCase> {};

TEST_P(BottlesRunner, Tree) {
  const FakeHome h;
  const std::string root = ".local/share/bottles/";
  const std::string bottle = h.prefix(root + "bottles/B");
  h.file(root + "bottles/B/bottle.yml", GetParam().runnerLine);
  for (const std::string& dir : GetParam().runnerDirs) h.directory(root + dir);
  const auto settings = LaunchSettingsFor(bottle, h.home());
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->systemWine, GetParam().systemWine);
  std::vector<std::string> roots;
  for (const std::string& dir : GetParam().roots) roots.push_back(h.at(root + dir));
  // The whole list is compared, so an extra root fails as much as a missing one.
  EXPECT_EQ(settings->wineRoots, roots);
}

// A Proton runner keeps its Wine one level down, so the root is files or dist, not the runner's
// own directory; dist is accepted with only a lib in it. A named runner that is absent gives no
// root, yet does not turn into the system Wine. A name that climbs out of runners is refused, and
// a list is no name even though runners/a exists. Malformed YAML still yields settings, just
// without a root.
INSTANTIATE_TEST_SUITE_P(
    Cases, BottlesRunner,
    testing::Values(
        RunnerCase{"System", "Runner: sys-wine-8.0\n", {}, true, {}},
        RunnerCase{"ProtonFiles",
                   "Runner: GE-Proton9-1\n",
                   {"runners/GE-Proton9-1/files/bin"},
                   false,
                   {"runners/GE-Proton9-1/files"}},
        RunnerCase{"ProtonDist", "Runner: Proton-8\n", {"runners/Proton-8/dist/lib"}, false, {"runners/Proton-8/dist"}},
        RunnerCase{"Missing", "Runner: gone-1.0\n", {}, false, {}},
        RunnerCase{"OutsideTheRunners", "Runner: ../bottles\n", {}, false, {}},
        RunnerCase{"NotText", "Runner: [a, b]\n", {"runners/a"}, false, {}},
        RunnerCase{"Malformed", "Runner: [\n", {}, false, {}}),
    [](const testing::TestParamInfo<RunnerCase>& param) { return std::string(param.param.name); });

TEST(BottlesLaunchSettings, CustomPathBottleFindsTheRunnersOfTheDataDirectory) {
  const FakeHome h;
  // This bottle lies outside every Bottles data directory, so its runner cannot be found relative
  // to the prefix.
  const std::string bottle = h.prefix("elsewhere/Custom");
  h.file("elsewhere/Custom/bottle.yml", "Custom_Path: true\nPath: " + bottle + "\nRunner: caffe-7\n");
  // The runner is placed only in the Flatpak data directory, which therefore has to be searched as
  // well as .local/share.
  h.directory(".var/app/com.usebottles.bottles/data/bottles/runners/caffe-7");
  const auto settings = LaunchSettingsFor(bottle, h.home());
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->wineRoots,
            std::vector<std::string>{h.at(".var/app/com.usebottles.bottles/data/bottles/runners/caffe-7")});
  EXPECT_EQ(settings->dllOverrides, "winemenubuilder=''");
}

TEST(BottlesLaunchSettings, CustomPathBottleWithItsConfigurationUnderTheDataDirectory) {
  const FakeHome h;
  const std::string bottle = h.prefix("elsewhere/Custom");
  // A second custom bottle whose Path leads elsewhere: having Custom_Path set is not enough, the
  // Path must match the prefix.
  h.file(".local/share/bottles/bottles/Other/bottle.yml", "Custom_Path: true\nPath: " + h.at("elsewhere/Else") + "\n");
  // The prefix itself gets no bottle.yml here, so the bottle is known only by its Path. That Path
  // has a .. step and a trailing slash, and matches only if both are normalized away before the
  // comparison.
  h.file(".local/share/bottles/bottles/Custom/bottle.yml",
         "Custom_Path: true\nPath: " + h.at("elsewhere/../elsewhere/Custom") +
             "/\nRunner: sys-wine\nDLL_Overrides: {oleaut32: n}\n");
  const auto settings = LaunchSettingsFor(bottle, h.home());
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->frontEnd, FrontEnd::Bottles);
  EXPECT_EQ(settings->configuration, h.at(".local/share/bottles/bottles/Custom/bottle.yml"));
  EXPECT_EQ(settings->dllOverrides, "oleaut32=n;winemenubuilder=''");
  EXPECT_TRUE(settings->systemWine);
  // Custom_Path false: the Path is a name under bottles/, never another directory.
  h.file(".local/share/bottles/bottles/Custom/bottle.yml", "Custom_Path: false\nPath: " + bottle + "\n");
  // With this file ruled out and Other pointing elsewhere, no configuration claims the prefix, so
  // there are no settings at all.
  EXPECT_FALSE(LaunchSettingsFor(bottle, h.home()));
}

TEST(BottlesLaunchSettings, UnreadableConfigurationGivesOnlyTheFrontEnd) {
  const FakeHome h;
  const std::string bottle = h.prefix("b");
  // The map is never closed, so the YAML does not parse; the file's presence alone still marks the
  // prefix as a bottle.
  h.file("b/bottle.yml", "DLL_Overrides: {oleaut32: n\n");
  const auto settings = LaunchSettingsFor(bottle, h.home());
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->frontEnd, FrontEnd::Bottles);
  // Not even the winemenubuilder entry is given, unlike for a readable file without overrides.
  EXPECT_EQ(settings->dllOverrides, "");
  EXPECT_TRUE(settings->wineRoots.empty());
}

TEST(LutrisLaunchSettings, GameOverRunnerAndTheWordsTurnedIntoLetters) {
  const FakeHome h;
  const std::string prefix = h.prefix("Games/app");
  // The ~ in the prefix has to be expanded to the home directory passed to LaunchSettingsFor for
  // this game to match.
  h.file(".config/lutris/games/app-1.yml",
         "game:\n  exe: app.exe\n  prefix: ~/Games/app\n"
         "wine:\n  version: lutris-7.2-2-x86_64\n"
         "  overrides:\n    oleaut32: native\n    msvcrt40: builtin\n    odbc32: native,builtin\n"
         "    riched32: disabled\n    comcat: Native\n    winemenubuilder: n\n"
         "system:\n  env:\n    WINEDLLOVERRIDES: olepro32=n\n");
  // Both runner-level values must lose to the game's: neither mfc42 nor the version other may show
  // up below.
  h.file(".config/lutris/runners/wine.yml", "wine:\n  overrides:\n    mfc42: n\n  version: other\n");
  h.directory(".local/share/lutris/runners/wine/lutris-7.2-2-x86_64/bin");
  const auto settings = LaunchSettingsFor(prefix, h.home());
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->frontEnd, FrontEnd::Lutris);
  EXPECT_EQ(settings->configuration, h.at(".config/lutris/games/app-1.yml"));
  // The game's map replaces the runner's whole; "Native" is no word Lutris knows.
  EXPECT_EQ(settings->dllOverrides, "odbc32=n,b;msvcrt40=b;oleaut32=n;riched32,winemenubuilder=");
  EXPECT_EQ(settings->runner, "lutris-7.2-2-x86_64");
  EXPECT_EQ(settings->wineRoots,
            std::vector<std::string>{h.at(".local/share/lutris/runners/wine/lutris-7.2-2-x86_64")});
}

TEST(LutrisLaunchSettings, RunnerAndSystemLevelsWhereTheGameSaysNothing) {
  const FakeHome h;
  const std::string prefix = h.prefix("Games/app");
  // The game names only its prefix. Overrides then come from the runner's file and the version
  // from system.yml, so each setting is looked up by itself through the levels. These files lie
  // under .local/share/lutris, the other place searched besides .config/lutris.
  h.file(".local/share/lutris/games/app.yml", "game:\n  prefix: " + prefix + "\n");
  h.file(".local/share/lutris/runners/wine.yml", "wine:\n  overrides:\n    mfc42: n\n");
  h.file(".local/share/lutris/system.yml", "wine:\n  version: system\n");
  const auto settings = LaunchSettingsFor(prefix, h.home());
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->dllOverrides, "mfc42=n;winemenubuilder=");
  // The version system stands for the installed Wine, so no runner directory is looked up and the
  // roots stay empty.
  EXPECT_TRUE(settings->systemWine);
  EXPECT_TRUE(settings->wineRoots.empty());
}

TEST(LutrisLaunchSettings, CustomWineAndTheFirstGameOfASharedPrefix) {
  const FakeHome h;
  const std::string prefix = h.prefix("Games/shared");
  h.directory("opt/mywine/bin");
  // Written first but not chosen: a.yml names the same prefix and wins, so the order of creation
  // does not decide.
  h.file(".config/lutris/games/b.yml", "game:\n  prefix: " + prefix + "\nwine:\n  version: system\n");
  // The .. step in this prefix must be resolved before it equals the one asked about.
  h.file(".config/lutris/games/a.yml",
         "game:\n  prefix: " + h.at("Games/../Games/shared") +
             "\nwine:\n  version: custom\n  custom_wine_path: " + h.at("opt/mywine/bin/wine") + "\n");
  const auto settings = LaunchSettingsFor(prefix, h.home());
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->configuration, h.at(".config/lutris/games/a.yml"));
  EXPECT_EQ(settings->runner, h.at("opt/mywine/bin/wine"));
  // The root is the custom path without its last two parts: opt/mywine/bin/wine gives opt/mywine.
  // Only the bin directory was made, not the wine file itself.
  EXPECT_EQ(settings->wineRoots, std::vector<std::string>{h.at("opt/mywine")});
}

TEST(PlayOnLinuxLaunchSettings, VersionAndArchNameTheBuild) {
  const FakeHome h;
  const std::string prefix = h.prefix(".PlayOnLinux/wineprefix/Office");
  // The carriage return after amd64 must be stripped, or the directory linux-amd64 would not be
  // found. A line is split at its first = only, so the version is 4.0.3=x, and the first VERSION
  // line wins over the later one.
  h.file(".PlayOnLinux/wineprefix/Office/playonlinux.cfg", "ARCH=amd64\r\nVERSION=4.0.3=x\nVERSION=ignored\n");
  h.directory(".PlayOnLinux/wine/linux-amd64/4.0.3=x/bin");
  const auto settings = LaunchSettingsFor(prefix, h.home());
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->frontEnd, FrontEnd::PlayOnLinux);
  EXPECT_EQ(settings->runner, "4.0.3=x");
  EXPECT_EQ(settings->wineRoots, std::vector<std::string>{h.at(".PlayOnLinux/wine/linux-amd64/4.0.3=x")});
  EXPECT_EQ(settings->dllOverrides, "");
}

TEST(PlayOnLinuxLaunchSettings, NoVersionIsTheSystemWine) {
  const FakeHome h;
  const std::string prefix = h.prefix(".PlayOnLinux/wineprefix/Plain");
  // A VERSION key with nothing after it counts as no version.
  h.file(".PlayOnLinux/wineprefix/Plain/playonlinux.cfg", "ARCH=x86\nVERSION=\n");
  const auto settings = LaunchSettingsFor(prefix, h.home());
  ASSERT_TRUE(settings);
  EXPECT_TRUE(settings->systemWine);
  EXPECT_TRUE(settings->wineRoots.empty());
}

TEST(SteamLaunchSettings, TheThirdLineOfConfigInfoNamesTheProton) {
  const FakeHome h;
  const std::string proton = h.at("lib/steamapps/common/Proton 8.0");
  h.directory("lib/steamapps/common/Proton 8.0/dist/lib");
  const std::string prefix = h.prefix("lib/steamapps/compatdata/220/pfx");
  // config_info lies beside pfx, not in it. Its third line ends in dist/lib/, and dropping that
  // lib gives the Wine tree, Proton 8.0/dist; the version on the first line is not used as the
  // runner's name.
  h.file("lib/steamapps/compatdata/220/config_info",
         "8.0-103\n" + proton + "/dist/share/fonts/\n" + proton + "/dist/lib/\n" + proton + "/dist/lib64/\n");
  const auto settings = LaunchSettingsFor(prefix, h.home());
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->frontEnd, FrontEnd::Steam);
  EXPECT_EQ(settings->runner, proton + "/dist");
  EXPECT_EQ(settings->wineRoots, std::vector<std::string>{proton + "/dist"});
}

TEST(SteamLaunchSettings, AShortOrMissingConfigInfoNamesNoProton) {
  const FakeHome h;
  const std::string prefix = h.prefix("lib/steamapps/compatdata/220/pfx");
  // With only two lines there is no third to read, and the path on the second must not take its
  // place.
  h.file("lib/steamapps/compatdata/220/config_info", "8.0-103\n/only/two/lines\n");
  auto settings = LaunchSettingsFor(prefix, h.home());
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->runner, "");
  // No config_info is written for this one, yet it is still reported as Steam's, with no roots.
  const std::string other = h.prefix("lib/steamapps/compatdata/330/pfx");
  settings = LaunchSettingsFor(other, h.home());
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->frontEnd, FrontEnd::Steam);
  EXPECT_TRUE(settings->wineRoots.empty());
}

TEST(LaunchSettings, NoneForPrefixesWithoutAFrontEndsSettings) {
  const FakeHome h;
  // A Lutris game does exist in this home, but for another prefix, so finding some game file is
  // not enough.
  h.file(".config/lutris/games/other.yml", "game:\n  prefix: " + h.prefix("Games/other") + "\n");
  // A default prefix, one under wineprefixes, a relative path, an empty one and one that was never
  // made: each gives no settings.
  for (const std::string& prefix : {h.prefix(".wine"), h.prefix(".local/share/wineprefixes/x"), std::string("relative"),
                                    std::string(""), h.at("missing")}) {
    EXPECT_FALSE(LaunchSettingsFor(prefix, h.home())) << prefix;
  }
}

}  // namespace

namespace {

// A name for the test and the complete bytes of a bottle.yml.
struct HostileYaml {
  const char* name;
  std::string text;
};

// Each level lists the one before it ten times: a0 holds 10 items, a1 stands for 100, and a29 for
// 10 to the power of 30, all from thirty short lines. The three fields read from a bottle then
// point at a29, so code that walked the expanded lists would never finish.
std::string AliasBomb() {
  std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i < 30; ++i) {
    const std::string prev = "*a" + std::to_string(i - 1);
    text += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [" + prev + ", " + prev + ", " + prev + ", " +
            prev + ", " + prev + ", " + prev + ", " + prev + ", " + prev + ", " + prev + ", " + prev + "]\n";
  }
  return text + "DLL_Overrides: *a29\nEnvironment_Variables: {WINEDLLOVERRIDES: *a29}\nRunner: *a29\n";
}

class HostileBottleYaml : public testing::TestWithParam<HostileYaml> {};

// Whatever bottle.yml holds, the prefix is still the bottle's, and nothing but what Bottles
// itself would pass comes out of it.
TEST_P(HostileBottleYaml, CalmAnswer) {
  const FakeHome h;
  const std::string bottle = h.prefix("b");
  h.file("b/bottle.yml", GetParam().text);
  const auto settings = LaunchSettingsFor(bottle, h.home());
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->frontEnd, FrontEnd::Bottles);
  // Either answer will do: empty, as for a file that cannot be read, or the fixed entry alone, as
  // for one without usable overrides. Any name taken from the file fails the test.
  EXPECT_TRUE(settings->dllOverrides.empty() || settings->dllOverrides == "winemenubuilder=''")
      << settings->dllOverrides;
  EXPECT_TRUE(settings->wineRoots.empty());
}

// TooLarge begins with a valid override, which must not come through once two megabytes of comment
// follow it. Binary is built with an explicit length because its first byte is NUL, which would
// otherwise end the string at once. In NulInNames the YAML escape \0 puts a NUL inside a name and
// a value; both entries must be left out, not cut short at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileBottleYaml,
    testing::Values(HostileYaml{"DeepSequences", std::string(500000, '[')},
                    HostileYaml{"DeepMaps",
                                [] {
                                  std::string text;
                                  // Opens 100000 maps inside one another and closes none, so a
                                  // reader that recursed once per level would need that many stack
                                  // frames.
                                  for (int i = 0; i < 100000; ++i) text += "{a: ";
                                  return text;
                                }()},
                    HostileYaml{"AliasBomb", AliasBomb()}, HostileYaml{"UndefinedAlias", "DLL_Overrides: *nothing\n"},
                    HostileYaml{"TooLarge", "DLL_Overrides: {oleaut32: n}\n" + std::string(2 * 1024 * 1024, '#')},
                    HostileYaml{"Binary", std::string("\0\xff\xfe\x01\x02 :\t-[{", 12)},
                    HostileYaml{"NulInNames", "DLL_Overrides: {\"ole\\0aut32\": n, comcat: \"n\\0\"}\n"},
                    HostileYaml{"ScalarDocument", "just text\n"}, HostileYaml{"Empty", ""},
                    HostileYaml{"MapsWhereTextIsWanted",
                                "Runner: {a: b}\nDLL_Overrides: [a, b]\nEnvironment_Variables: x\n"}),
    [](const testing::TestParamInfo<HostileYaml>& param) { return std::string(param.param.name); });

}  // namespace
