// The Windows side of the swap race (tests/win32/swap-race runs both sides): a component's file
// that a Linux process keeps renaming other files over, between the pre-check and the system's
// read, where the held file's share mode binds no one. The other files are files on which the
// system's own VERSION.DLL faults: seeded random changes of a few fields of the intact images
// (about one in a hundred makes Wine 8's reader fault), chosen here by handing each to it inside
// the fault guard.
//
//   drvcheck_swap_race <directory> <seconds>
//
// It writes good.dll and crash-N.dll into the directory, puts good.dll's bytes under
// COMPONENT.DLL, makes the file "ready" and waits for "running" from the renaming side; then it
// checks COMPONENT.DLL for the given seconds, makes "stop", and prints how many checks gave the
// good file's version, none, or another (which must be none). Before the race it must read the
// good file's version. A crash ends the program, and the
// script counts it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/win32/FaultGuard.h"
#include "tests/image/HostileImages.h"
#include "tests/support/ImageBuilder.h"
#include "tests/win32/SystemVersionCalls.h"
#include "version/Module1.h"

namespace {

constexpr std::size_t MostCrashers = 16;
constexpr std::size_t MostCandidates = 6000;
const char* const GoodVersion = "24045121";

bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool Touch(const std::string& path) { return TestSupport::WriteFile(path, TestSupport::Bytes{'1'}); }

// Whether the system's own calls fault on the file: they are run inside the guard, their answer
// thrown away.
bool SystemFaultsOn(const TestWin32::SystemVersionCalls& calls, const std::string& path) {
  auto read = [&] {
    DWORD handle = 0;
    const DWORD size = calls.size(path.c_str(), &handle);
    if (size == 0 || size > 0x100000) return;
    std::vector<char> buffer(size + 0x10000);
    if (!calls.data(path.c_str(), handle, size, buffer.data())) return;
    void* value = nullptr;
    UINT length = 0;
    calls.query(buffer.data(), "\\", &value, &length);
  };
  return !Platform::RunGuarded(read);
}

// The index-th candidate: one of the intact images with one to three fields past the DOS
// header set to a boundary value or a random one, from a fixed seed.
TestSupport::Bytes Candidate(std::size_t index) {
  static const TestSupport::Bytes bases[] = {
      ImageTest::IntactImage(TestSupport::ImageFormat::Pe32).bytes,
      ImageTest::IntactImage(TestSupport::ImageFormat::Ne).bytes,
      TestSupport::BuildImageWithVersion(TestSupport::ImageFormat::Pe32, {1, 2, 3, 4}),
  };
  static std::mt19937 random(1);
  static constexpr std::uint32_t values[] = {0,      0xFF,   0x7F,       0x80,       0xFFFF,
                                             0x7FFF, 0x8000, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000};
  TestSupport::Bytes bytes = bases[index % std::size(bases)];
  const int changes = 1 + static_cast<int>(random() % 3);
  for (int change = 0; change < changes; ++change) {
    const std::size_t at = 0x80 + random() % (bytes.size() - 0x84);
    const std::uint32_t pick = random() % (std::size(values) + 1);
    const std::uint32_t value = pick < std::size(values) ? values[pick] : static_cast<std::uint32_t>(random());
    switch (random() % 3) {
      case 0: TestSupport::PutU8(bytes, at, static_cast<std::uint8_t>(value)); break;
      case 1: TestSupport::PutU16(bytes, at, static_cast<std::uint16_t>(value)); break;
      default: TestSupport::PutU32(bytes, at, value); break;
    }
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: drvcheck_swap_race <directory> <seconds>\n");
    return 2;
  }
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  const std::string dir = std::string(argv[1]) + "\\";
  const DWORD milliseconds = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10) * 1000);

  const TestWin32::SystemVersionCalls calls = TestWin32::LoadSystemVersionCalls();
  if (!calls.loaded()) {
    std::fprintf(stderr, "swap race: no VERSION.DLL\n");
    return 2;
  }
  const TestSupport::Bytes good = TestSupport::BuildImageWithVersion(TestSupport::ImageFormat::Pe32, {2, 40, 4512, 1});
  if (!TestSupport::WriteFile(dir + "good.dll", good) || !TestSupport::WriteFile(dir + "COMPONENT.DLL", good)) {
    std::fprintf(stderr, "swap race: cannot write into %s\n", dir.c_str());
    return 2;
  }
  std::size_t crashers = 0;
  std::size_t tried = 0;
  for (TestSupport::Bytes bytes; crashers < MostCrashers && tried < MostCandidates; ++tried) {
    bytes = Candidate(tried);
    const std::string path = dir + "crash-" + std::to_string(crashers) + ".dll";
    if (!TestSupport::WriteFile(path, bytes)) continue;
    if (SystemFaultsOn(calls, path)) {
      ++crashers;
    } else {
      ::DeleteFileA(path.c_str());
    }
  }
  std::printf("swap race: %zu of %zu changed images make the system fault\n", crashers, tried);
  std::fflush(stdout);
  if (crashers == 0) return 2;
  // Before the race, the file holds still and is read: the checks under way can read it.
  if (Module1::FileVersionText(dir + "COMPONENT.DLL") != GoodVersion) {
    std::printf("swap race: the good file has no version even before the race\n");
    return 1;
  }
  if (!Touch(dir + "ready")) return 2;

  for (int waited = 0; !Exists(dir + "running"); waited += 10) {
    if (waited > 60000) {
      std::fprintf(stderr, "swap race: the renaming side never started\n");
      return 2;
    }
    ::Sleep(10);
  }

  unsigned long checks = 0;
  unsigned long right = 0;
  unsigned long none = 0;
  unsigned long other = 0;
  const ULONGLONG end = ::GetTickCount64() + milliseconds;
  while (::GetTickCount64() < end) {
    const std::string version = Module1::FileVersionText(dir + "COMPONENT.DLL");
    ++checks;
    if (version == GoodVersion) {
      ++right;
    } else if (version.empty()) {
      ++none;
    } else {
      ++other;
      std::printf("swap race: a version of no checked file: \"%s\"\n", version.c_str());
    }
  }
  static_cast<void>(Touch(dir + "stop"));
  std::printf("swap race: %lu checks: %lu the good file's version, %lu none, %lu another\n", checks, right, none,
              other);
  // How many checks read the good file depends on the machine's speed; that none read another
  // does not.
  return other == 0 ? 0 : 1;
}
