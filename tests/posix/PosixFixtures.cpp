#include "tests/posix/PosixFixtures.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace PosixTest {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "drvcheck-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code error;
  // Entries a test made unreadable are still removable: removal needs the directory's rights.
  std::filesystem::remove_all(path_, error);
}

std::string TempDir::write(const std::string& name, std::span<const std::uint8_t> bytes) const {
  const std::filesystem::path file = path_ / name;
  if (!TestSupport::WriteFile(file, bytes)) throw std::runtime_error("cannot write " + file.string());
  return file.string();
}

namespace {
void Set(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}
}  // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) saved_ = old;
  Set(name_, value);
}

ScopedEnv::~ScopedEnv() { Set(name_, saved_); }

ScopedCurrentDirectory::ScopedCurrentDirectory(const std::filesystem::path& dir)
    : saved_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

ScopedCurrentDirectory::~ScopedCurrentDirectory() {
  std::error_code error;
  std::filesystem::current_path(saved_, error);
}

std::optional<std::uint64_t> BytesReadByProcess() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return std::nullopt;
}

}  // namespace PosixTest
