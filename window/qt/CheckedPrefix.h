// The Wine prefix that the program checks: the one chosen on the command line, and what to tell
// the user when the one it checks cannot be used.
#pragma once

#include <optional>
#include <string>

namespace CheckedPrefix {

// Makes dir (its bytes, exactly as given) the prefix that every report checks; a relative dir is
// taken from the current directory. False when that is not possible (the current directory is gone). To be called
// before the program starts any thread, since it sets the environment.
[[nodiscard]] bool Use(const std::string& dir);

// One line, ending in a newline, on why the prefix that the report checks cannot be used, with
// how to choose another; nothing when it has a system directory. fromOption: it was chosen with
// --prefix.
[[nodiscard]] std::optional<std::string> Problem(bool fromOption);

// The prefix that the report checks, for the window's title; nothing when it is refused.
[[nodiscard]] std::optional<std::string> Path();

// path with a leading home directory written as "~", as file managers show it.
[[nodiscard]] std::string UnderHome(const std::string& path, const std::string& home);

// The window's line above the report, in Slovenian, when the prefix cannot be used: why its
// "Trenutno" column is empty, and where the prefix probably is; nothing when it has a system
// directory. One sentence or two, without a line end.
[[nodiscard]] std::optional<std::string> Notice();

}  // namespace CheckedPrefix
