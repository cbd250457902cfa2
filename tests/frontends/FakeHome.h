// A home directory in a scratch directory, with the files the front-ends would have put there.
#pragma once

#include <string>

#include "tests/posix/PosixFixtures.h"
#include "wine/frontends/Frontends.h"

namespace FrontendsTest {

class FakeHome {
 public:
  FakeHome();

  // The absolute path of relative (a path under the home directory).
  [[nodiscard]] std::string at(const std::string& relative) const;
  // A directory with a drive_c, as Wine leaves a prefix; returns its absolute path.
  std::string prefix(const std::string& relative) const;
  // A file holding text, its directories made as needed.
  void file(const std::string& relative, const std::string& text) const;
  void directory(const std::string& relative) const;
  // A symbolic link at relative to target (taken as it is).
  void link(const std::string& relative, const std::string& target) const;
  // The home as the front-ends' search takes it, with no WINEPREFIX and no XDG variables.
  [[nodiscard]] Wine::Frontends::Home home() const;

 private:
  PosixTest::TempDir dir_;
};

}  // namespace FrontendsTest
