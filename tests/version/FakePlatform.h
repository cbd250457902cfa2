// A stand-in for the platform calls, so that the report's own logic can be tested on any system
// with system directories and version records chosen by the test.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace Fake {

// What GetSystemDirectoryA answers, call by call: the directory, or 0 when fail is set. The
// last answer repeats.
struct SystemDirAnswer {
  std::string dir;
  bool fail = false;
};

// A file's version resource: the root value's bytes, as VerQueryValueA hands them out.
struct VersionFile {
  std::vector<std::uint8_t> rootValue;
  bool failData = false;    // GetFileVersionInfoA returns 0
  bool failQuery = false;   // VerQueryValueA returns 0
  bool throwOnSize = false; // the size call raises an error, as a library that will not load does
};

struct State {
  std::vector<SystemDirAnswer> systemDirAnswers;
  std::vector<Platform::UINT> systemDirSizesAsked;
  std::map<std::string, VersionFile> files;  // by the ANSI path the calls are given
  std::vector<std::string> sizeCalls;
};

// Resets the fake to an empty system and returns it for the test to fill in.
State& Reset();

// A 52-byte root value with the given file version and a few other fields set, so that a
// reader that takes the wrong words shows it.
std::vector<std::uint8_t> FixedFileInfo(std::uint16_t a, std::uint16_t b, std::uint16_t c,
                                        std::uint16_t d);

}  // namespace Fake
