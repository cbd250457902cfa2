// The Wine prefixes that the front-ends people use have made on this machine, and what a
// front-end hands Wine when it starts a program in one of them: DLL overrides passed through the
// environment instead of the registry, and the Wine build (its runner) whose built-ins answer.
// Everything read here is outside input; paths are kept as the bytes they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Wine::Frontends {

// Where the files of the user's front-ends are, taken from the environment by default.
struct Home {
  std::string home;                          // absolute; empty when there is none
  std::optional<std::string> winePrefix;     // WINEPREFIX
  std::optional<std::string> xdgDataHome;    // XDG_DATA_HOME, used only when absolute
  std::optional<std::string> xdgConfigHome;  // XDG_CONFIG_HOME, used only when absolute

  // HOME, WINEPREFIX, XDG_DATA_HOME, XDG_CONFIG_HOME. Without an absolute HOME only WINEPREFIX
  // is looked at: the front-ends keep everything under the home directory.
  [[nodiscard]] static Home FromEnvironment();
};

// Who made a prefix, in the order --list-prefixes prints them.
enum class FrontEnd {
  WinePrefixVariable,  // the prefix in WINEPREFIX, when no front-end below made it
  Wine,                // ~/.wine, Wine's own default
  Winetricks,          // ~/.local/share/wineprefixes/<name>
  Bottles,
  Lutris,
  PlayOnLinux,
  Steam,  // a game's compatdata/<appid>/pfx under a Steam library
};

// The name printed for it: WINEPREFIX, wine, winetricks, bottles, lutris, playonlinux, steam.
[[nodiscard]] std::string_view FrontEndName(FrontEnd frontEnd);

struct FoundPrefix {
  FrontEnd frontEnd;
  std::string path;  // absolute, without trailing slashes, as the front-end names it
  bool operator==(const FoundPrefix&) const = default;
};

// Every prefix found, each directory once (two paths to one directory count once, under the
// front-end that made it rather than WINEPREFIX or ~/.wine), ordered by front-end and then by
// path. A prefix is a directory holding drive_c or system.reg.
[[nodiscard]] std::vector<FoundPrefix> FindPrefixes(const Home& home);

// What a front-end passes Wine at launch for a prefix it made.
struct LaunchSettings {
  FrontEnd frontEnd;
  std::string configuration;  // the file the settings were read from
  // The DLL overrides the front-end puts into WINEDLLOVERRIDES, in that variable's format; Wine
  // takes them as environment-level overrides. Empty when it passes none.
  std::string dllOverrides;
  // The runner as the configuration names it (a runner name, a version, a path); empty when it
  // names none.
  std::string runner;
  // The runner is the system's Wine, the `wine` on PATH.
  bool systemWine = false;
  // The roots of the runner's Wine tree (holding bin/ and lib*/wine/...), where its built-in PE
  // DLLs are, in the order to look; only directories that exist. Empty for the system's Wine,
  // and where the runner could not be found.
  std::vector<std::string> wineRoots;
};

// The launch settings of the front-end that made prefix (absolute); nothing for a prefix that
// no front-end with launch settings made (plain Wine, winetricks). For Lutris, several games can
// share one prefix: the first game configuration in byte order whose prefix it is.
[[nodiscard]] std::optional<LaunchSettings> LaunchSettingsFor(const std::string& prefix, const Home& home);

}  // namespace Wine::Frontends
