// The system's side of the differential: reads the version of every file of a list, one line per
// file, flushed, so that the driver on the other side of the pipe knows how far it got when the
// system's reader takes the process down.
//
//   drvcheck_version_probe <list file> <first line>
//
// The list holds one path a line. Each answer is
//   <line> TAB <status> TAB <system> TAB <build>
// where <system> is what the system's VERSION.DLL itself gives (its three calls, the version
// text made of the root value as the report makes it) and <build> what this build's
// Module1::FileVersionText gives for the same file. <status> is "ok", or how the system failed:
// "oversize" (its size call asked for more than any version block needs), "overrun" (the data
// call wrote past the buffer it was given), "outside" (the root value it pointed at is not in
// that buffer), "unwritten" (the answer depends on bytes of the buffer that the data call did
// not write); then <build> is "-", as the build's calls would fail the same way. A crash is
//   <line> TAB crash
// and the process ends; the driver starts it again after that line.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/win32/SystemVersionCalls.h"
#include "version/Module1.h"

namespace {

using TestWin32::SystemVersionCalls;

// The buffer the data call fills, as large as the size call asked for and filled with a
// pattern beforehand, with a guard zone after it that a system writing past the end lands in
// instead of this program's heap.
class GuardedBuffer {
 public:
  static constexpr std::size_t Guard = 256 * 1024;

  GuardedBuffer(DWORD size, std::uint8_t pattern) : size_(size), pattern_(pattern) {
    if (size > MostSensibleSize) return;
    memory_ =
        static_cast<std::uint8_t*>(::VirtualAlloc(nullptr, size + Guard, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (memory_ != nullptr) std::memset(memory_, pattern, size + Guard);
  }
  ~GuardedBuffer() {
    if (memory_ != nullptr) ::VirtualFree(memory_, 0, MEM_RELEASE);
  }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  [[nodiscard]] std::uint8_t* data() const { return memory_; }
  [[nodiscard]] bool guardIntact() const {
    return std::all_of(memory_ + size_, memory_ + size_ + Guard, [this](std::uint8_t b) { return b == pattern_; });
  }
  [[nodiscard]] bool holds(const void* value, UINT length) const {
    const auto* at = static_cast<const std::uint8_t*>(value);
    return at >= memory_ && at <= memory_ + size_ && length <= static_cast<std::size_t>(memory_ + size_ - at);
  }

 private:
  // A version block is at most 64 KiB; the system's size call asks for a few times that, or for
  // four times an NE resource's length. More than a 32-bit process can count on in one piece is
  // the size arithmetic gone wrong (the reader draws the line at the same 512 MiB).
  static constexpr DWORD MostSensibleSize = 0x20000000;
  DWORD size_;
  std::uint8_t pattern_;
  std::uint8_t* memory_ = nullptr;
};

// What the system's calls make of a file: "ok" and the version text, or how they failed.
struct SystemAnswer {
  const char* status;
  std::string text;
  std::string value = "-";
};

std::string Hex(const std::uint8_t* bytes, std::size_t count) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += Digits[bytes[i] >> 4];
    text += Digits[bytes[i] & 0xF];
  }
  return text;
}

std::string DescribeValue(const std::uint8_t* buffer, DWORD size, const void* value, UINT length) {
  const auto* at = static_cast<const std::uint8_t*>(value);
  const auto offset = static_cast<std::size_t>(at - buffer);
  const std::size_t record = std::min<std::size_t>(length, sizeof(Module1::VS_FIXEDFILEINFO));
  const std::size_t head = std::min<std::size_t>(size, std::max<std::size_t>(64, offset + record));
  return std::to_string(offset) + "," + std::to_string(length) + "," + Hex(at, record) + "," +
         Hex(buffer, std::min<std::size_t>(head, 512));
}

SystemAnswer AskSystemOnce(const SystemVersionCalls& calls, const std::string& path, DWORD size, DWORD handle,
                           std::uint8_t pattern) {
  GuardedBuffer buffer(size, pattern);
  if (buffer.data() == nullptr) return {"oversize", ""};
  const BOOL filled = calls.data(path.c_str(), handle, size, buffer.data());
  if (!buffer.guardIntact()) return {"overrun", ""};
  if (!filled) return {"ok", ""};
  void* value = nullptr;
  UINT length = 0;
  if (!calls.query(buffer.data(), "\\", &value, &length)) return {"ok", ""};
  if (!buffer.guardIntact()) return {"overrun", ""};
  // What the report copies of it must be in the buffer: the pointer itself and the record's
  // worth of the value (a longer one is cut to the record).
  if (!buffer.holds(value, std::min<UINT>(length, sizeof(Module1::VS_FIXEDFILEINFO)))) return {"outside", ""};
  return {"ok", Module1::RootValueText(value, length), DescribeValue(buffer.data(), size, value, length)};
}

// Asked twice, into buffers filled with different bytes: an answer that changes with them was
// made of bytes that the data call never wrote ("unwritten"), which no caller can rely on.
SystemAnswer AskSystem(const SystemVersionCalls& calls, const std::string& path) {
  DWORD handle = 0;
  const DWORD size = calls.size(path.c_str(), &handle);
  if (size == 0) return {"ok", ""};
  const SystemAnswer zeros = AskSystemOnce(calls, path, size, handle, 0x00);
  if (std::string(zeros.status) != "ok") return zeros;
  const SystemAnswer pattern = AskSystemOnce(calls, path, size, handle, 0xA5);
  if (std::string(pattern.status) != "ok") return pattern;
  if (zeros.text != pattern.text) return {"unwritten", ""};
  return zeros;
}

volatile LONG CurrentLine = -1;

void WriteLine(const std::string& line) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// A fault in the system's reader: say which line it was and end at once, before Wine's debugger
// is asked in.
LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  WriteLine(std::to_string(CurrentLine) + "\tcrash\n");
  ::TerminateProcess(::GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: drvcheck_version_probe <list file> <first line>\n");
    return 2;
  }
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  ::SetUnhandledExceptionFilter(OnCrash);
  const SystemVersionCalls calls = TestWin32::LoadSystemVersionCalls();
  if (!calls.loaded()) {
    std::fprintf(stderr, "drvcheck_version_probe: VERSION.DLL could not be loaded\n");
    return 2;
  }
  // Read whole before the first file: the system's reader has been seen to close handles it
  // does not own, and the list's would be one of them.
  std::vector<std::string> paths;
  {
    std::ifstream list(argv[1]);
    if (!list) {
      std::fprintf(stderr, "drvcheck_version_probe: cannot read %s\n", argv[1]);
      return 2;
    }
    for (std::string path; std::getline(list, path);) {
      if (!path.empty() && path.back() == '\r') path.pop_back();
      paths.push_back(path);
    }
  }
  const std::size_t first = std::strtoul(argv[2], nullptr, 10);
  WriteLine("ready\n");
  for (std::size_t line = first; line < paths.size(); ++line) {
    CurrentLine = static_cast<LONG>(line);
    const SystemAnswer system = AskSystem(calls, paths[line]);
    // The build's own calls use a buffer of just the size asked for: where the system wrote or
    // read outside it, they would do the same to this program's heap.
    const std::string build = std::string(system.status) == "ok" ? Module1::FileVersionText(paths[line]) : "-";
    WriteLine(std::to_string(line) + "\t" + system.status + "\t" + system.text + "\t" + build + "\t" + system.value +
              "\n");
  }
  WriteLine("done\n");
  return 0;
}
