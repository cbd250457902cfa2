// The heap allocations a piece of code makes. This program replaces the global operator new
// and delete (every form: sized, aligned, nothrow, arrays) and interposes malloc, calloc,
// realloc and free, which the C library itself calls through its own symbol table, so that
// opendir's buffer and the C++ runtime's own mallocs are seen too. Both hand the memory to
// glibc's allocator; operator new does not go through the counted malloc, so the two counts do
// not overlap. In a sanitizer build the sanitizer owns the allocator and nothing is counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <utility>

namespace Bench {

struct AllocationCounts {
  std::uint64_t news = 0;     // operator new and new[]
  std::uint64_t mallocs = 0;  // malloc, calloc, realloc called by anything but operator new
  std::uint64_t newBytes = 0;
  std::uint64_t mallocBytes = 0;
};

// False where the allocator is not ours to count (a sanitizer build).
bool AllocationsCounted();

class AllocationCounter {
 public:
  template <typename Fn>
  static AllocationCounts Count(Fn&& fn) {
    Start(false);
    std::forward<Fn>(fn)();
    return Stop();
  }

  // Runs fn and prints its allocations grouped by where they were made: the first frames of
  // each backtrace outside the allocator and the standard library, with their sizes.
  template <typename Fn>
  static void PrintSites(std::ostream& out, Fn&& fn) {
    Start(true);
    std::forward<Fn>(fn)();
    Stop();
    PrintRecordedSites(out);
  }

 private:
  static void Start(bool sites);
  static AllocationCounts Stop();
  static void PrintRecordedSites(std::ostream& out);
};

}  // namespace Bench
