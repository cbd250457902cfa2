#include "tests/posix/SystemCallLog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdarg>
#include <utility>

// The linker resolves __real_x to the system's x, and the program's own calls of x to __wrap_x.
extern "C" {
int __real_open(const char* path, int flags, ...);
DIR* __real_opendir(const char* path);
ssize_t __real_pread(int fd, void* buffer, size_t count, off_t offset);
int __wrap_open(const char* path, int flags, ...);
DIR* __wrap_opendir(const char* path);
ssize_t __wrap_pread(int fd, void* buffer, size_t count, off_t offset);
}

namespace PosixTest::SystemCallLog {
namespace {

// One thread: the tests make their calls one at a time.
struct Log {
  Counts counts;
  std::vector<std::string> opened;
  std::function<void(const char*)> beforeOpen;
};

Log& TheLog() {
  static Log log;
  return log;
}

}  // namespace

void Reset() { TheLog() = Log{}; }
Counts Taken() { return TheLog().counts; }
std::vector<std::string> OpenedPaths() { return TheLog().opened; }
void BeforeOpen(std::function<void(const char* path)> hook) { TheLog().beforeOpen = std::move(hook); }

}  // namespace PosixTest::SystemCallLog

extern "C" {

int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, unsigned int));
    va_end(arguments);
  }
  auto& log = PosixTest::SystemCallLog::TheLog();
  ++log.counts.opens;
  log.opened.emplace_back(path);
  // Whatever the hook itself opens goes straight through.
  static bool inHook = false;
  if (log.beforeOpen && !inHook) {
    inHook = true;
    log.beforeOpen(path);
    inHook = false;
  }
  return __real_open(path, flags, mode);
}

DIR* __wrap_opendir(const char* path) {
  ++PosixTest::SystemCallLog::TheLog().counts.scans;
  return __real_opendir(path);
}

ssize_t __wrap_pread(int fd, void* buffer, size_t count, off_t offset) {
  ++PosixTest::SystemCallLog::TheLog().counts.reads;
  return __real_pread(fd, buffer, count, offset);
}

}  // extern "C"
