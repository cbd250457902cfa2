/*
 * Lays out directories, files and links under a scratch directory that serves as a home. The
 * writing methods make missing parent directories themselves, and home() hands the finished tree
 * to the search under test.
 */
#include "tests/frontends/FakeHome.h"

#include <filesystem>
#include <fstream>

namespace FrontendsTest {

FakeHome::FakeHome() = default;

// The argument must not begin with a slash: joining an absolute path would replace the scratch
// directory.
std::string FakeHome::at(const std::string& relative) const { return (dir_.path() / relative).string(); }

std::string FakeHome::prefix(const std::string& relative) const {
  std::filesystem::create_directories(dir_.path() / relative / "drive_c/windows/system32");
  return at(relative);
}

void FakeHome::file(const std::string& relative, const std::string& text) const {
  const std::filesystem::path path = dir_.path() / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

void FakeHome::directory(const std::string& relative) const {
  std::filesystem::create_directories(dir_.path() / relative);
}

void FakeHome::link(const std::string& relative, const std::string& target) const {
  const std::filesystem::path path = dir_.path() / relative;
  std::filesystem::create_directories(path.parent_path());
  // The target is neither joined to the home nor checked, so dangling and looping links can be
  // made.
  std::filesystem::create_symlink(target, path);
}

Wine::Frontends::Home FakeHome::home() const {
  Wine::Frontends::Home home;
  home.home = dir_.path().string();
  return home;
}

}  // namespace FrontendsTest
