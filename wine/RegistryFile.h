// A reader of the text files in which Wine keeps its registry (user.reg, system.reg), as
// lenient as Wine's own: a line it cannot read is skipped and counted, the rest still counts.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Wine {

struct RegistryValue {
  // The text of a string value (REG_SZ, REG_EXPAND_SZ, the first string of a REG_MULTI_SZ), in
  // UTF-8; nothing for a value of any other type, or one whose data could not be read.
  std::optional<std::string> text;
};

// The keys a caller asked for, by path in lower case relative to the file's root
// ("software\wine\dlloverrides"); their values by name in lower case ("" for the default value).
using RegistryKeys = std::unordered_map<std::string, std::unordered_map<std::string, RegistryValue>>;

struct RegistryRead {
  enum class State {
    Read,         // the file was read; badLines counts the lines skipped as Wine skips them
    Missing,      // there is no such file: an empty registry, as Wine starts one
    Unreadable,   // not a regular file, or it cannot be opened or read
    TooLarge,     // larger than the reader takes
    NotRegistry,  // no "WINE REGISTRY Version 2" header: Wine loads nothing from it
  };
  State state = State::Missing;
  RegistryKeys keys;
  std::size_t badLines = 0;
  std::size_t firstBadLine = 0;  // its number, from 1
};

// Which keys to keep: the caller is handed each key's path in lower case.
using KeyFilter = std::function<bool(std::string_view lowerPath)>;

// Reads the registry text. Keys that appear twice, in any case, are merged; of a value set twice
// the last counts. Linear in the text's length, whatever the text holds.
[[nodiscard]] RegistryRead ParseRegistry(std::string_view text, const KeyFilter& keep);

// The largest file ReadRegistryFile reads: far above any user.reg Wine writes (some MB).
inline constexpr std::size_t MaxRegistryFileSize = 64u << 20;

// Reads the file at path, a regular file only, in one piece.
[[nodiscard]] RegistryRead ReadRegistryFile(const std::string& path, const KeyFilter& keep);

// One line (with its newline) saying what was wrong with the file, for standard error; nothing
// when it was read without a fault or is missing.
[[nodiscard]] std::optional<std::string> RegistryProblem(const std::string& path, const RegistryRead& read);

}  // namespace Wine
