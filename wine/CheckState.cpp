// The state of this process's checks: the settings, the installation (found once), the
// overrides of the check under way (read once per check) and the built-ins already looked for.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "text/AsciiCase.h"
#include "text/Printable.h"
#include "wine/BuiltinTable.h"
#include "wine/Check.h"
#include "wine/Details.h"
#include "wine/RegistryFile.h"

namespace Wine {
namespace {

// A path the state keeps, handed out shared: the caller holds it as long as it needs, whatever
// the state forgets meanwhile, and no copy is made.
using SharedPath = std::shared_ptr<const std::string>;

struct alignas(64) State {
  // What every call reads, in the cache line of the mutex it takes.
  std::mutex mutex;
  bool installationFound = false;
  bool noBuiltins = true;     // builtins.empty(), once the installation is found
  bool hasOverrides = false;  // HasOverrides(overrides), of the check under way
  // Per name in lower case: the built-in's path, or null, and whether the program has a module
  // of that name loaded. What an installation holds does not change while the program runs.
  BuiltinTable builtinByName;
  Settings settings;
  BuiltinDirectories builtins;
  std::string prefix;
  std::string systemDirectory;
  bool systemDirectoryIsTheProgramsOwn = false;  // a 32-bit prefix: system32 is it
  OverrideSources overrides;
  // The Windows form of the directory last named, which a check names for every file.
  std::string namedDirectory;
  std::string namedWindowsDirectory;
  bool namedIsTheProgramsOwn = false;
};

State& TheState() {
  static State state;
  return state;
}

// Whether a check has begun: set once, at the first check, and never cleared, so that it is read
// at every call without the state's mutex, and without the guard of the state's construction.
std::atomic<bool> checkBegun = false;

thread_local bool onDisk = false;

// A name in ASCII lower case, held in place when it is no longer than a file's name can be: a
// check lowers each name it asks about, and no allocation is made for it.
class LowerName {
 public:
  explicit LowerName(std::string_view name) {
    if (name.size() <= NAME_MAX) {
      Text::AsciiLowerInto(name, inPlace_.data());
      text_ = std::string_view(inPlace_.data(), name.size());
    } else {
      long_ = Text::AsciiLowered(name);
      text_ = long_;
    }
  }
  LowerName(const LowerName&) = delete;
  LowerName& operator=(const LowerName&) = delete;

  [[nodiscard]] std::string_view view() const { return text_; }

