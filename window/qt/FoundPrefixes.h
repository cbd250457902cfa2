// The prefixes the front-ends made on this machine, for --list-prefixes and for the window's
// context menu.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "window/qt/Form1.h"

namespace FoundPrefixes {

// One line a prefix on out, "<front-end>\t<path>\n", the path escaped as Printable() does;
// nothing on out, and one line on err, when none is found. 0, or 1 when out cannot be written.
int Print(std::FILE* out, std::FILE* err);

// The same prefixes as the window's menu shows them.
[[nodiscard]] std::vector<Form1::PrefixChoice> Choices();

// Makes path the prefix that the next check reads.
void Choose(const std::string& path);

// bytes with every character that does not print escaped: \\ for a backslash, \xHH for a C0
// control, DEL or a byte that is not valid UTF-8, \uHHHH for a C1 control or a character that
// breaks a line or turns the text's direction; so a line stays one line and one name.
[[nodiscard]] std::string Printable(std::string_view bytes);

}  // namespace FoundPrefixes
