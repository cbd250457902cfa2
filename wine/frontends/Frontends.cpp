/*
 * Finds the Wine prefixes of several front-ends and works out, for one prefix, the DLL overrides
 * and the Wine tree its front-end launches it with. Both tasks start from a Home value, from which
 * the candidate directories are built. FindPrefixes feeds candidates to a Collector, which drops
 * non-prefixes and repeats, so the order of feeding decides which front-end a shared directory is
 * credited to. LaunchSettingsFor picks one front-end by marks in and around the prefix, then by
 * searching configurations that name it, and passes on to that front-end's settings function. A
 * file that cannot be read or parsed leaves values empty instead of raising an error.
 */
#include "wine/frontends/Frontends.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <functional>

#include "wine/frontends/ConfigFiles.h"
#include "wine/frontends/KeyValues.h"
#include "wine/frontends/Overrides.h"

namespace Wine::Frontends {
namespace {

std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Unset, empty and relative values all fail here, so each of them leads to the default under the
// home directory.
bool IsAbsolute(const std::optional<std::string>& path) { return path && !path->empty() && path->front() == '/'; }

// With XDG_DATA_HOME=/data/ this gives /data; with a relative value such as "data" it gives
// .local/share under the home directory.
std::string DataHome(const Home& home) {
  if (IsAbsolute(home.xdgDataHome)) return WithoutTrailingSlashes(*home.xdgDataHome);
  return Join(home.home, ".local/share");
}

std::string ConfigHome(const Home& home) {
  if (IsAbsolute(home.xdgConfigHome)) return WithoutTrailingSlashes(*home.xdgConfigHome);
  return Join(home.home, ".config");
}

// Directories that exist, each once, in the order given.
std::vector<std::string> DistinctDirectories(const std::vector<std::string>& candidates) {
  std::vector<std::string> dirs;
  std::vector<DirectoryId> seen;
  for (const std::string& dir : candidates) {
    const auto id = IdOfDirectory(dir);
    // A candidate that is no directory has no id and is dropped. Of several paths to one directory
    // the first is kept, so callers list the path they want shown first.
    if (!id || std::find(seen.begin(), seen.end(), *id) != seen.end()) continue;
    seen.push_back(*id);
    dirs.push_back(dir);
  }
  return dirs;
}

std::vector<std::string> BottlesRoots(const Home& home) {
  // Joining to an empty home would give paths directly under the root, such as /.local/share, so
  // no home means no candidates. The functions below do the same.
  if (home.home.empty()) return {};
  return DistinctDirectories(
      {Join(DataHome(home), "bottles"), Join(home.home, ".var/app/com.usebottles.bottles/data/bottles")});
}

std::vector<std::string> LutrisConfigDirs(const Home& home) {
  if (home.home.empty()) return {};
  return DistinctDirectories({Join(ConfigHome(home), "lutris"), Join(DataHome(home), "lutris"),
                              Join(home.home, ".var/app/net.lutris.Lutris/config/lutris"),
                              Join(home.home, ".var/app/net.lutris.Lutris/data/lutris")});
}

std::vector<std::string> LutrisDataDirs(const Home& home) {
  if (home.home.empty()) return {};
  return DistinctDirectories(
      {Join(DataHome(home), "lutris"), Join(home.home, ".var/app/net.lutris.Lutris/data/lutris")});
}

std::vector<std::string> SteamRoots(const Home& home) {
  if (home.home.empty()) return {};
  // ~/.steam/steam and ~/.steam/root are usually links to the first: its own path is shown.
  return DistinctDirectories({Join(home.home, ".local/share/Steam"), Join(home.home, ".steam/steam"),
                              Join(home.home, ".steam/root"),
                              Join(home.home, ".var/app/com.valvesoftware.Steam/.local/share/Steam"),
                              Join(home.home, ".var/app/com.valvesoftware.Steam/data/Steam")});
}

// Every Steam library folder: each Steam installation itself and what its libraryfolders.vdf
// lists, each once.
std::vector<std::string> SteamLibraries(const Home& home) {
  std::vector<std::string> candidates;
  for (const std::string& root : SteamRoots(home)) {
    candidates.push_back(root);
    // Both lists are read where both exist; folders named twice are dropped by DistinctDirectories
    // at the end.
    for (const char* list : {"steamapps/libraryfolders.vdf", "config/libraryfolders.vdf"}) {
      if (const auto text = ReadConfigFile(Join(root, list))) {
        for (std::string& folder : SteamLibraryFolders(*text)) candidates.push_back(std::move(folder));
      }
    }
  }
  return DistinctDirectories(candidates);
}

// --- YAML, read with yaml-cpp; any exception of it means the file is not what we expect ---

std::optional<YAML::Node> LoadYamlMap(const std::string& path) {
  const auto text = ReadConfigFile(path);
  if (!text) return std::nullopt;
  try {
    YAML::Node node = YAML::Load(*text);
    // An empty file parses to a null node, which is no map, and so counts as unusable too.
    if (!node.IsMap()) return std::nullopt;
    return node;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Looks one key up and gives an undefined node when map is no map or lacks the key. Asking an
// invalid node for its type throws, so IsMap stands inside the try; this lets calls be nested, as
// in Child(Child(game, "game"), "prefix"), without a check between them.
YAML::Node Child(const YAML::Node& map, const char* key) {
  try {
    if (map.IsMap()) {
      const YAML::Node& constMap = map;
      // The const operator[] only looks up; the non-const one could add the key to the node.
      return constMap[key];
    }
  } catch (const std::exception&) {
  }
  return YAML::Node(YAML::NodeType::Undefined);
}

std::optional<std::string> ScalarOf(const YAML::Node& node) {
  // IsDefined comes first because IsScalar throws on the invalid node a failed lookup returns, and
  // nothing here catches it.
  if (!node.IsDefined() || !node.IsScalar()) return std::nullopt;
  return node.Scalar();
}

std::optional<std::string> ScalarChild(const YAML::Node& map, const char* key) { return ScalarOf(Child(map, key)); }

bool IsTrue(const YAML::Node& node) {
  try {
    // as<bool> throws on text that is no boolean; such a value counts as false.
    return node.IsDefined() && node.IsScalar() && node.as<bool>();
  } catch (const std::exception&) {
    return false;
  }
}

// A map's entries of text names; a null value as nothing, other values that are no text left out.
OverrideEntries MapEntries(const YAML::Node& map) {
  OverrideEntries entries;
  if (!map.IsDefined() || !map.IsMap()) return entries;
  // Entries gathered before an exception are kept.
  try {
    for (const auto& pair : map) {
      const auto name = ScalarOf(pair.first);
      if (!name) continue;
      if (pair.second.IsNull()) {
        entries.emplace_back(*name, std::nullopt);
      } else if (const auto value = ScalarOf(pair.second)) {
        entries.emplace_back(*name, *value);
      }
    }
  } catch (const std::exception&) {
  }
  return entries;
}

bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// What Lutris does with a prefix setting: ~ is the home directory.
std::optional<std::string> ExpandedPath(const std::string& path, const Home& home) {
  std::string expanded = path;
  // With the home /home/u, "~/games/x" becomes /home/u/games/x. "~other/x" is not expanded, and
  // the check for a leading slash then refuses it.
  if (path == "~" || path.starts_with("~/")) {
    if (home.home.empty()) return std::nullopt;
    expanded = home.home + path.substr(1);
  }
  if (expanded.empty() || expanded.front() != '/' || HasNul(expanded)) return std::nullopt;
  return WithoutTrailingSlashes(expanded);
}

std::vector<std::string> YamlFilesIn(const std::string& dir) {
  std::vector<std::string> files;
  for (const std::string& name : ListDirectory(dir)) {
    // The size check leaves out a file named just ".yml".
    if (name.size() > 4 && name.ends_with(".yml")) files.push_back(Join(dir, name));
  }
  return files;
}

// Whether two absolute paths name one directory: the same directory when both exist, else the
// same text.
bool SameDirectory(const std::string& a, const std::string& b) {
  const auto idA = IdOfDirectory(a);
  const auto idB = IdOfDirectory(b);
  if (idA && idB) return *idA == *idB;
  return WithoutTrailingSlashes(a) == WithoutTrailingSlashes(b);
}

// The root of a runner's Wine tree: Proton-type builds keep it in files/ or dist/.
std::string WineTreeIn(const std::string& runner) {
  // files/ is tried before dist/; a runner with neither is taken to be the tree itself.
  for (const char* inner : {"files", "dist"}) {
    const std::string tree = Join(runner, inner);
    if (IsDirectory(tree)) return tree;
  }
  return runner;
}

// The tree of a wine binary at .../bin/wine: the directory above bin.
std::string WineTreeOfBinary(const std::string& binary) {
  const std::string dir = Parent(binary);
  // /opt/w/bin/wine gives /opt/w, and so does /opt/w/wine, where no bin directory has to be
  // stepped over.
  return BaseName(dir) == "bin" ? Parent(dir) : dir;
}

void AddRootIfThere(LaunchSettings& settings, const std::string& root) {
  if (!root.empty() && IsDirectory(root)) settings.wineRoots.push_back(root);
}

// --- the prefixes ---

bool LooksLikePrefix(const std::string& path) {
  // Either one is enough.
  return IsDirectory(Join(path, "drive_c")) || IsRegularFile(Join(path, "system.reg"));
}

// Gathers prefixes under the rule that the first Add of a directory wins: a later one through
// another path or front-end is ignored. seen_ holds one id for each entry of found_.
class Collector {
 public:
  void Add(FrontEnd frontEnd, const std::string& candidate) {
    // A relative path would be resolved against the working directory of this process, and a NUL
    // would cut the path short in the system calls.
    if (candidate.empty() || candidate.front() != '/' || HasNul(candidate)) return;
    std::string path = WithoutTrailingSlashes(candidate);
    if (!LooksLikePrefix(path)) return;
    const auto id = IdOfDirectory(path);
    if (!id || std::find(seen_.begin(), seen_.end(), *id) != seen_.end()) return;
    seen_.push_back(*id);
    found_.push_back({frontEnd, std::move(path)});
  }

  // Moves the result out, so it can only be called on a collector that is being given up.
  // Front-ends compare by their place in the enum, which makes the order of its enumerators the
  // order of the output.
  std::vector<FoundPrefix> Sorted() && {
    std::stable_sort(found_.begin(), found_.end(), [](const FoundPrefix& a, const FoundPrefix& b) {
      if (a.frontEnd != b.frontEnd) return a.frontEnd < b.frontEnd;
      return a.path < b.path;
    });
    return std::move(found_);
  }

 private:
  std::vector<FoundPrefix> found_;
  std::vector<DirectoryId> seen_;
};

void AddBottles(Collector& found, const Home& home) {
  for (const std::string& root : BottlesRoots(home)) {
    const std::string bottles = Join(root, "bottles");
    for (const std::string& name : ListDirectory(bottles)) {
      const std::string dir = Join(bottles, name);
      if (const auto config = LoadYamlMap(Join(dir, "bottle.yml"))) {
        // A bottle elsewhere: its configuration names the directory.
        if (IsTrue(Child(*config, "Custom_Path"))) {
          if (const auto path = ScalarChild(*config, "Path")) found.Add(FrontEnd::Bottles, *path);
        }
      }
      // The directory under bottles/ is offered as well. When it holds only the configuration of a
      // bottle kept elsewhere, Add drops it for having neither drive_c nor system.reg.
      found.Add(FrontEnd::Bottles, dir);
    }
  }
}

void AddLutris(Collector& found, const Home& home) {
  for (const std::string& config : LutrisConfigDirs(home)) {
    for (const std::string& file : YamlFilesIn(Join(config, "games"))) {
      const auto game = LoadYamlMap(file);
      if (!game) continue;
      // Games that name no prefix, or one that does not expand to an absolute path, are passed
      // over.
      if (const auto prefix = ScalarChild(Child(*game, "game"), "prefix")) {
        if (const auto path = ExpandedPath(*prefix, home)) found.Add(FrontEnd::Lutris, *path);
      }
    }
  }
}

// Offers each entry of dir, or the directory inner within it: for a compatdata directory and
// "pfx", the entry 12 is offered as compatdata/12/pfx. Entries need no check here, since Add tests
// each path.
void AddEach(Collector& found, FrontEnd frontEnd, const std::string& dir, std::string_view inner = {}) {
  for (const std::string& name : ListDirectory(dir)) {
    std::string path = Join(dir, name);
    if (!inner.empty()) path = Join(path, inner);
    found.Add(frontEnd, path);
  }
}

// --- the launch settings ---

// The bottle.yml under a Bottles data directory whose Custom_Path names prefix, for a bottle
// kept elsewhere without its configuration beside it.
std::optional<std::string> CustomBottleConfigOf(const std::string& prefix, const Home& home) {
  for (const std::string& root : BottlesRoots(home)) {
    const std::string bottles = Join(root, "bottles");
    for (const std::string& name : ListDirectory(bottles)) {
      const std::string file = Join(Join(bottles, name), "bottle.yml");
      const auto config = LoadYamlMap(file);
      if (!config || !IsTrue(Child(*config, "Custom_Path"))) continue;
      const auto path = ScalarChild(*config, "Path");
      // The checks before SameDirectory keep a relative path from being looked up in the working
      // directory.
      if (path && !path->empty() && path->front() == '/' && !HasNul(*path) && SameDirectory(*path, prefix)) return file;
    }
  }
  return std::nullopt;
}

// The configuration is passed separately from the prefix because it may lie in another directory,
// as CustomBottleConfigOf finds it. If it cannot be loaded, the result still names the front-end
// and the file, with the rest empty.
LaunchSettings BottlesSettings(const std::string& prefix, const std::string& configuration, const Home& home) {
  LaunchSettings settings{FrontEnd::Bottles, configuration, {}, {}, false, {}};
  const auto config = LoadYamlMap(settings.configuration);
  if (!config) return settings;
  std::optional<std::string> environmentValue;
  for (const auto& [name, value] : MapEntries(Child(*config, "Environment_Variables"))) {
    // A null value leaves environmentValue unset, the same as when the variable is not listed.
    if (name == "WINEDLLOVERRIDES" && value) environmentValue = *value;
  }
  OverrideEntries overrides = MapEntries(Child(*config, "DLL_Overrides"));
  // No environment variable can hold a NUL: Bottles could not start Wine with one.
  std::erase_if(overrides, [](const auto& entry) { return HasNul(entry.first) || HasNul(entry.second.value_or("")); });
  if (environmentValue && HasNul(*environmentValue)) environmentValue.reset();
  settings.dllOverrides = BottlesOverrides(environmentValue, overrides);

  settings.runner = ScalarChild(*config, "Runner").value_or("");
  // The system's Wine gets no roots; systemWine alone tells the caller where to look.
  if (settings.runner.starts_with("sys-")) {
    settings.systemWine = true;
  } else if (IsPlainName(settings.runner)) {
    // The runner's name becomes one component of a path. IsPlainName has refused slashes and "..",
    // so the lookup stays inside runners/.
    std::vector<std::string> roots;
    // The data directory that holds the prefix goes first: for /d/bottles/bottles/Game it is
    // /d/bottles, whose runners/ is searched before those of the usual places. The first directory
    // that has the runner ends the search.
    if (BaseName(Parent(prefix)) == "bottles") roots.push_back(Parent(Parent(prefix)));
    for (const std::string& root : BottlesRoots(home)) roots.push_back(root);
    for (const std::string& root : DistinctDirectories(roots)) {
      const std::string runner = Join(Join(root, "runners"), settings.runner);
      if (IsDirectory(runner)) {
        settings.wineRoots.push_back(WineTreeIn(runner));
        break;
      }
    }
  }
  return settings;
}

// The first line of a playonlinux.cfg that starts with key=, and what follows the first '='.
std::optional<std::string> PlayOnLinuxValue(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // On a last line without a newline end is npos, and substr then takes all that is left.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The '=' must follow the key at once, so VERSION does not match a line VERSION_X=1. The size
    // test comes first because it keeps line[key.size()] within the line. A line "ARCH=" matches
    // and gives an empty string.
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
      return std::string(line.substr(key.size() + 1));
    }
  }
  return std::nullopt;
}

LaunchSettings PlayOnLinuxSettings(const std::string& prefix, const Home& home) {
  LaunchSettings settings{FrontEnd::PlayOnLinux, Join(prefix, "playonlinux.cfg"), {}, {}, false, {}};
  const auto text = ReadConfigFile(settings.configuration);
  if (!text) return settings;
  const std::string version = PlayOnLinuxValue(*text, "VERSION").value_or("");
  std::string arch = PlayOnLinuxValue(*text, "ARCH").value_or("");
  // A missing ARCH and an empty one are both read as x86.
  if (arch.empty()) arch = "x86";
  settings.runner = version;
  // No version means the system's Wine, so there is no tree to look for.
  if (version.empty()) {
    settings.systemWine = true;
    return settings;
  }
  // Both values become path components below. The runner stays set even when one of them is
  // refused; only wineRoots is left empty.
  if (!IsPlainName(version) || !IsPlainName(arch)) return settings;
  // For /h/.PlayOnLinux/wineprefix/Game with VERSION=8.0 and ARCH=amd64 the root is
  // /h/.PlayOnLinux, and the tree looked for is /h/.PlayOnLinux/wine/linux-amd64/8.0. A prefix
  // that is not under a wineprefix directory falls back to the one in the home directory.
  const std::string root = BaseName(Parent(prefix)) == "wineprefix" ? Parent(Parent(prefix))
                                                                    : Join(home.home, ".PlayOnLinux");
  AddRootIfThere(settings, Join(Join(Join(root, "wine"), "linux-" + arch), version));
  return settings;
}

// The directory must be named pfx, and one further sign is enough: config_info or version beside
// it, or a grandparent named compatdata. So a copy moved out of the library is still known by its
// files.
bool IsSteamPrefix(const std::string& prefix) {
  if (BaseName(prefix) != "pfx") return false;
  const std::string compatdata = Parent(prefix);
  return IsRegularFile(Join(compatdata, "config_info")) || IsRegularFile(Join(compatdata, "version")) ||
         BaseName(Parent(compatdata)) == "compatdata";
}

LaunchSettings SteamSettings(const std::string& prefix) {
  LaunchSettings settings{FrontEnd::Steam, Join(Parent(prefix), "config_info"), {}, {}, false, {}};
  const auto text = ReadConfigFile(settings.configuration);
  if (!text) return settings;
  // Its third line is the lib directory of the Proton that last set the prefix up.
  std::string_view rest = *text;
  // Each turn drops one line. A text with fewer than two newlines has no third line, and the
  // settings go back without a runner.
  for (int line = 0; line < 2; ++line) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return settings;
    rest = rest.substr(end + 1);
  }
  std::string lib(rest.substr(0, rest.find('\n')));
  if (lib.empty() || lib.front() != '/' || HasNul(lib)) return settings;
  // Parent ignores trailing slashes and removes the lib component: /s/Proton/files/lib/ gives
  // /s/Proton/files, which is already the Wine tree, so WineTreeIn is not needed. The runner is
  // set even if that directory is gone; AddRootIfThere then adds no root.
  settings.runner = WithoutTrailingSlashes(Parent(lib));
  AddRootIfThere(settings, settings.runner);
  return settings;
}

// A matched game with the Lutris directory it was found in. LutrisSettings reads the runner and
// system levels from that same directory, so levels of two installations are not mixed.
struct LutrisLevels {
  std::string configDir;
  std::string gameFile;
  YAML::Node game;
};

// Stops at the first match. LutrisConfigDirs sets the order of the directories, and within one the
// files come in the byte order of ListDirectory.
std::optional<LutrisLevels> LutrisGameOf(const std::string& prefix, const Home& home) {
  for (const std::string& config : LutrisConfigDirs(home)) {
    for (const std::string& file : YamlFilesIn(Join(config, "games"))) {
      const auto game = LoadYamlMap(file);
      if (!game) continue;
      const auto value = ScalarChild(Child(*game, "game"), "prefix");
      if (!value) continue;
      const auto path = ExpandedPath(*value, home);
      if (path && SameDirectory(*path, prefix)) return LutrisLevels{config, file, *game};
    }
  }
  return std::nullopt;
}

LaunchSettings LutrisSettings(const LutrisLevels& levels, const Home& home) {
  LaunchSettings settings{FrontEnd::Lutris, levels.gameFile, {}, {}, false, {}};
  // Lutris lays the game's wine: section over the runner's and that over the system's, one key
  // at a time: a map such as overrides is replaced as a whole, not merged.
  std::vector<YAML::Node> wineSections = {Child(levels.game, "wine")};
  for (const char* file : {"runners/wine.yml", "system.yml"}) {
    if (const auto level = LoadYamlMap(Join(levels.configDir, file))) wineSections.push_back(Child(*level, "wine"));
  }
  const auto setting = [&](const char* key) -> YAML::Node {
    for (const YAML::Node& section : wineSections) {
      const YAML::Node value = Child(section, key);
      // A null value is defined too, so a key left empty in the game's file hides the values of
      // the levels below it.
      if (value.IsDefined()) return value;
    }
    return YAML::Node(YAML::NodeType::Undefined);
  };
  OverrideEntries overrides = MapEntries(setting("overrides"));
  std::erase_if(overrides, [](const auto& entry) { return HasNul(entry.first) || HasNul(entry.second.value_or("")); });
  settings.dllOverrides = LutrisOverrides(overrides);

  const std::string version = ScalarOf(setting("version")).value_or("");
  settings.runner = version;
  // The fixed names must be tested before IsPlainName: "system" or "custom" is a plain name as
  // well and would be searched for as a runner directory.
  if (version == "system") {
    settings.systemWine = true;
  } else if (version == "winehq-devel" || version == "winehq-staging") {
    // substr(7) drops "winehq-": winehq-staging leads to /opt/wine-staging.
    AddRootIfThere(settings, "/opt/wine-" + version.substr(7));
  } else if (version == "wine-development") {
    AddRootIfThere(settings, "/usr/lib/wine-development");
  } else if (version == "custom") {
    const std::string binary = ScalarOf(setting("custom_wine_path")).value_or("");
    if (!binary.empty() && binary.front() == '/' && !HasNul(binary)) {
      // Only an absolute path replaces the word "custom" as the runner; otherwise the word stays
      // and no root is added.
      settings.runner = binary;
      AddRootIfThere(settings, WineTreeOfBinary(binary));
    }
  } else if (IsPlainName(version)) {
    // The first data directory that has this version is used, so wineRoots gets at most one entry.
    for (const std::string& data : LutrisDataDirs(home)) {
      const std::string runner = Join(Join(data, "runners/wine"), version);
      if (IsDirectory(runner)) {
        settings.wineRoots.push_back(WineTreeIn(runner));
        break;
      }
    }
  }
  return settings;
}

}  // namespace

