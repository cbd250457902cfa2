// What the Linux program tells Wine before a check, and what it asks for --details.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "wine/Installation.h"
#include "wine/LoadOrder.h"

namespace Wine {

// Set once, before the first check of the process.
struct Settings {
  std::string app = "DRVCHECK.EXE";          // whose AppDefaults count (--app)
  std::optional<std::string> wineDirectory;  // --wine DIR
  // Overrides a front-end hands Wine at launch, in WINEDLLOVERRIDES form; they count as the
  // environment does, after (and so over) the process's own WINEDLLOVERRIDES.
  std::string launchOverrides;
  std::vector<std::string> runnerDirectories;  // a front-end runner's built-in directories
  std::vector<std::string> runnerRoots;        // the Wine trees of that runner (InstallationHints)
  // The DLLs the checked program has loaded before it checks, in lower case: its C run-time.
  // For these Wine answers from the module loaded, not from the file asked for.
  std::vector<std::string> loadedModules{"msvcrt.dll"};
  // Where the built-ins are, taken as given instead of searched for (the tests pin it).
  std::optional<BuiltinDirectories> builtins;
};
void Configure(const Settings& settings);

// Where the built-ins are, found once per process; empty when no Wine was found.
[[nodiscard]] const BuiltinDirectories& Builtins();

// While one exists on a thread, the stand-ins read there the file on disk, whatever Wine would
// read in its place.
class ScopedOnDisk {
 public:
  ScopedOnDisk();
  ~ScopedOnDisk();
  ScopedOnDisk(const ScopedOnDisk&) = delete;
  ScopedOnDisk& operator=(const ScopedOnDisk&) = delete;

 private:
  bool saved_;
};

// Why Wine reads what it reads for one file of the system directory.
struct Explanation {
  std::string diskPath;        // the file found on disk; empty when there is none
  Mark diskMark = Mark::None;  // Wine's mark on it
  bool diskIsImage = false;    // a 32-bit PE image, which the load order applies to
  std::string builtinPath;     // the installation's built-in of that name; empty when none
  Decision decision;           // the load order and where it came from
  std::string answeringPath;   // the file whose version Wine gives; empty when none
  std::string windowsPath;     // the file as the program names it (C:\windows\...)
  std::string preferredKey;    // the key an override should use to win here
  std::string app;             // whose AppDefaults count
  bool loadedAtStart = false;  // the program loaded a DLL of that name before the check
};

// For name in the system directory of the check under way: the file found as Wine finds it (the
// name as given, else the first entry the directory lists that matches it ignoring case).
[[nodiscard]] Explanation Explain(const std::string& systemDirectory, const std::string& name);

// The line on how to make the native copy load (no newline).
[[nodiscard]] std::string HowToLoadNative(const Explanation& explanation, const std::string& name);

}  // namespace Wine
