// What the code under test asks of the system: the program that uses this is linked with
// -Wl,--wrap=open,--wrap=opendir,--wrap=pread, so that every call of these from its own objects
// (the stand-ins among them) comes through here first. Nothing of the stand-ins is changed for it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace PosixTest::SystemCallLog {

struct Counts {
  int opens = 0;  // open(2) of a path
  int scans = 0;  // opendir(3), each the start of a directory's reading
  int reads = 0;  // pread(2)
};

// Forgets what was counted so far, and any hook.
void Reset();
[[nodiscard]] Counts Taken();
// The paths that open(2) was asked for since Reset, in order.
[[nodiscard]] std::vector<std::string> OpenedPaths();

// Runs hook(path) just before each open(2) from now on, until Reset: the moment between looking
// at an entry and opening it.
void BeforeOpen(std::function<void(const char* path)> hook);

}  // namespace PosixTest::SystemCallLog
