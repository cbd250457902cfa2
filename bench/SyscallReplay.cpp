/*
 * Records the file, directory and environment calls a program makes, times them, and plays a
 * recording back to compare results. The linker routes each listed call to its `__wrap_` function,
 * which makes the `__real_` call through Timed and, while a recording is active, appends a Call
 * holding arguments and result. Start and Stop choose the active recording, and CallTimer switches
 * the clock independently of it. A finished recording goes to SyscallReplay, whose constructor
 * sizes its tables from the recorded values and whose Run repeats the calls in order, translating
 * recorded descriptors and stream numbers into its own.
 */
#include "bench/SyscallReplay.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <ctime>
#include <sstream>

// The real calls, and the wrappers that --wrap puts in their place in every object of this
// program (the project's static libraries included).
#define DRVCHECK_WRAPPED(result, name, ...) \
  result __real_##name(__VA_ARGS__);        \
  result __wrap_##name(__VA_ARGS__);
extern "C" {
// C linkage keeps these names unmangled, as the linker looks for exactly `__wrap_stat` and
// `__real_stat`.
DRVCHECK_WRAPPED(int, stat, const char* path, struct stat* info)
DRVCHECK_WRAPPED(int, lstat, const char* path, struct stat* info)
DRVCHECK_WRAPPED(int, fstat, int fd, struct stat* info)
DRVCHECK_WRAPPED(int, fstatat, int dirfd, const char* path, struct stat* info, int flags)
DRVCHECK_WRAPPED(int, open, const char* path, int flags, ...)
DRVCHECK_WRAPPED(int, openat, int dirfd, const char* path, int flags, ...)
DRVCHECK_WRAPPED(ssize_t, pread, int fd, void* buffer, size_t count, off_t offset)
DRVCHECK_WRAPPED(ssize_t, read, int fd, void* buffer, size_t count)
DRVCHECK_WRAPPED(int, close, int fd)
DRVCHECK_WRAPPED(DIR*, opendir, const char* path)
DRVCHECK_WRAPPED(struct dirent*, readdir, DIR* stream)
DRVCHECK_WRAPPED(int, closedir, DIR* stream)
DRVCHECK_WRAPPED(int, access, const char* path, int mode)
DRVCHECK_WRAPPED(ssize_t, readlink, const char* path, char* buffer, size_t size)
DRVCHECK_WRAPPED(char*, getenv, const char* name)
}
#undef DRVCHECK_WRAPPED