Home Home::FromEnvironment() {
  Home home;
  home.home = Variable("HOME").value_or("");
  // A relative HOME is treated as none. Code further down tests only for an empty home and counts
  // on any other value being absolute.
  if (!home.home.empty() && home.home.front() != '/') home.home.clear();
  // An empty string passes through unchanged.
  home.home = WithoutTrailingSlashes(home.home);
  home.winePrefix = Variable("WINEPREFIX");
  home.xdgDataHome = Variable("XDG_DATA_HOME");
  home.xdgConfigHome = Variable("XDG_CONFIG_HOME");
  return home;
}

std::string_view FrontEndName(FrontEnd frontEnd) {
  // With no default case, a compiler that checks enum switches can point out an enumerator added
  // without a name. The return after the switch serves values outside the enum.
  switch (frontEnd) {
    case FrontEnd::WinePrefixVariable: return "WINEPREFIX";
    case FrontEnd::Wine: return "wine";
    case FrontEnd::Winetricks: return "winetricks";
    case FrontEnd::Bottles: return "bottles";
    case FrontEnd::Lutris: return "lutris";
    case FrontEnd::PlayOnLinux: return "playonlinux";
    case FrontEnd::Steam: return "steam";
  }
  return "";
}

std::vector<FoundPrefix> FindPrefixes(const Home& home) {
  Collector found;
  // The front-ends first, so that a directory also reached through WINEPREFIX or ~/.wine is
  // named after the one that made it.
  AddBottles(found, home);
  AddLutris(found, home);
  // AddBottles and AddLutris end up with no directories when home is empty; the paths built here
  // need the check themselves.
  if (!home.home.empty()) {
    AddEach(found, FrontEnd::PlayOnLinux, Join(home.home, ".PlayOnLinux/wineprefix"));
    for (const std::string& library : SteamLibraries(home)) {
      AddEach(found, FrontEnd::Steam, Join(library, "steamapps/compatdata"), "pfx");
    }
    AddEach(found, FrontEnd::Winetricks, Join(DataHome(home), "wineprefixes"));
    found.Add(FrontEnd::Wine, Join(home.home, ".wine"));
  }
  // This needs no home directory, so it stands outside the check above. Being last, it adds only a
  // directory that nothing before it has claimed.
  if (home.winePrefix) found.Add(FrontEnd::WinePrefixVariable, *home.winePrefix);
  return std::move(found).Sorted();
}

// The order of the tests decides when several fit: a prefix holding bottle.yml is treated as a
// Bottles one even if a Lutris game names it. The first three tests look only in and around the
// prefix, while the last two search the front-ends' own configurations for one that names it.
std::optional<LaunchSettings> LaunchSettingsFor(const std::string& prefixPath, const Home& home) {
  if (prefixPath.empty() || prefixPath.front() != '/' || HasNul(prefixPath)) return std::nullopt;
  const std::string prefix = WithoutTrailingSlashes(prefixPath);
  if (IsRegularFile(Join(prefix, "bottle.yml"))) return BottlesSettings(prefix, Join(prefix, "bottle.yml"), home);
  if (IsRegularFile(Join(prefix, "playonlinux.cfg"))) return PlayOnLinuxSettings(prefix, home);
  if (IsSteamPrefix(prefix)) return SteamSettings(prefix);
  if (const auto configuration = CustomBottleConfigOf(prefix, home))
    return BottlesSettings(prefix, *configuration, home);
  if (const auto game = LutrisGameOf(prefix, home)) return LutrisSettings(*game, home);
  return std::nullopt;
}

}  // namespace Wine::Frontends
