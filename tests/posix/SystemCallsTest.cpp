// What the stand-ins ask of the system, as the linker lets this program count it: nothing but a
// regular file is ever opened; an entry that changes between the look and the open, or between
// the two calls, is turned away; a name is read out of its directory at most once a check; and
// the data call reads the block that the size call found in one read, wherever it lies.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "tests/posix/PosixFixtures.h"
#include "tests/posix/SystemCallLog.h"
#include "tests/support/ImageBuilder.h"
#include "version/Module1.h"

namespace {

namespace fs = std::filesystem;
namespace Log = PosixTest::SystemCallLog;
using Platform::DWORD;
using TestSupport::BuildImage;
using TestSupport::ImageFormat;
using TestSupport::ImagePlan;

// A FIFO or device that blocked a call would hang the test: the alarm ends the process instead.
class SystemCallsTest : public testing::Test {
 protected:
  void SetUp() override {
    ::alarm(60);
    Log::Reset();
  }
  void TearDown() override {
    Log::Reset();
    ::alarm(0);
  }

  [[nodiscard]] std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }

  PosixTest::TempDir dir_;
};

std::string Joined(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) text += path + "\n";
  return text;
}

std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

void MakeFifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }

void MakeSocket(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

// What can sit under a component's name besides a regular file.
struct NotAFile {
  const char* what;
  std::function<void(const fs::path&)> make;
};

std::vector<NotAFile> NotFiles() {
  std::vector<NotAFile> kinds = {
      {"a FIFO", MakeFifo},
      {"a directory", [](const fs::path& p) { fs::create_directory(p); }},
      {"a socket", MakeSocket},
      {"a link to a FIFO",
       [](const fs::path& p) {
         MakeFifo(p.string() + ".fifo");
         fs::create_symlink(p.string() + ".fifo", p);
       }},
      {"a link to nothing", [](const fs::path& p) { fs::create_symlink(p.string() + ".nowhere", p); }},
  };
  for (const char* device : {"/dev/null", "/dev/zero", "/dev/urandom", "/dev/tty"}) {
    if (fs::exists(device)) kinds.push_back({device, [device](const fs::path& p) { fs::create_symlink(device, p); }});
  }
  return kinds;
}

// Whatever sits under the name, in whichever spelling the look-up meets it, a check opens
// nothing that is not a regular file: it looks at the entry first.
TEST_F(SystemCallsTest, NothingButARegularFileIsOpened) {
  for (const NotAFile& kind : NotFiles()) {
    for (const char* onDisk : {"ODBC32.DLL", "odbc32.dll", "Odbc32.Dll"}) {
      SCOPED_TRACE(std::string(kind.what) + " as " + onDisk);
      const PosixTest::TempDir dir;
      kind.make(dir.path() / onDisk);
      Log::Reset();
      EXPECT_EQ(Module1::FileVersionText((dir.path() / "ODBC32.DLL").string()), "");
      EXPECT_EQ(Log::Taken().opens, 0) << Joined(Log::OpenedPaths());
    }
  }
}

// The entry is replaced between the look and the open: what was opened is not the file looked
// at, so it is closed again unread, whatever it is.
TEST_F(SystemCallsTest, EntryReplacedBetweenTheLookAndTheOpen) {
  const std::vector<NotAFile> replacements = {
      {"a FIFO", MakeFifo},
      {"a link to /dev/null", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
      {"another image",
       [](const fs::path& p) {
         ASSERT_TRUE(TestSupport::WriteFile(p, TestSupport::BuildImageWithVersion(ImageFormat::Pe32, {9, 9, 9, 9})));
       }},
  };
  for (const NotAFile& replacement : replacements) {
    SCOPED_TRACE(replacement.what);
    const PosixTest::TempDir dir;
    const fs::path file = dir.path() / "odbc32.dll";
    const fs::path spare = dir.path() / "spare";
    ASSERT_TRUE(TestSupport::WriteFile(file, TestSupport::BuildImageWithVersion(ImageFormat::Pe32, {1, 2, 3, 4})));
    replacement.make(spare);
    bool replaced = false;
    Log::BeforeOpen([&](const char* path) {
      if (replaced || path != file.string()) return;
      replaced = true;
      ASSERT_EQ(std::rename(spare.c_str(), file.c_str()), 0);
    });
    const std::size_t descriptors = OpenDescriptors();
    EXPECT_EQ(Module1::FileVersionText((dir.path() / "ODBC32.DLL").string()), "");
    EXPECT_TRUE(replaced);
    EXPECT_EQ(OpenDescriptors(), descriptors) << "a descriptor left open";
    Log::Reset();
  }
}

// Between the size call and the data call the file is replaced by something else: the data
// call looks at it as at any other entry, and opens nothing.
TEST_F(SystemCallsTest, FileReplacedBetweenTheCalls) {
  for (const NotAFile& kind : NotFiles()) {
    for (const char* onDisk : {"odbc32.dll", "Odbc32.Dll"}) {
      SCOPED_TRACE(std::string(kind.what) + " as " + onDisk);
      const PosixTest::TempDir dir;
      const fs::path file = dir.path() / onDisk;
      const std::string asked = (dir.path() / "ODBC32.DLL").string();
      ASSERT_TRUE(TestSupport::WriteFile(file, TestSupport::BuildImageWithVersion(ImageFormat::Pe32, {1, 2, 3, 4})));
      DWORD handle = 0;
      const DWORD size = Platform::GetFileVersionInfoSizeA(asked.c_str(), &handle);
      ASSERT_GT(size, 0u);
      fs::remove(file);
      kind.make(file);
      std::vector<std::uint8_t> buffer(size);
      Log::Reset();
      EXPECT_EQ(Platform::GetFileVersionInfoA(asked.c_str(), handle, size, buffer.data()), 0);
      EXPECT_EQ(Log::Taken().opens, 0) << Joined(Log::OpenedPaths());
    }
  }
}

// A prefix without a system directory has nothing to read: the report lists every component
// with no version, and nothing is looked up anywhere (not in the root directory, where a path
// built from no directory at all would lead).
TEST_F(SystemCallsTest, NothingIsReadWithoutASystemDirectory) {
  fs::create_directories(dir_.path() / "no-system" / "drive_c" / "windows");
  struct Case {
    const char* what;
    std::optional<std::string> winePrefix;
  } cases[] = {
      {"a prefix without a system directory", (dir_.path() / "no-system").string()},
      {"a missing prefix", (dir_.path() / "missing").string()},
      {"a refused prefix", "relative"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PosixTest::ScopedEnv prefix("WINEPREFIX", c.winePrefix);
    Log::Reset();
    const std::string report = Module1::BuildReport();
    EXPECT_EQ(Module1::SystemDir, "");
    const Log::Counts taken = Log::Taken();
    EXPECT_EQ(taken.opens, 0) << Joined(Log::OpenedPaths());
    EXPECT_EQ(taken.scans, 0);
    EXPECT_NE(report.find("\r\nMFC42.DLL           6086650        \r\n"), std::string::npos) << report;
  }
}

// A check reads the directory only for a name that is not there as given, as Wine does, and then
// once: the data call opens the spelling the size call found.
TEST_F(SystemCallsTest, DirectoryReadAtMostOnceACheck) {
  dir_.write("msvcrt.dll", TestSupport::BuildImageWithVersion(ImageFormat::Pe32, {7, 0, 0, 1}));
  dir_.write("MFC42.DLL", TestSupport::BuildImageWithVersion(ImageFormat::Pe32, {6, 0, 0, 2}));
  dir_.write("Comctl32.ocx", TestSupport::BuildImageWithVersion(ImageFormat::Pe32, {6, 0, 0, 3}));
  dir_.write("Vbrun300.Dll", TestSupport::BuildImageWithVersion(ImageFormat::Ne, {3, 0, 0, 4}));
  struct Case {
    const char* asked;
    const char* text;
    int scans;
  };
  for (const Case& c : {Case{"MSVCRT.DLL", "7001", 1}, Case{"MFC42.DLL", "6002", 0}, Case{"COMCTL32.OCX", "6003", 1},
                        Case{"VBRUN300.DLL", "3004", 1}, Case{"MISSING.DLL", "", 1}}) {
    Log::Reset();
    EXPECT_EQ(Module1::FileVersionText(Path(c.asked)), c.text) << c.asked;
    EXPECT_EQ(Log::Taken().scans, c.scans) << c.asked;
  }
}

// A PE image whose resource section lies at rawOffset in the file, with a hole before it, so
// that a file of gigabytes takes kilobytes on disk; false where the file system stores no holes.
bool WriteWithResourcesAt(const fs::path& path, TestSupport::BuiltImage& image, std::uint64_t rawOffset) {
  const std::uint32_t raw = TestSupport::GetU32(image.bytes, image.layout.sectionPointerToRawData);
  TestSupport::PutU32(image.bytes, image.layout.sectionPointerToRawData, static_cast<std::uint32_t>(rawOffset));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const auto head = static_cast<ssize_t>(raw);
  const auto tail = static_cast<ssize_t>(image.bytes.size() - raw);
  const bool written =
      ::pwrite(fd, image.bytes.data(), static_cast<std::size_t>(head), 0) == head &&
      ::pwrite(fd, image.bytes.data() + raw, static_cast<std::size_t>(tail), static_cast<off_t>(rawOffset)) == tail;
  struct stat info {};
  const bool sparse = ::fstat(fd, &info) == 0 && static_cast<std::uint64_t>(info.st_blocks) * 512 < (64u << 20);
  ::close(fd);
  return written && sparse;
}

// The data call, given the size call's handle, opens the file once, reads no directory, and
// reads the block in one read where the handle can say where it is: at any multiple of 4 below
// 4 GiB. Elsewhere it looks the block up again in the file it opened.
TEST_F(SystemCallsTest, DataCallReadsTheBlockInOneRead) {
  struct Case {
    const char* what;
    const char* onDisk;
    std::uint64_t rawOffset;  // 0: where the builder put it
    std::uint32_t misalignment;
    bool oneRead;
  };
  constexpr std::uint64_t GiB = 1ull << 30;
  for (const Case& c :
       {Case{"near the start", "version.dll", 0, 0, true}, Case{"past 1 GiB", "version.dll", GiB + 0x1000, 0, true},
        // As far as a version is read: the block ends below 2 GiB.
        Case{"just below 2 GiB", "VERSION.DLL", 2 * GiB - 0x1000, 0, true},
        Case{"at an odd offset", "version.dll", 0, 1, false},
        Case{"in a file found by reading the directory", "Version.dll", 0, 0, false}}) {
    SCOPED_TRACE(c.what);
    const PosixTest::TempDir dir;
    ImagePlan plan;
    plan.languages.front().version.stringFileInfo = true;
    plan.blockMisalignment = c.misalignment;
    auto image = BuildImage(plan);
    const TestSupport::Bytes block(image.blockBytes().begin(), image.blockBytes().end());
    const fs::path file = dir.path() / c.onDisk;
    if (c.rawOffset == 0) {
      ASSERT_TRUE(TestSupport::WriteFile(file, image.bytes));
    } else if (!WriteWithResourcesAt(file, image, c.rawOffset)) {
      GTEST_SKIP() << "the temporary directory's file system stores no sparse files";
    }

    const std::string asked = (dir.path() / "VERSION.DLL").string();
    DWORD handle = 0;
    const DWORD size = Platform::GetFileVersionInfoSizeA(asked.c_str(), &handle);
    ASSERT_GE(size, block.size());
    std::vector<std::uint8_t> buffer(size);
    Log::Reset();
    ASSERT_NE(Platform::GetFileVersionInfoA(asked.c_str(), handle, size, buffer.data()), 0);
    const Log::Counts counts = Log::Taken();
    EXPECT_TRUE(std::equal(block.begin(), block.end(), buffer.begin()));
    EXPECT_EQ(counts.opens, 1) << Joined(Log::OpenedPaths());
    EXPECT_EQ(counts.scans, 0);
    if (c.oneRead) {
      EXPECT_EQ(counts.reads, 1);
    } else {
      EXPECT_GT(counts.reads, 1);
    }
  }
}

}  // namespace
