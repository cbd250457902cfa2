// What this thread reads, as the kernel counts it: /proc/thread-self/io's rchar and syscr take
// every read and pread, served from the page cache or not, and nothing but reads (no open, no
// directory listing).
#pragma once

#include <cstdint>
#include <utility>

namespace Bench {

struct ReadTotals {
  std::uint64_t bytes = 0;
  std::uint64_t calls = 0;
};

class ReadCounter {
 public:
  // Throws std::runtime_error when the kernel does not offer the counters.
  ReadCounter();
  ~ReadCounter();
  ReadCounter(const ReadCounter&) = delete;
  ReadCounter& operator=(const ReadCounter&) = delete;

  // The reads that fn made. The counter's own read of the io file is counted by the kernel once
  // it has returned, so the sample taken before fn shows up in the difference and is taken out.
  template <typename Fn>
  ReadTotals Measure(Fn&& fn) const {
    const Sample before = Take();
    std::forward<Fn>(fn)();
    const Sample after = Take();
    return {after.bytes - before.bytes - before.ownBytes, after.calls - before.calls - 1};
  }

 private:
  struct Sample {
    std::uint64_t bytes = 0;
    std::uint64_t calls = 0;
    std::uint64_t ownBytes = 0;  // what this sample's own read returned
  };
  [[nodiscard]] Sample Take() const;

  int fd_;
};

}  // namespace Bench
