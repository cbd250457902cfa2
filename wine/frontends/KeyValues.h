// Valve's KeyValues text, as Steam writes steamapps/libraryfolders.vdf: quoted (or bare) keys,
// each followed by a quoted value or by a { } section of more of them; // comments; a [$COND]
// after an entry. No Debian library reads it, so this is a small reader of just that, bounded
// in depth, entries and length, which refuses what it cannot read instead of guessing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Wine::Frontends {

struct KeyValue {
  std::string key;
  std::string value;               // for a plain entry
  std::vector<KeyValue> children;  // for a section
  bool section = false;
};

inline constexpr std::size_t MaxKeyValueDepth = 32;
inline constexpr std::size_t MaxKeyValueEntries = 100000;

// The entries of text at its top level; nothing when it is not KeyValues text (an unterminated
// string or section, a key without a value, a stray '}', too deep, too many entries).
[[nodiscard]] std::optional<std::vector<KeyValue>> ParseKeyValues(std::string_view text);

// The Steam library folders that a libraryfolders.vdf lists: in the current form each numbered
// section's "path", in the old form each numbered entry's value. Absolute paths only, in the
// file's order, at most MaxSteamLibraries; none when the text is not such a file.
inline constexpr std::size_t MaxSteamLibraries = 256;
[[nodiscard]] std::vector<std::string> SteamLibraryFolders(std::string_view libraryFoldersVdf);

}  // namespace Wine::Frontends
