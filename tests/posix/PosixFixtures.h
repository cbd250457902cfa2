// What the stand-in tests need around them: a scratch directory, the locale variables set for
// one test, and the bytes this process has read from files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ImageBuilder.h"

namespace posixtest {

// A fresh directory under the system's temporary directory, removed with all it holds.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // Writes an image (or any bytes) under name and returns its full path.
  std::string write(const std::string& name, std::span<const std::uint8_t> bytes) const;

 private:
  std::filesystem::path path_;
};

// Sets (or, for nullopt, unsets) the locale variables for the life of the object.
class ScopedLocale {
 public:
  ScopedLocale(std::optional<std::string> lcAll, std::optional<std::string> lcMessages,
               std::optional<std::string> lang);
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Bytes this process has read through read(2) and pread(2) so far (Linux's /proc/self/io);
// nothing where the system does not count them.
[[nodiscard]] std::optional<std::uint64_t> BytesReadByProcess();

}  // namespace posixtest