 private:
  std::array<char, NAME_MAX> inPlace_;
  std::string long_;
  std::string_view text_;
};

std::string_view WithoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// A path as the program's messages show one: what does not print, escaped.
std::string Shown(const std::string& text) { return Text::Printable(text); }

void SearchInstallation(State& state) {
  if (state.settings.builtins) {
    state.builtins = *state.settings.builtins;
    return;
  }
  InstallationHints hints = HintsFromEnvironment();
  hints.explicitDirectory = state.settings.wineDirectory;
  hints.runnerDirectories = state.settings.runnerDirectories;
  hints.runnerRoots = state.settings.runnerRoots;
  state.builtins = FindBuiltinDirectories(hints);
  const std::string reading = state.builtins.empty() ? ", so the files on disk are read as they are" : "";
  if (state.settings.wineDirectory && state.builtins.main.empty()) {
    std::fputs(
        ("drvcheck: --wine " + Shown(*state.settings.wineDirectory) +
         " holds no Wine built-in DLLs (no marked ntdll.dll in it or its lib*/wine/i386-windows)" + reading + "\n")
            .c_str(),
        stderr);
  } else if (state.builtins.empty()) {
    std::fputs(
        "drvcheck: no Wine installation was found (WINEDLLPATH, the wine on PATH, "
        "/usr/lib/i386-linux-gnu/wine, /opt/wine-*), so the files on disk are read as they are; "
        "choose one with --wine DIR\n",
        stderr);
  }
}

void FindInstallation(State& state) {
  if (state.installationFound) return;
  state.installationFound = true;
  SearchInstallation(state);
  state.noBuiltins = state.builtins.empty();
}

// The overrides of one registry key.
OverrideTable TableOf(const RegistryKeys& keys, const std::string& path) {
  OverrideTable table;
  const auto key = keys.find(path);
  if (key == keys.end()) return table;
  for (const auto& [name, value] : key->second) {
    if (name.empty()) continue;  // the default value names no module
    table.insert_or_assign(name, value.text ? LoadOrder::Parse(*value.text) : LoadOrder::Disabled());
  }
  return table;
}

// The module as the checked program names it: C:\windows\syswow64\name in a 64-bit prefix,
// C:\windows\system32\name in a 32-bit one; other directories of drive_c under C:, the rest of
// the file system under Wine's Z: drive.
ModuleName NameOf(State& state, std::string_view directory, std::string_view name) {
  if (state.namedDirectory.empty() || state.namedDirectory != directory) {
    const std::string dir(WithoutTrailingSlashes(directory));
    std::string windows;
    const std::string driveC = state.prefix + "/drive_c";
    if (!state.prefix.empty() && (dir == driveC || dir.starts_with(driveC + "/"))) {
      windows = "C:" + dir.substr(driveC.size());
    } else {
      windows = "Z:" + dir;
    }
    for (char& c : windows) {
      if (c == '/') c = '\\';
    }
    if (windows.back() != '\\') windows += '\\';
    state.namedDirectory = directory;
    state.namedWindowsDirectory = std::move(windows);
    state.namedIsTheProgramsOwn = state.systemDirectoryIsTheProgramsOwn && dir == state.systemDirectory;
  }
  std::string windowsPath;
  windowsPath.reserve(state.namedWindowsDirectory.size() + name.size());
  windowsPath.append(state.namedWindowsDirectory).append(name);
  return {std::move(windowsPath), state.namedIsTheProgramsOwn};
}

// Without a single override, every name takes Wine's default order, built-in first.
bool HasOverrides(const OverrideSources& overrides) {
  return !overrides.environment.empty() || !overrides.appDefaults.empty() || !overrides.global.empty();
}

// Whether the settings name a module of that name (in lower case) as loaded by the program.
bool AmongLoadedModules(const State& state, std::string_view lower) {
  const auto& loaded = state.settings.loadedModules;
  return std::find(loaded.begin(), loaded.end(), lower) != loaded.end();
}

// The slot of a name in lower case, filled at its first look-up. Valid until the next name is
// added.
const BuiltinTable::Slot& SlotOf(State& state, std::string_view lower) {
  if (const BuiltinTable::Slot* known = state.builtinByName.Find(lower)) return *known;
  return state.builtinByName.Add(lower, FindBuiltin(state.builtins, lower), AmongLoadedModules(state, lower));
}

// Of a name in lower case; null when the installation has none.
SharedPath BuiltinOf(State& state, std::string_view lower) { return state.builtinByName.Share(SlotOf(state, lower)); }

// Whether the checked program has a module of that name (in lower case) loaded.
bool IsLoaded(const State& state, std::string_view lower) {
  if (const BuiltinTable::Slot* known = state.builtinByName.Find(lower)) return known->loaded;
  return AmongLoadedModules(state, lower);
}

// The file of name in directory as Wine opens it: the name as given, else the first entry the
// directory lists that matches it ignoring ASCII case; empty when there is none.
std::string FoundAsWineFindsIt(std::string_view directory, std::string_view name) {
  const std::string_view dirName = WithoutTrailingSlashes(directory);
  std::string path;
  path.reserve(dirName.size() + 1 + name.size());
  path.append(dirName).append(1, '/').append(name);
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return path;
  const std::string dir(dirName);
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return "";
  std::string found;
  while (const dirent* entry = ::readdir(listing)) {
    if (Text::EqualIgnoringAsciiCase(entry->d_name, name)) {
      found = dir + "/" + entry->d_name;
      break;
    }
  }
  ::closedir(listing);
  return found;
}

// Whether the file is a 32-bit PE image, which Wine maps through the load order. Only a regular
// file is opened, never blocking.
bool IsPe32Image(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  unsigned char dos[64];
  unsigned char pe[26];
  bool image = false;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::pread(fd, dos, sizeof dos, 0) == sizeof dos &&
      dos[0] == 'M' && dos[1] == 'Z') {
    const auto header = static_cast<off_t>(std::uint32_t{dos[0x3C]} | std::uint32_t{dos[0x3D]} << 8 |
                                           std::uint32_t{dos[0x3E]} << 16 | std::uint32_t{dos[0x3F]} << 24);
    image = ::pread(fd, pe, sizeof pe, header) == sizeof pe && pe[0] == 'P' && pe[1] == 'E' && pe[2] == 0 &&
            pe[3] == 0 && pe[24] == 0x0B && pe[25] == 0x01;
  }
  ::close(fd);
  return image;
}

// The checked program has some DLLs loaded already when it checks (its C run-time), and for a
// file of the system directory under such a name, Wine's VERSION.DLL answers from the module
// loaded, which the program's start took under the import's own name (in lower case) and its
// load order: the built-in where the order starts with it or the file is Wine's own, else that
// file. Nothing when the name (in lower case) is no such DLL; null when the file found answers
// itself.
std::optional<SharedPath> LoadedModule(State& state, std::string_view directory, std::string_view lower) {
  if (!IsLoaded(state, lower)) return std::nullopt;
  const std::string_view dir = WithoutTrailingSlashes(directory);
  if (dir != state.systemDirectory) return std::nullopt;
  std::string imported = FoundAsWineFindsIt(dir, lower);
  SharedPath builtin = BuiltinOf(state, lower);
  if (imported.empty()) return builtin;
  // Without an override, the order is Wine's default, which starts with the built-in.
  if (builtin &&
      (!state.hasOverrides || DecideLoadOrder(state.overrides, NameOf(state, dir, lower)).order.startsWithBuiltin() ||
       MarkOf(imported) != Mark::None)) {
    return builtin;
  }
  return std::make_shared<const std::string>(std::move(imported));
}

// The overrides of the check that begins: the environment's, then the prefix's registry.
OverrideSources OverridesOf(const State& state) {
  OverrideSources overrides;
  if (const char* environment = std::getenv("WINEDLLOVERRIDES")) AddOverrides(overrides.environment, environment);
  AddOverrides(overrides.environment, state.settings.launchOverrides);

  if (state.prefix.empty()) return overrides;
  const std::string global = "software\\wine\\dlloverrides";
  const std::string app = "software\\wine\\appdefaults\\" + Text::AsciiLowered(state.settings.app) + "\\dlloverrides";
  const std::string path = state.prefix + "/user.reg";
  const RegistryRead read = ReadRegistryFile(path, [&](std::string_view key) { return key == global || key == app; });
  if (const auto problem = RegistryProblem(Shown(path), read)) std::fputs(problem->c_str(), stderr);
  overrides.appDefaults = TableOf(read.keys, app);
  overrides.global = TableOf(read.keys, global);
  return overrides;
}

}  // namespace

