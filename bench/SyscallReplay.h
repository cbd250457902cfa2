// The system calls one check makes, recorded as it runs, and played again with the same
// arguments in the same order and nothing else done: the least that check can cost.
//
// The calls are caught by link-time wrapping (bench/CMakeLists.txt passes --wrap for each name
// below), so every call that the project's libraries and this program make by these names goes
// through the recorder; calls made inside the C and C++ runtimes themselves (opendir's own open,
// std::filesystem) are not seen, which is why the recorder takes opendir and readdir as calls of
// their own. A replay plays a readdir exactly where the check made one, so it makes the same
// getdents calls.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Bench {

enum class CallKind : std::uint8_t {
  Stat,
  Lstat,
  Fstat,
  Fstatat,
  Open,
  Openat,
  Pread,
  Read,
  Close,
  Opendir,
  Readdir,
  Closedir,
  Access,
  Readlink,
  Getenv,  // no system call, but the check's own look at the environment
};
constexpr std::size_t CallKinds = static_cast<std::size_t>(CallKind::Getenv) + 1;
const char* NameOf(CallKind kind);

struct Call {
  CallKind kind = CallKind::Stat;
  std::string path;         // the name, or the variable for getenv
  int fd = -1;              // the descriptor, directory stream or dirfd the call works on, as recorded
  int flags = 0;            // open's and fstatat's flags, access's mode
  unsigned mode = 0;        // open's mode
  std::int64_t offset = 0;  // pread
  std::size_t count = 0;    // pread, read, readlink
  std::int64_t result = 0;  // the descriptor, the bytes, 0, or -1; readdir: 1 for an entry, 0 at the end
};

class SyscallRecording {
 public:
  // The calls fn made. Not reentrant: one recording at a time, on one thread.
  template <typename Fn>
  static SyscallRecording Of(Fn&& fn) {
    SyscallRecording recording;
    Start(recording);
    std::forward<Fn>(fn)();
    Stop();
    return recording;
  }

  [[nodiscard]] const std::vector<Call>& calls() const { return calls_; }
  // Calls of each kind, in CallKind order.
  [[nodiscard]] std::vector<std::size_t> CountsByKind() const;
  // All but getenv, which makes none, and readdir, which makes one getdents for many entries;
  // opendir counts as one, though the C library's own open and fstat are two.
  [[nodiscard]] std::size_t SystemCalls() const;
  [[nodiscard]] std::size_t Readdirs() const;
  [[nodiscard]] std::size_t Reads() const;  // read and pread, as /proc/self/io counts them
  [[nodiscard]] std::uint64_t BytesRead() const;
  // "stat 144, open 96, ..." for the kinds that occur.
  [[nodiscard]] std::string Summary() const;

  void Add(Call call) { calls_.push_back(std::move(call)); }

 private:
  static void Start(SyscallRecording& recording);
  static void Stop();

  std::vector<Call> calls_;
};

// The time spent inside the wrapped calls (the C library's and the kernel's), summed while on:
// how much of a check, and of its replay, is outside them. Off unless asked for, since reading
// the clock twice a call costs both alike and so lowers their ratio.
class CallTimer {
 public:
  static void Enable(bool on);
  // Nanoseconds inside the calls since the timer was enabled.
  [[nodiscard]] static std::uint64_t Nanoseconds();
};

// Plays a recording again: every call with its recorded arguments, into one static buffer,
// with the descriptors and directory streams it gets in place of the recorded ones.
class SyscallReplay {
 public:
  explicit SyscallReplay(SyscallRecording recording);

  // Makes the calls once; returns how many it made.
  std::size_t Run();
  // Calls of the last run whose outcome differed from the recording's: success against failure,
  // another byte count, an entry against the end of the directory.
  [[nodiscard]] std::size_t Differences() const { return differences_; }
  [[nodiscard]] const SyscallRecording& recording() const { return recording_; }

 private:
  int Fd(int recorded) const;

  SyscallRecording recording_;
  std::vector<int> fds_;        // recorded descriptor -> this run's
  std::vector<void*> streams_;  // recorded directory stream -> this run's DIR*
  std::vector<unsigned char> buffer_;
  std::size_t differences_ = 0;
};

}  // namespace Bench