namespace Bench {
namespace {

// Not owned; null means that nothing is being recorded. These globals have no lock, so recording
// and timing presume that one thread makes the calls.
SyscallRecording* active = nullptr;
bool timing = false;
// Nanoseconds spent inside the real calls since the last CallTimer::Enable.
std::uint64_t inCalls = 0;

// Out of line, so that a wrapper is hardly larger than without the timer.
[[gnu::noinline]] std::uint64_t Now() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // Widened before multiplying, so the product is computed in 64 bits: 2 s and 5 ns give
  // 2'000'000'005.
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

// The call made, its time added while the timer is on; made at one place either way.
template <typename Call>
auto Timed(Call&& call) {
  const std::uint64_t from = timing ? Now() : 0;
  auto result = call();
  if (timing) inCalls += Now() - from;
  return result;
}
std::vector<DIR*> streams;  // the directory streams opened while recording, by their number

// Gives -1 for a stream opened before recording began; replay then has no stream to use for that
// call.
int StreamNumber(DIR* stream) {
  const auto found = std::find(streams.begin(), streams.end(), stream);
  return found == streams.end() ? -1 : static_cast<int>(found - streams.begin());
}

// Callers of the wrappers may inspect errno after a failed call, and Add may allocate and change
// it, so it is put back afterwards. This runs after Timed has returned, which keeps the
// bookkeeping out of the measured time.
void Record(Call call) {
  const int saved = errno;
  active->Add(std::move(call));
  errno = saved;
}

// Building a std::string from null is undefined, so a null path is stored as an empty one.
std::string PathOf(const char* path) { return path == nullptr ? std::string() : std::string(path); }

// open's third argument is there only when the flags ask for a mode.
unsigned ModeOf(int flags, va_list arguments) {
  // O_TMPFILE contains the O_DIRECTORY bit, so it needs the full comparison: a plain `&` test
  // would also match an open with O_DIRECTORY alone and read an argument that was not passed.
  const bool hasMode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  return hasMode ? va_arg(arguments, unsigned) : 0;
}

}  // namespace

// Returns string literals, so nothing is to be freed. With no default label, compilers can warn
// when a new CallKind lacks a case.
const char* NameOf(CallKind kind) {
  switch (kind) {
    case CallKind::Stat: return "stat";
    case CallKind::Lstat: return "lstat";
    case CallKind::Fstat: return "fstat";
    case CallKind::Fstatat: return "fstatat";
    case CallKind::Open: return "open";
    case CallKind::Openat: return "openat";
    case CallKind::Pread: return "pread";
    case CallKind::Read: return "read";
    case CallKind::Close: return "close";
    case CallKind::Opendir: return "opendir";
    case CallKind::Readdir: return "readdir";
    case CallKind::Closedir: return "closedir";
    case CallKind::Access: return "access";
    case CallKind::Readlink: return "readlink";
    case CallKind::Getenv: return "getenv";
  }
  return "?";
}

// Clears the total when switching off as well as on, so read Nanoseconds before calling
// Enable(false).
void CallTimer::Enable(bool on) {
  timing = on;
  inCalls = 0;
}
std::uint64_t CallTimer::Nanoseconds() { return inCalls; }

// Keeps only a pointer, so the recording must outlive the matching Stop. Stream numbers begin
// again at 0, while calls already held in the recording are not cleared here.
void SyscallRecording::Start(SyscallRecording& recording) {
  streams.clear();
  active = &recording;
}

void SyscallRecording::Stop() { active = nullptr; }

// The enum value is the index, so each kind must lie below CallKinds.
std::vector<std::size_t> SyscallRecording::CountsByKind() const {
  std::vector<std::size_t> counts(CallKinds, 0);
  for (const Call& call : calls_) ++counts[static_cast<std::size_t>(call.kind)];
  return counts;
}

// getenv only searches the process's memory, and readdir mostly hands out entries from a buffer
// that one system call filled, so neither is counted. With 10 calls, 2 of them getenv and 3
// readdir, the result is 5.
std::size_t SyscallRecording::SystemCalls() const {
  return calls_.size() - CountsByKind()[static_cast<std::size_t>(CallKind::Getenv)] - Readdirs();
}

std::size_t SyscallRecording::Readdirs() const { return CountsByKind()[static_cast<std::size_t>(CallKind::Readdir)]; }

std::size_t SyscallRecording::Reads() const {
  const auto counts = CountsByKind();
  return counts[static_cast<std::size_t>(CallKind::Pread)] + counts[static_cast<std::size_t>(CallKind::Read)];
}

std::uint64_t SyscallRecording::BytesRead() const {
  std::uint64_t bytes = 0;
  for (const Call& call : calls_) {
    // A failed read has result -1, which would wrap to a huge unsigned number if it were added;
    // end of file gives 0 and adds nothing.
    if ((call.kind == CallKind::Pread || call.kind == CallKind::Read) && call.result > 0) {
      bytes += static_cast<std::uint64_t>(call.result);
    }
  }
  return bytes;
}

// Lists the kinds in enum order and leaves out those with no calls, in the form `open 2, close 2`.
// An empty recording gives an empty string.
std::string SyscallRecording::Summary() const {
  std::ostringstream text;
  const auto counts = CountsByKind();
  const char* separator = "";
  for (std::size_t kind = 0; kind < CallKinds; ++kind) {
    if (counts[kind] == 0) continue;
    text << separator << NameOf(static_cast<CallKind>(kind)) << ' ' << counts[kind];
    separator = ", ";
  }
  return text.str();
}

// Sizes everything up front so that Run can index without growing a table. If the highest
// descriptor opened was 5, fds_ gets 6 slots; stream numbers 0 to 2 give 3 slots, and no opendir
// gives none. The buffer fits the largest count asked for by any recorded call, and has at least
// one element.
SyscallReplay::SyscallReplay(SyscallRecording recording) : recording_(std::move(recording)) {
  int mostFd = 0;
  int mostStream = -1;
  std::size_t mostCount = 1;
  for (const Call& call : recording_.calls()) {
    if ((call.kind == CallKind::Open || call.kind == CallKind::Openat) && call.result > mostFd) {
      mostFd = static_cast<int>(call.result);
    }
    if (call.kind == CallKind::Opendir) mostStream = std::max(mostStream, static_cast<int>(call.result));
    mostCount = std::max(mostCount, call.count);
  }
  fds_.resize(static_cast<std::size_t>(mostFd) + 1);
  streams_.assign(static_cast<std::size_t>(mostStream + 1), nullptr);
  buffer_.resize(mostCount);
}

// A descriptor the check did not open itself (AT_FDCWD among them) is played as it was.
int SyscallReplay::Fd(int recorded) const {
  // If the recorded open returned 5 and the replayed one 7, slot 5 holds 7, and a recorded read on
  // 5 is made on 7.
  if (recorded < 0 || static_cast<std::size_t>(recorded) >= fds_.size() ||
      fds_[static_cast<std::size_t>(recorded)] < 0) {
    return recorded;
  }
  return fds_[static_cast<std::size_t>(recorded)];
}

// Makes the calls for real with their recorded flags, so an open with O_CREAT or O_TRUNC acts on
// the disk again. They pass through the wrappers too: CallTimer measures them, and a recording
// still active would collect them. Only results are compared, not errno or the data read. The
// return value equals the number of recorded calls.
std::size_t SyscallReplay::Run() {
  static struct stat info;
  // -1 marks a descriptor as not yet opened in this pass, so none left from an earlier Run is
  // used.
  std::fill(fds_.begin(), fds_.end(), -1);
  differences_ = 0;
  std::size_t made = 0;
  for (const Call& call : recording_.calls()) {
    std::int64_t result = 0;
    bool sameWhenBothSucceed = false;  // results that are descriptors or streams, not counts
    char* const buffer = reinterpret_cast<char*>(buffer_.data());
    switch (call.kind) {
      case CallKind::Stat: result = ::stat(call.path.c_str(), &info); break;
      case CallKind::Lstat: result = ::lstat(call.path.c_str(), &info); break;
      case CallKind::Fstat: result = ::fstat(Fd(call.fd), &info); break;
      case CallKind::Fstatat: result = ::fstatat(Fd(call.fd), call.path.c_str(), &info, call.flags); break;
      case CallKind::Open:
      case CallKind::Openat: {
        const int fd = call.kind == CallKind::Open ? ::open(call.path.c_str(), call.flags, call.mode)
                                                   : ::openat(Fd(call.fd), call.path.c_str(), call.flags, call.mode);
        // The recorded number is the index and the new descriptor the value, which is what Fd
        // looks up for later calls.
        if (fd >= 0 && call.result >= 0) fds_[static_cast<std::size_t>(call.result)] = fd;
        result = fd;
        sameWhenBothSucceed = true;
        break;
      }
      case CallKind::Pread: result = ::pread(Fd(call.fd), buffer, call.count, call.offset); break;
      case CallKind::Read: result = ::read(Fd(call.fd), buffer, call.count); break;
      case CallKind::Close: result = ::close(Fd(call.fd)); break;
      case CallKind::Opendir: {
        DIR* const stream = ::opendir(call.path.c_str());
        // A failed opendir stores null, so later calls on that stream number end in the -2 branch
        // below instead of using a bad pointer.
        if (call.result >= 0) streams_[static_cast<std::size_t>(call.result)] = stream;
        result = stream == nullptr ? -1 : call.result;
        sameWhenBothSucceed = true;
        break;
      }
      case CallKind::Readdir:
      case CallKind::Closedir: {
        DIR* const stream = call.fd >= 0 ? static_cast<DIR*>(streams_[static_cast<std::size_t>(call.fd)]) : nullptr;
        if (stream == nullptr) {
          result = -2;  // never recorded: counts as a difference
        } else if (call.kind == CallKind::Readdir) {
          // Matches what the wrapper records: 1 for an entry, 0 for none, with the entry's name
          // not compared.
          result = ::readdir(stream) == nullptr ? 0 : 1;
        } else {
          result = ::closedir(stream);
          streams_[static_cast<std::size_t>(call.fd)] = nullptr;
        }
        break;
      }
      case CallKind::Access: result = ::access(call.path.c_str(), call.flags); break;
      case CallKind::Readlink: result = ::readlink(call.path.c_str(), buffer, call.count); break;
      case CallKind::Getenv: result = ::getenv(call.path.c_str()) == nullptr ? 0 : 1; break;
    }
    ++made;
    // Descriptor numbers may differ between runs, so a recorded 5 against a replayed 7 is no
    // difference, while 5 against -1 is. A read must match exactly: 100 bytes against 80 counts.
    const bool differs = sameWhenBothSucceed ? (result < 0) != (call.result < 0) : result != call.result;
    if (differs) ++differences_;
  }
  return made;
}

}  // namespace Bench

