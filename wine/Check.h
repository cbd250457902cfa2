// What the POSIX stand-ins ask of Wine: for a file that a version call found, which file Wine's
// own VERSION.DLL would read in its place. Wine maps the file as an image, and the mapping obeys
// the load order: where the order starts with built-in and the installation has a built-in of
// that name, the built-in answers, whatever lies on disk.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace Wine {

// Starts a check of the prefix whose 32-bit system directory is systemDirectory (empty when it
// has none): its registry is read now, once for the whole check. The installation is found at
// the first check of the process.
void BeginCheck(const std::string& prefix, const std::string& systemDirectory);

// The built-in whose resources answer for the 32-bit PE image found as name in directory (its
// Unix path, with or without a trailing slash); null when the file itself answers. The path is
// shared with what the state keeps, not copied. Before any check has begun, the one of
// FindWinePrefix-like callers' choice is begun by the caller.
[[nodiscard]] std::shared_ptr<const std::string> AnsweringBuiltin(std::string_view directory, std::string_view name);

// Whether a check has begun in this process.
[[nodiscard]] bool CheckBegun();

}  // namespace Wine
