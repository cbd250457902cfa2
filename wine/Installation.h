// Where a Wine installation keeps its 32-bit built-in DLLs, and Wine's mark on its own files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Wine {

// What Wine writes at offset 64 of its own files, NUL-terminated.
enum class Mark { None, Builtin, Placeholder };

// The mark of the file at path; None also where it cannot be read. Reads 96 bytes at most,
// from a regular file only.
[[nodiscard]] Mark MarkOf(const std::string& path);
// The same for the bytes at the start of a file.
[[nodiscard]] Mark MarkIn(std::string_view head);

// Where built-ins are looked for, in Wine's order.
struct BuiltinDirectories {
  // The installation's own directory of 32-bit PE built-ins (<dlldir>/i386-windows); empty
  // when none was found.
  std::string main;
  // How it was found: "--wine", "beside the wine on PATH, /usr/bin/wine-stable", "/opt/wine-stable"...
  std::string foundBy;
  // Further directories in which Wine looks for <dir>/i386-windows/<name> and <dir>/<name>:
  // the WINEDLLPATH entries, then those a front-end's runner adds.
  std::vector<std::string> extra;

  [[nodiscard]] bool empty() const { return main.empty() && extra.empty(); }
};

// The inputs of the search, apart from the file system: taken from the process by default.
struct InstallationHints {
  std::optional<std::string> explicitDirectory;  // --wine DIR
  std::optional<std::string> wineDllPath;        // WINEDLLPATH
  std::optional<std::string> path;               // PATH
  std::vector<std::string> runnerDirectories;    // a front-end's runner: its built-in directories
  // The Wine trees of the runner a front-end starts the prefix with, in the order to look: the
  // first that holds built-ins is the installation, as the Wine that runs the prefix.
  std::vector<std::string> runnerRoots;
};

// The directory of 32-bit built-ins that dir stands for: dir itself when it holds a marked
// ntdll.dll, else the first of dir/i386-windows, dir/lib/wine/i386-windows,
// dir/lib/i386-linux-gnu/wine/i386-windows, dir/lib32/wine/i386-windows,
// dir/lib64/wine/i386-windows that does; empty when none.
[[nodiscard]] std::string BuiltinDirectoryIn(const std::string& dir);

// Finds the installation: --wine DIR; else a Wine beside the `wine` on PATH (the directory that
// holds the program, symbolic links resolved, and its parent); else Debian's multiarch
// directory; else /opt/wine-stable, /opt/wine-devel, /opt/wine-staging. WINEDLLPATH and the
// runner directories are added in any case. An explicit directory that holds no Wine gives
// no main directory.
[[nodiscard]] BuiltinDirectories FindBuiltinDirectories(const InstallationHints& hints);

// The hints from this process's environment.
[[nodiscard]] InstallationHints HintsFromEnvironment();

// The built-in Wine maps for name (as found in the system directory, any case): the first
// marked file of that name in lower case in main, then in each extra directory's i386-windows
// and the directory itself. Empty when there is none.
[[nodiscard]] std::string FindBuiltin(const BuiltinDirectories& dirs, std::string_view name);

}  // namespace Wine