using Bench::Call;
using Bench::CallKind;

extern "C" {

// The values in each recorded Call are positional: kind, path, descriptor, flags, mode, offset,
// count, result. Slots a call has no use for get 0, or -1 for the descriptor.
int __wrap_stat(const char* path, struct stat* info) {
  const int result = Bench::Timed([&] { return __real_stat(path, info); });
  if (Bench::active != nullptr) Bench::Record({CallKind::Stat, Bench::PathOf(path), -1, 0, 0, 0, 0, result});
  return result;
}

int __wrap_lstat(const char* path, struct stat* info) {
  const int result = Bench::Timed([&] { return __real_lstat(path, info); });
  if (Bench::active != nullptr) Bench::Record({CallKind::Lstat, Bench::PathOf(path), -1, 0, 0, 0, 0, result});
  return result;
}

int __wrap_fstat(int fd, struct stat* info) {
  const int result = Bench::Timed([&] { return __real_fstat(fd, info); });
  if (Bench::active != nullptr) Bench::Record({CallKind::Fstat, {}, fd, 0, 0, 0, 0, result});
  return result;
}

int __wrap_fstatat(int dirfd, const char* path, struct stat* info, int flags) {
  const int result = Bench::Timed([&] { return __real_fstatat(dirfd, path, info, flags); });
  if (Bench::active != nullptr) Bench::Record({CallKind::Fstatat, Bench::PathOf(path), dirfd, flags, 0, 0, 0, result});
  return result;
}

int __wrap_open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const unsigned mode = Bench::ModeOf(flags, arguments);
  va_end(arguments);
  // Passing mode on is harmless when the flags ask for none, since open then ignores it.
  const int fd = Bench::Timed([&] { return __real_open(path, flags, mode); });
  if (Bench::active != nullptr) Bench::Record({CallKind::Open, Bench::PathOf(path), -1, flags, mode, 0, 0, fd});
  return fd;
}

