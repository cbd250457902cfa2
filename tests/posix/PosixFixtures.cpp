#include "tests/posix/PosixFixtures.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace posixtest {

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
  if (!testsupport::WriteFile(file, bytes)) throw std::runtime_error("cannot write " + file.string());
  return file.string();
}

namespace {
constexpr const char* LocaleVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

void Set(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}
}  // namespace

ScopedLocale::ScopedLocale(std::optional<std::string> lcAll, std::optional<std::string> lcMessages,
                           std::optional<std::string> lang) {
  const std::optional<std::string> values[] = {std::move(lcAll), std::move(lcMessages), std::move(lang)};
  for (std::size_t i = 0; i < 3; ++i) {
    const char* old = std::getenv(LocaleVariables[i]);
    saved_.emplace_back(LocaleVariables[i], old ? std::optional<std::string>(old) : std::nullopt);
    Set(LocaleVariables[i], values[i]);
  }
}

ScopedLocale::~ScopedLocale() {
  for (const auto& [name, value] : saved_) Set(name, value);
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

}  // namespace posixtest
