// Reading the front-ends' files, which are outside input: any size, any type (a FIFO, a device,
// a directory), unreadable, or a link that loops. Every call here gives up calmly instead.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Wine::Frontends {

// No front-end writes a configuration anywhere near this size; a larger file is not one of theirs.
inline constexpr std::size_t MaxConfigBytes = 1024 * 1024;
// Entries looked at in one directory (bottles, games, compatdata...).
inline constexpr std::size_t MaxDirectoryEntries = 10000;

// The whole file at path when it is a regular file of at most maxBytes that can be read; never
// blocks on a FIFO or a device.
[[nodiscard]] std::optional<std::string> ReadConfigFile(const std::string& path, std::size_t maxBytes = MaxConfigBytes);

// The names in dir (without . and ..), at most maxEntries of them, in byte order; empty when it
// cannot be read.
[[nodiscard]] std::vector<std::string> ListDirectory(const std::string& dir,
                                                     std::size_t maxEntries = MaxDirectoryEntries);

// Which directory path is, links followed, so that two paths to one directory are told apart
// from two directories. Nothing when path is no directory (a loop of links included).
struct DirectoryId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const DirectoryId&) const = default;
};
[[nodiscard]] std::optional<DirectoryId> IdOfDirectory(const std::string& path);

[[nodiscard]] bool IsDirectory(const std::string& path);
[[nodiscard]] bool IsRegularFile(const std::string& path);

// dir and name with one slash between them.
[[nodiscard]] std::string Join(std::string_view dir, std::string_view name);
// path without trailing slashes (the root stays "/").
[[nodiscard]] std::string WithoutTrailingSlashes(std::string path);
// The directory that holds path: path without its last component and the slashes before it.
[[nodiscard]] std::string Parent(const std::string& path);
// The last component of path.
[[nodiscard]] std::string BaseName(const std::string& path);
// A name a configuration gives for a directory under a known one: one component, not . or ..
[[nodiscard]] bool IsPlainName(std::string_view name);

}  // namespace Wine::Frontends