int __wrap_openat(int dirfd, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const unsigned mode = Bench::ModeOf(flags, arguments);
  va_end(arguments);
  const int fd = Bench::Timed([&] { return __real_openat(dirfd, path, flags, mode); });
  if (Bench::active != nullptr) Bench::Record({CallKind::Openat, Bench::PathOf(path), dirfd, flags, mode, 0, 0, fd});
  return fd;
}

ssize_t __wrap_pread(int fd, void* buffer, size_t count, off_t offset) {
  const ssize_t result = Bench::Timed([&] { return __real_pread(fd, buffer, count, offset); });
  if (Bench::active != nullptr) Bench::Record({CallKind::Pread, {}, fd, 0, 0, offset, count, result});
  return result;
}

ssize_t __wrap_read(int fd, void* buffer, size_t count) {
  const ssize_t result = Bench::Timed([&] { return __real_read(fd, buffer, count); });
  if (Bench::active != nullptr) Bench::Record({CallKind::Read, {}, fd, 0, 0, 0, count, result});
  return result;
}

int __wrap_close(int fd) {
  const int result = Bench::Timed([&] { return __real_close(fd); });
  if (Bench::active != nullptr) Bench::Record({CallKind::Close, {}, fd, 0, 0, 0, 0, result});
  return result;
}

