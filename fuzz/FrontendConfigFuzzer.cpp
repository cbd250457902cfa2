// One input is one front-end file, its first byte choosing which: Steam's libraryfolders.vdf
// and a compatdata's config_info, a bottle.yml, a Lutris game file (and the runner's file beside
// it), a playonlinux.cfg. It is put where the front-end keeps it in a scratch home, and the
// prefixes and launch settings are read from there. Besides what the sanitizers catch, it checks
// what holds for any file: paths come out absolute and without NUL, each directory once, and
// the runner's tree only where a directory is.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "wine/frontends/ConfigFiles.h"
#include "wine/frontends/Frontends.h"
#include "wine/frontends/KeyValues.h"

namespace {

using namespace Wine::Frontends;

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "front-end config fuzzer: %s\n", what);
  std::abort();
}

bool GoodPath(const std::string& path) {
  return !path.empty() && path.front() == '/' && path.find('\0') == std::string::npos;
}

// The scratch home, made once with a prefix of each front-end, removed at exit. Kept on the heap
// so that it outlives the exit handler that removes it.
const std::string& HomeDir() {
  static const std::string* const home = [] {
    auto* dir = new std::string((std::filesystem::temp_directory_path() / "drvcheck-frontends-fuzz-XXXXXX").string());
    Require(::mkdtemp(dir->data()) != nullptr, "no scratch directory");
    for (const char* prefix :
         {".local/share/bottles/bottles/B/drive_c", "Games/g/drive_c", ".PlayOnLinux/wineprefix/P/drive_c",
          ".local/share/Steam/steamapps/compatdata/1/pfx/drive_c", ".local/share/bottles/runners/r",
          ".PlayOnLinux/wine/linux-x86/4.0"}) {
      std::filesystem::create_directories(*dir + "/" + prefix);
    }
    std::atexit([] {
      std::error_code error;
      std::filesystem::remove_all(HomeDir(), error);
    });
    return dir;
  }();
  return *home;
}

void Write(const std::string& relative, std::string_view bytes) {
  std::ofstream(HomeDir() + "/" + relative, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void CheckSettings(const std::string& relative, FrontEnd expected) {
  Home home;
  home.home = HomeDir();
  const auto settings = LaunchSettingsFor(HomeDir() + "/" + relative, home);
  Require(settings.has_value() || expected == FrontEnd::Lutris, "a front-end's prefix without its settings");
  if (!settings) return;
  Require(settings->frontEnd == expected, "the settings of another front-end");
  Require(settings->dllOverrides.find('\0') == std::string::npos, "a NUL in the overrides");
  Require(!settings->systemWine || settings->wineRoots.empty(), "the system's Wine with a tree of its own");
  for (const std::string& root : settings->wineRoots) {
    Require(GoodPath(root) && IsDirectory(root), "a runner's tree that is no directory");
  }
}

void CheckPrefixes() {
  Home home;
  home.home = HomeDir();
  const auto found = FindPrefixes(home);
  for (std::size_t i = 0; i < found.size(); ++i) {
    Require(GoodPath(found[i].path), "a prefix that is no absolute path");
    for (std::size_t j = 0; j < i; ++j)
      Require(IdOfDirectory(found[i].path) != IdOfDirectory(found[j].path), "a prefix twice");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0: {
      for (const std::string& folder : SteamLibraryFolders(bytes))
        Require(GoodPath(folder), "a library that is no absolute path");
      Write(".local/share/Steam/steamapps/libraryfolders.vdf", bytes);
      CheckPrefixes();
      break;
    }
    case 1:
      Write(".local/share/Steam/steamapps/compatdata/1/config_info", bytes);
      CheckSettings(".local/share/Steam/steamapps/compatdata/1/pfx", FrontEnd::Steam);
      break;
    case 2:
      Write(".local/share/bottles/bottles/B/bottle.yml", bytes);
      CheckSettings(".local/share/bottles/bottles/B", FrontEnd::Bottles);
      CheckPrefixes();
      break;
    case 3: {
      std::filesystem::create_directories(HomeDir() + "/.config/lutris/games");
      std::filesystem::create_directories(HomeDir() + "/.config/lutris/runners");
      // The game names the prefix; the input is the game's file or the runner's, by the second byte.
      const bool game = size > 1 && (data[1] & 1) == 0;
      Write(".config/lutris/games/g.yml", game ? bytes : "game:\n  prefix: ~/Games/g\n");
      Write(".config/lutris/runners/wine.yml", game ? "" : bytes);
      CheckSettings("Games/g", FrontEnd::Lutris);
      CheckPrefixes();
      break;
    }
    default:
      Write(".PlayOnLinux/wineprefix/P/playonlinux.cfg", bytes);
      CheckSettings(".PlayOnLinux/wineprefix/P", FrontEnd::PlayOnLinux);
      break;
  }
  return 0;
}
