// A stand-in for the platform calls, so that the report's own logic can be tested on any system
// with system directories and version records chosen by the test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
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

// A file's version resource: the root value's bytes, as VerQueryValueA hands them out. The data
// call writes a block of BlockHeaderSize bytes (wLength, wValueLength, a marker) and the root
// value after them, as much of it as the buffer holds.
struct VersionFile {
  std::vector<std::uint8_t> rootValue;
  bool failData = false;     // GetFileVersionInfoA returns 0
  bool failQuery = false;    // VerQueryValueA returns 0
  bool throwOnSize = false;  // the size call raises an error, as a library that will not load does

  // Answers that do not hold together, as a system call may give them on a hostile file.
  std::optional<Platform::DWORD> sizeAnswer{};  // the size call's answer instead of the block's size
  std::optional<std::uint16_t> blockLength{};   // the wLength the data call writes instead of the block's
  std::optional<std::ptrdiff_t> queryOffset{};  // where VerQueryValueA points, from the buffer's start
  std::optional<Platform::UINT> queryLength{};  // the length it gives instead of the root value's
  std::optional<const void*> queryAddress{};    // or an address of its own choosing
};

inline constexpr std::size_t BlockHeaderSize = 8;

struct State {
  std::vector<SystemDirAnswer> systemDirAnswers;
  std::vector<Platform::UINT> systemDirSizesAsked;
  std::map<std::string, VersionFile> files;  // by the ANSI path the calls are given
  std::vector<std::string> sizeCalls;
  std::vector<std::uint16_t> queriedBlockLengths;  // the wLength of each block VerQueryValueA was handed
};

// Resets the fake to an empty system and returns it for the test to fill in.
State& Reset();

// A record of version 9.9.9.9 in the fake's own memory, outside every buffer, for VerQueryValueA
// to point at: only a reader that copies from outside its buffer can show that version.
extern const std::vector<std::uint8_t> RecordElsewhere;

// A 52-byte root value with the given file version and a few other fields set, so that a
// reader that takes the wrong words shows it.
std::vector<std::uint8_t> FixedFileInfo(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d);

}  // namespace Fake