void Configure(const Settings& settings) {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  state.settings = settings;
  state.installationFound = false;
  state.builtinByName.Clear();
  state.namedDirectory.clear();
}

const BuiltinDirectories& Builtins() {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  FindInstallation(state);
  return state.builtins;
}

void BeginCheck(const std::string& prefix, const std::string& systemDirectory) {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  FindInstallation(state);
  checkBegun = true;
  state.prefix = WithoutTrailingSlashes(prefix);
  state.systemDirectory = WithoutTrailingSlashes(systemDirectory);
  state.systemDirectoryIsTheProgramsOwn = state.systemDirectory.ends_with("/drive_c/windows/system32");
  state.namedDirectory.clear();
  state.overrides = OverridesOf(state);
  state.hasOverrides = HasOverrides(state.overrides);
}

bool CheckBegun() { return checkBegun; }

std::shared_ptr<const std::string> AnsweringBuiltin(std::string_view directory, std::string_view name) {
  if (onDisk) return nullptr;
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  FindInstallation(state);
  if (state.noBuiltins) return nullptr;
  const LowerName lower(name);
  const BuiltinTable::Slot* slot = state.builtinByName.Find(lower.view());
  // A name's first look-up, and a module the program has loaded: looked up in full.
  if (slot == nullptr || slot->loaded) {
    if (auto loaded = LoadedModule(state, directory, lower.view())) return std::move(*loaded);
    slot = &SlotOf(state, lower.view());
  }
  // Most names have no built-in, and then no override can make one answer.
  if (slot->builtin == nullptr) return nullptr;
  if (state.hasOverrides &&
      !DecideLoadOrder(state.overrides, NameOf(state, directory, name)).order.startsWithBuiltin()) {
    return nullptr;
  }
  return state.builtinByName.Share(*slot);
}

