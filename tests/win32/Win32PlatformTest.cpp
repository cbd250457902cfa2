// The report's module over the system's own calls, under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/win32/FaultGuard.h"
#include "platform/win32/FencedBuffer.h"
#include "platform/win32/HeldFile.h"
#include "tests/support/ImageBuilder.h"
#include "version/Module1.h"

namespace {

// Paths on Windows differ only in case for the same file, so both sides of a path comparison go
// through here first. The text comes in by value and the copy is changed.
std::string Lower(std::string text) {
  // The characters pass as unsigned char because std::tolower is undefined for negative values,
  // which a plain char above 127 can be.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A null module gives the path of the running program. The returned length leaves out the
// terminating null; on failure it is 0, so the result is an empty string.
std::string ModulePath(HMODULE module) {
  char path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameA(module, path, MAX_PATH);
  return std::string(path, length);
}

// std::all_of is true for an empty range, and "" is what FileVersionText gives for a file without
// a version, so emptiness is refused first.
bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// LoadSystemDir fills Module1::SystemDir and has to run before it is read. The closing backslash
// is part of the value: the tests append file names to it directly.
TEST(Win32Platform, SystemDirIsWhereA32BitProgramFindsItsComponents) {
  Module1::LoadSystemDir();
  EXPECT_EQ(Lower(Module1::SystemDir), "c:\\windows\\system32\\");
}

TEST(Win32Platform, VersionsComeFromTheSystemsOwnVersionLibrary) {
  Module1::LoadSystemDir();
  // Wine's own OLEAUT32.DLL carries a version resource.
  EXPECT_TRUE(AllDigits(Module1::FileVersionText(Module1::SystemDir + "OLEAUT32.DLL")));
  // Three ways to have no version, all answered with an empty text: a missing file, a missing
  // directory and a directory in place of a file.
  EXPECT_EQ(Module1::FileVersionText(Module1::SystemDir + "NO-SUCH-FILE.DLL"), "");
  EXPECT_EQ(Module1::FileVersionText("C:\\no\\such\\directory\\OLEAUT32.DLL"), "");
  EXPECT_EQ(Module1::FileVersionText(Module1::SystemDir + "drivers"), "");

  // A version.dll planted beside this program (the build puts one there) is never the one used.
  const std::string self = ModulePath(nullptr);
  // The + 1 keeps the backslash: C:\t\tests.exe becomes C:\t\version.dll.
  const std::string planted = self.substr(0, self.rfind('\\') + 1) + "version.dll";
  // Without the planted file the path comparison below would pass with nothing to choose between,
  // so its absence ends the test.
  ASSERT_NE(::GetFileAttributesA(planted.c_str()), INVALID_FILE_ATTRIBUTES) << planted;
  // GetModuleHandleA finds a module already in the process and loads none, so this is the library
  // in use after the calls above.
  HMODULE loaded = ::GetModuleHandleA("version.dll");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(Lower(ModulePath(loaded)), Lower(Module1::SystemDir + "version.dll"));
}

TEST(Win32Platform, ReportListsTheSystemsVersions) {
  const std::string report = Module1::BuildReport();
  // The name fills 20 columns (12 characters and 8 spaces) and the recommended version 15 (8 and
  // 7); the version found follows unpadded.
  const std::string line = "OLEAUT32.DLL        24045121       " +
                           Module1::FileVersionText(Module1::SystemDir + "OLEAUT32.DLL") + "\r\n";
  EXPECT_NE(report.find(line), std::string::npos) << report;
  // A second report must equal the first, so nothing may pile up between two calls.
  EXPECT_EQ(report, Module1::BuildReport());
}

// ---- the file held while the system reads it --------------------------------------------------

class TempFile {
 public:
  // GetTempFileNameA with 0 as its number also creates the file, so the name is taken at once. If
  // either call fails, path_ stays empty and written() is false; tests assert written() before
  // they go on.
  TempFile() {
    char dir[MAX_PATH];
    char name[MAX_PATH];
    if (::GetTempPathA(MAX_PATH, dir) != 0 && ::GetTempFileNameA(dir, "drv", 0, name) != 0) path_ = name;
    // The four numbers joined without separators make the version text the tests expect: 2, 40,
    // 4512 and 1 give 24045121.
    bytes_ = TestSupport::BuildImageWithVersion(TestSupport::ImageFormat::Pe32, {2, 40, 4512, 1});
    written_ = !path_.empty() && TestSupport::WriteFile(path_, bytes_);
  }
  // A file that is still held cannot be deleted, so a test declares its TempFile before the
  // HeldFile: destruction runs backwards and the hold ends first.
  ~TempFile() { ::DeleteFileA(path_.c_str()); }
  [[nodiscard]] bool written() const { return written_; }
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] const TestSupport::Bytes& bytes() const { return bytes_; }

 private:
  std::string path_;
  TestSupport::Bytes bytes_;
  bool written_ = false;
};

TEST(HeldFile, NobodyMayWriteDeleteOrRenameTheFileWhileItIsHeld) {
  const TempFile file;
  ASSERT_TRUE(file.written());
  const std::string other = file.path() + ".moved";
  {
    const Platform::HeldFile held(file.path().c_str());
    ASSERT_TRUE(held.isOpen());
    // The writer itself shares reading and writing, so a refusal can come only from the share mode
    // of the hold.
    const HANDLE writer = ::CreateFileA(file.path().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    // Closed even when the expectation has failed, or the stray writer would spoil the checks that
    // follow.
    if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
    EXPECT_FALSE(::DeleteFileA(file.path().c_str()));
    EXPECT_FALSE(::MoveFileA(file.path().c_str(), other.c_str()));
    // Reading goes on: the system's own calls, and another hold of the file.
    EXPECT_EQ(Module1::FileVersionText(file.path()), "24045121");
  }
  // Held for as long as the object lives, no longer.
  const HANDLE writer = ::CreateFileA(file.path().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // A share mode of 0 asks for the file alone: this open fails if the hold, or the version calls
  // made meanwhile, left a handle behind.
  EXPECT_NE(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
}

TEST(HeldFile, ReadsWhatTheFileHoldsAndNoMore) {
  const TempFile file;
  ASSERT_TRUE(file.written());
  const Platform::HeldFile held(file.path().c_str());
  ASSERT_TRUE(held.isOpen());
  const Image::FileSource source = held.source();
  ASSERT_EQ(source.size, file.bytes().size());
  std::vector<std::uint8_t> tail(16);
  // The last 16 bytes end exactly at the end of the file and are read. One byte further on the
  // same request would run past the end and fails as a whole, with no short read; an offset beyond
  // the end fails even for an empty span.
  ASSERT_TRUE(source.read(source.size - tail.size(), tail));
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), file.bytes().end() - 16));
  EXPECT_FALSE(source.read(source.size - tail.size() + 1, tail));
  EXPECT_FALSE(source.read(source.size + 1, std::span<std::uint8_t>()));
}

TEST(HeldFile, OnlyAFileOnADiskIsHeld) {
  Module1::LoadSystemDir();
  // A directory, two device names and a missing file. CreateFile can open NUL and CONIN$, so a
  // successful open alone does not make a file on a disk.
  for (const std::string& path : {Module1::SystemDir + "drivers", std::string("NUL"), std::string("CONIN$"),
                                  Module1::SystemDir + "NO-SUCH-FILE.DLL"}) {
    EXPECT_FALSE(Platform::HeldFile(path.c_str()).isOpen()) << path;
  }
}

// A file that someone has open for writing is changing: it has no version until they are done.
TEST(Win32Platform, AFileOpenForWritingHasNoVersionUntilTheWriterIsDone) {
  const TempFile file;
  ASSERT_TRUE(file.written());
  // The writer shares reading and writing, so the empty version below is not the doing of its
  // share mode.
  const HANDLE writer = ::CreateFileA(file.path().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Module1::FileVersionText(file.path()), "");
  ::CloseHandle(writer);
  EXPECT_EQ(Module1::FileVersionText(file.path()), "24045121");
}

// Files the system's reader would fault on have no version, as on the Linux build, and the
// process lives on; an intact file is read.
TEST(Win32Platform, FilesThatWouldLeadTheSystemOutsideHaveNoVersion) {
  const TempFile file;
  ASSERT_TRUE(file.written());
  const auto built = TestSupport::BuildImage({});
  TestSupport::Bytes bytes = built.bytes;
  // One 32-bit field of a copy now points about 2 GB on, far past the end of the image;
  // built.bytes stays intact for the second half.
  TestSupport::PutU32(bytes, built.layout.languages.front().entryOffset, 0x7FFFFFFF);
  ASSERT_TRUE(TestSupport::WriteFile(file.path(), bytes));
  // Starts at 1 so that the 0 checked below must have been written by the call.
  Platform::DWORD handle = 1;
  EXPECT_EQ(Platform::GetFileVersionInfoSizeA(file.path().c_str(), &handle), 0u);
  EXPECT_EQ(handle, 0u);
  std::vector<std::uint8_t> buffer(4096);
  EXPECT_EQ(
      Platform::GetFileVersionInfoA(file.path().c_str(), 0, static_cast<Platform::DWORD>(buffer.size()), buffer.data()),
      0);
  EXPECT_EQ(Module1::FileVersionText(file.path()), "");
  // The same path with intact bytes has a version again: the earlier refusal is not remembered.
  ASSERT_TRUE(TestSupport::WriteFile(file.path(), built.bytes));
  EXPECT_EQ(Module1::FileVersionText(file.path()), "1234");
}

// ---- a fault inside a call ends the call, not the program ----------------------------------

volatile int* volatile NoWhere = reinterpret_cast<int*>(16);
// Volatile, so the compiler cannot see the zero and fold or drop the division; Quotient is
// volatile so that the result counts as used.
volatile int Zero = 0;
volatile int Quotient = 0;

// Each level keeps a 256-byte array, so a depth of 200 puts over 50 KB of stack between the guard
// and the fault. Adding an element after the call stops the recursion from becoming a loop, which
// would use no stack.
int FaultAfter(int depth) {
  if (depth == 0) return *NoWhere;
  volatile char frame[256] = {};
  return FaultAfter(depth - 1) + frame[depth % 256];
}

struct Fault {
  const char* what;
  std::function<void()> make;
};

TEST(FaultGuard, EveryFaultEndsTheCallAndTheProgramGoesOn) {
  const Fault faults[] = {
      {"a write to no memory", [] { *NoWhere = 1; }},
      {"a read of no memory", [] { static_cast<void>(*NoWhere); }},
      {"a call of no code", [] { reinterpret_cast<void (*)()>(reinterpret_cast<std::uintptr_t>(NoWhere))(); }},
      {"a division by zero", [] { Quotient = 7 / Zero; }},
      {"a fault deep down the stack", [] { static_cast<void>(FaultAfter(200)); }},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    auto call = fault.make;
    EXPECT_FALSE(Platform::RunGuarded(call));
    // The thread goes on as before: another call returns, C++ exceptions are thrown and caught.
    int ran = 0;
    auto fine = [&] { ++ran; };
    EXPECT_TRUE(Platform::RunGuarded(fine));
    EXPECT_EQ(ran, 1);
    EXPECT_THROW(throw std::runtime_error("after"), std::runtime_error);
  }
}

// innerReturned starts as true, so the false at the end shows two things: the inner guard reported
// the fault, and the outer call went on after it. To the outer guard nothing happened, hence its
// true.
TEST(FaultGuard, AnInnerGuardTakesItsOwnFault) {
  bool innerReturned = true;
  auto outer = [&] {
    auto inner = [] { *NoWhere = 2; };
    innerReturned = Platform::RunGuarded(inner);
  };
  EXPECT_TRUE(Platform::RunGuarded(outer));
  EXPECT_FALSE(innerReturned);
}

// A handler of the call's own, registered the way the system's code does on 32-bit x86 (a record
// on the stack at the head of fs:0), sees the fault first; when it declines, the guard still
// takes it.
int declined = 0;

// ExceptionContinueSearch hands the fault to the next record in the chain, which is how the guard
// gets its turn.
EXCEPTION_DISPOSITION NTAPI Decline(EXCEPTION_RECORD*, void*, CONTEXT*, void*) {
  ++declined;
  return ExceptionContinueSearch;
}

// The record must be complete before it becomes the head: Next takes the old head first, or the
// chain beyond this frame, with the guard in it, would be lost.
void FaultUnderAHandlerThatDeclines() {
  EXCEPTION_REGISTRATION_RECORD record{};
  asm volatile("movl %%fs:0, %0" : "=r"(record.Next));
  record.Handler = Decline;
  EXCEPTION_REGISTRATION_RECORD* const head = &record;
  // The "memory" clobber makes the compiler store the record's fields before its address goes into
  // fs:0.
  asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory");
  *NoWhere = 3;
  // Reached only if the write above does not fault. After a fault this frame is abandoned, and the
  // head of the chain must be put back by the guard.
  asm volatile("movl %0, %%fs:0" : : "r"(record.Next) : "memory");
}

TEST(FaultGuard, AFaultTheCallsOwnHandlerDeclinesIsStillCaught) {
  declined = 0;
  auto call = [] { FaultUnderAHandlerThatDeclines(); };
  EXPECT_FALSE(Platform::RunGuarded(call));
  // Exactly one call: the unwinding of a handler chain calls handlers again, and such a call would
  // count here too.
  EXPECT_EQ(declined, 1);
  // A second guarded call shows that the thread does not go on with the abandoned record as its
  // head.
  int ran = 0;
  auto fine = [&] { ++ran; };
  EXPECT_TRUE(Platform::RunGuarded(fine));
  EXPECT_EQ(ran, 1);
}

// The sizes lie on both sides of a 4096-byte page. Protection works by whole pages, so the first
// byte past the buffer faults only if the data ends at a page's edge: 52 bytes must start 4044
// bytes into their page.
TEST(FencedBuffer, AnyByteOutsideFaults) {
  for (const std::uint32_t size : {1u, 52u, 4095u, 4096u, 4097u, 65535u}) {
    SCOPED_TRACE(size);
    const Platform::FencedBuffer buffer(size);
    ASSERT_NE(buffer.data(), nullptr);
    // Volatile keeps each access in the code, even a read whose value is thrown away.
    volatile std::uint8_t* data = buffer.data();
    auto inside = [&] {
      data[0] = 1;
      data[size - 1] = 2;
    };
    EXPECT_TRUE(Platform::RunGuarded(inside));
    auto past = [&] { data[size] = 3; };
    EXPECT_FALSE(Platform::RunGuarded(past));
    // Reads must fault as writes do, and also some way past the end, not just at the first byte.
    auto readPast = [&] { static_cast<void>(data[size + 100]); };
    EXPECT_FALSE(Platform::RunGuarded(readPast));
  }
}

}  // namespace
