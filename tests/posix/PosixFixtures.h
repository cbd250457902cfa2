// What the tests of the POSIX stand-ins need around them: a scratch directory, environment
// variables or the current directory set for one test, and the bytes this process has read
// from files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/ImageBuilder.h"

namespace PosixTest {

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

// Sets (or, for nullopt, unsets) an environment variable for the life of the object, and puts
// back what it was.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// Makes dir the current directory for the life of the object, and goes back afterwards.
class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::filesystem::path& dir);
  ~ScopedCurrentDirectory();
  ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
  ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

 private:
  std::filesystem::path saved_;
};

// The three variables that decide the user's language, set for the life of the object.
class ScopedLocale {
 public:
  ScopedLocale(const std::optional<std::string>& lcAll, const std::optional<std::string>& lcMessages,
               const std::optional<std::string>& lang)
      : lcAll_("LC_ALL", lcAll), lcMessages_("LC_MESSAGES", lcMessages), lang_("LANG", lang) {}

 private:
  ScopedEnv lcAll_;
  ScopedEnv lcMessages_;
  ScopedEnv lang_;
};

// Bytes this process has read through read(2) and pread(2) so far (Linux's /proc/self/io);
// nothing where the system does not count them.
[[nodiscard]] std::optional<std::uint64_t> BytesReadByProcess();

}  // namespace PosixTest