ScopedOnDisk::ScopedOnDisk() : saved_(onDisk) { onDisk = true; }
ScopedOnDisk::~ScopedOnDisk() { onDisk = saved_; }

Explanation Explain(const std::string& systemDirectory, const std::string& name) {
  const std::string diskPath = FoundAsWineFindsIt(systemDirectory, name);
  const bool diskIsImage = !diskPath.empty() && IsPe32Image(diskPath);
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  FindInstallation(state);
  Explanation out;
  out.app = state.settings.app;
  out.diskPath = diskPath;
  out.diskIsImage = diskIsImage;
  if (!diskPath.empty()) out.diskMark = MarkOf(diskPath);
  const std::string shownName = diskPath.empty() ? name : diskPath.substr(diskPath.rfind('/') + 1);
  const ModuleName module = NameOf(state, systemDirectory, shownName);
  out.windowsPath = module.windowsPath;
  out.decision = DecideLoadOrder(state.overrides, module);
  const LowerName lower(shownName);
  if (!state.builtins.empty()) {
    if (const std::string* builtin = SlotOf(state, lower.view()).builtin) out.builtinPath = *builtin;
  }
  const std::string key = OverrideKey(shownName);
  out.preferredKey = module.inSystemDirectory ? key : "*" + key;
  if (diskPath.empty()) return out;
  out.answeringPath =
      diskIsImage && out.decision.order.startsWithBuiltin() && !out.builtinPath.empty() ? out.builtinPath : diskPath;
  if (const auto loaded = diskIsImage ? LoadedModule(state, systemDirectory, lower.view()) : std::nullopt) {
    out.loadedAtStart = true;
    if (*loaded) out.answeringPath = **loaded;
  }
  return out;
}

std::string HowToLoadNative(const Explanation& e, const std::string& name) {
  if (e.diskPath.empty()) return "nothing to load: there is no " + name + " in the system directory";
  if (e.diskMark != Mark::None) {
    return std::string("the file on disk is Wine's own ") + (e.diskMark == Mark::Builtin ? "built-in" : "placeholder") +
           ", not a native copy: put the application's " + name + " in its place";
  }
  if (!e.diskIsImage) return "the file on disk is no 32-bit PE image: Wine reads it as it is and cannot load it";
  if (e.loadedAtStart) {
    return "every program loads its own " + Text::AsciiLowered(name) +
           " when it starts, under that name in lower case: only a native " + Text::AsciiLowered(name) +
           " there, with " + e.preferredKey +
           "=native,builtin, would load (and one that does not work stops "
           "every program in the prefix)";
  }
  if (e.builtinPath.empty()) return "Wine has no built-in " + name + ": the native copy is what loads";
  const std::string key = e.decision.source == OverrideSource::Default ? e.preferredKey : e.decision.key;
  if (e.decision.order.disabled()) {
    return "Wine reads the copy, but will not load it: the override " + key + " in " +
           std::string(SourceName(e.decision.source)) + " disables it; set it to native,builtin";
  }
  if (!e.decision.order.startsWithBuiltin()) return "the native copy loads already";
  switch (e.decision.source) {
    case OverrideSource::Environment:
      return "change " + key + " in WINEDLLOVERRIDES (or the front-end's DLL overrides) to n,b";
    case OverrideSource::AppDefaults:
      return "change " + key + " to native,builtin in HKCU\\Software\\Wine\\AppDefaults\\" + e.app + "\\DllOverrides";
    case OverrideSource::Default:
    case OverrideSource::Global: break;
  }
  return "wine reg add 'HKCU\\Software\\Wine\\DllOverrides' /v '" + key +
         "' /d native,builtin /f (or WINEDLLOVERRIDES=\"" + key + "=n,b\" for one run)";
}

}  // namespace Wine
