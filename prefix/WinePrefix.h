// The Wine prefix that the stand-ins look into: which one Wine itself would use, the system
// directory a 32-bit program sees there, and, when there is none, what the prefix lacks.
#pragma once

#include <string>

namespace Wine {

// Where the prefix's path came from.
enum class PrefixSource {
  WinePrefixVariable,  // $WINEPREFIX
  HomeVariable,        // .wine in $HOME
  UserDatabase,        // .wine in the home directory of the user's entry in the password database
};

// The prefix as Wine 8 chooses it: $WINEPREFIX when it is set, else .wine in the home directory,
// which is $HOME when that is set, else the user's entry in the password database. Wine refuses
// a path in either variable that is not absolute (an empty one included) and then runs nothing;
// so does this.
struct WinePrefix {
  PrefixSource source = PrefixSource::WinePrefixVariable;
  // The prefix without trailing slashes. When refused: what the variable holds, or empty when
  // there is no home directory at all.
  std::string path;
  bool refused = false;
};

[[nodiscard]] WinePrefix FindWinePrefix();

// The system directory of a 32-bit program in the prefix at path (absolute, as FindWinePrefix
// gives it): drive_c/windows/syswow64 in a 64-bit prefix, drive_c/windows/system32 in a 32-bit
// one; empty when neither is a directory.
[[nodiscard]] std::string SystemDirectoryOf(const std::string& prefix);

// What the prefix at path holds, for telling the user why nothing is found there.
struct PrefixContents {
  enum class State {
    HasSystemDirectory,
    Missing,            // nothing at path, or a part of it is not a directory
    NotADirectory,      // path is something else than a directory
    Unreachable,        // path cannot be looked at (error says why)
    NoSystemDirectory,  // a directory, but without a system directory (missing says what is not there)
  };
  State state = State::Missing;
  std::string systemDirectory;  // HasSystemDirectory: its full path
  // NoSystemDirectory: the first of "drive_c" and "drive_c/windows" that is not a directory, or
  // empty when drive_c/windows is there but holds neither system directory.
  std::string missing;
  int error = 0;  // Unreachable: the errno of looking at path
};

[[nodiscard]] PrefixContents InspectPrefix(const std::string& prefix);

}  // namespace Wine