DIR* __wrap_opendir(const char* path) {
  DIR* const stream = Bench::Timed([&] { return __real_opendir(path); });
  if (Bench::active != nullptr) {
    std::int64_t number = -1;
    if (stream != nullptr) {
      // The size before the push is the new number: the first stream gets 0, the next 1. A failed
      // opendir records -1 and uses up no number.
      number = static_cast<std::int64_t>(Bench::streams.size());
      Bench::streams.push_back(stream);
    }
    Bench::Record({CallKind::Opendir, Bench::PathOf(path), -1, 0, 0, 0, 0, number});
  }
  return stream;
}

struct dirent* __wrap_readdir(DIR* stream) {
  struct dirent* const entry = Bench::Timed([&] { return __real_readdir(stream); });
  if (Bench::active != nullptr) {
    // The descriptor slot carries the stream's number here, since a DIR pointer would mean nothing
    // in a replay.
    Bench::Record({CallKind::Readdir, {}, Bench::StreamNumber(stream), 0, 0, 0, 0, entry == nullptr ? 0 : 1});
  }
  return entry;
}

int __wrap_closedir(DIR* stream) {
  // Looked up before the real call, because the pointer must not be used once closedir has freed
  // the stream.
  const int number = Bench::active != nullptr ? Bench::StreamNumber(stream) : -1;
  const int result = Bench::Timed([&] { return __real_closedir(stream); });
  if (Bench::active != nullptr) Bench::Record({CallKind::Closedir, {}, number, 0, 0, 0, 0, result});
  return result;
}

int __wrap_access(const char* path, int mode) {
  const int result = Bench::Timed([&] { return __real_access(path, mode); });
  // The access mode travels in the flags slot, where Run reads it back.
  if (Bench::active != nullptr) Bench::Record({CallKind::Access, Bench::PathOf(path), -1, mode, 0, 0, 0, result});
  return result;
}

ssize_t __wrap_readlink(const char* path, char* buffer, size_t size) {
  const ssize_t result = Bench::Timed([&] { return __real_readlink(path, buffer, size); });
  // The size goes into the count slot, so the replay buffer is made large enough for it as well.
  if (Bench::active != nullptr) Bench::Record({CallKind::Readlink, Bench::PathOf(path), -1, 0, 0, 0, size, result});
  return result;
}

// Only whether the variable was set is recorded, not its value, so a changed value does not show
// up as a difference in replay.
char* __wrap_getenv(const char* name) {
  char* const value = Bench::Timed([&] { return __real_getenv(name); });
  if (Bench::active != nullptr)
    Bench::Record({CallKind::Getenv, Bench::PathOf(name), -1, 0, 0, 0, 0, value != nullptr});
  return value;
}

}  // extern "C"
