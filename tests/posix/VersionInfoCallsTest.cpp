// The three stand-ins themselves: the size call and the data call agree, VerQueryValueA's
// answer lies inside what GetFileVersionInfoA wrote even when the file changes in between, and
// a file of gigabytes costs kilobytes.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/Platform.h"
#include "platform/posix/HandleHint.h"
#include "tests/posix/PosixFixtures.h"

namespace {

using Platform::DWORD;
using Platform::UINT;
using PosixTest::TempDir;
using TestSupport::BuildImage;
using TestSupport::ImageFormat;
using TestSupport::ImagePlan;

constexpr std::uint8_t Untouched = 0xEE;

ImagePlan Plan(ImageFormat format, bool strings) {
  ImagePlan plan;
  plan.format = format;
  plan.languages.front().version.fileVersion = {2, 40, 4512, 1};
  plan.languages.front().version.stringFileInfo = strings;
  return plan;
}

struct Query {
  bool ok = false;
  const std::uint8_t* value = nullptr;
  UINT length = 0;
};

Query QueryRoot(const std::vector<std::uint8_t>& buffer) {
  Query q;
  void* value = nullptr;
  q.ok = Platform::VerQueryValueA(buffer.data(), "\\", &value, &q.length) != 0;
  q.value = static_cast<const std::uint8_t*>(value);
  return q;
}

// The answer lies within the first `written` bytes of buffer.
void ExpectInside(const Query& q, const std::vector<std::uint8_t>& buffer, std::size_t written) {
  if (!q.ok) return;
  ASSERT_GE(q.value, buffer.data());
  ASSERT_LE(q.value, buffer.data() + written);
  EXPECT_LE(q.length, static_cast<std::size_t>(buffer.data() + written - q.value));
}

std::uint32_t FileVersionMs(const Query& q) { return q.length >= 12 ? TestSupport::GetU32({q.value, 12}, 8) : 0; }

TEST(VersionInfoCallsTest, SizeDataAndQueryAgree) {
  const TempDir dir;
  for (ImageFormat format : {ImageFormat::Pe32, ImageFormat::Pe32Plus, ImageFormat::Ne}) {
    for (bool strings : {false, true}) {
      const auto built = BuildImage(Plan(format, strings));
      const std::string path = dir.write("VERSION.DLL", built.bytes);
      DWORD handle = 0xFFFF;
      const DWORD size = Platform::GetFileVersionInfoSizeA(path.c_str(), &handle);
      ASSERT_GE(size, built.block().size) << "room for the whole block";
      ASSERT_LE(size, 0xFFFFu);

      std::vector<std::uint8_t> buffer(size);
      ASSERT_NE(Platform::GetFileVersionInfoA(path.c_str(), handle, size, buffer.data()), 0);
      EXPECT_TRUE(std::equal(built.blockBytes().begin(), built.blockBytes().end(), buffer.begin()));
      const Query q = QueryRoot(buffer);
      ASSERT_TRUE(q.ok);
      ExpectInside(q, buffer, size);
      EXPECT_EQ(q.value, buffer.data() + (built.block().value - built.block().start));
      EXPECT_EQ(q.length, 52u);
      EXPECT_EQ(FileVersionMs(q), 0x00020028u);
    }
  }
}

TEST(VersionInfoCallsTest, NoVersionMeansZeroAndFailure) {
  const TempDir dir;
  const std::string path = dir.write("PLAIN.DLL", std::vector<std::uint8_t>(1000, 0));
  DWORD handle = 1;
  EXPECT_EQ(Platform::GetFileVersionInfoSizeA(path.c_str(), &handle), 0u);
  std::vector<std::uint8_t> buffer(256, Untouched);
  EXPECT_EQ(Platform::GetFileVersionInfoA(path.c_str(), handle, 256, buffer.data()), 0);
  EXPECT_EQ(Platform::GetFileVersionInfoSizeA((dir.path() / "MISSING.DLL").c_str(), &handle), 0u);
}

TEST(VersionInfoCallsTest, QueryTakesOnlyTheRootAndChecksItsArguments) {
  const TempDir dir;
  const std::string path = dir.write("VERSION.DLL", BuildImage(Plan(ImageFormat::Pe32, true)).bytes);
  DWORD handle = 0;
  std::vector<std::uint8_t> buffer(Platform::GetFileVersionInfoSizeA(path.c_str(), &handle));
  ASSERT_NE(Platform::GetFileVersionInfoA(path.c_str(), handle, static_cast<DWORD>(buffer.size()), buffer.data()), 0);
  void* value = nullptr;
  UINT length = 0;
  for (const char* other : {"", "\\\\", "\\StringFileInfo\\040904B0\\FileVersion", "\\VarFileInfo\\Translation"}) {
    EXPECT_EQ(Platform::VerQueryValueA(buffer.data(), other, &value, &length), 0) << other;
  }
  EXPECT_EQ(Platform::VerQueryValueA(nullptr, "\\", &value, &length), 0);
  EXPECT_EQ(Platform::VerQueryValueA(buffer.data(), nullptr, &value, &length), 0);
  EXPECT_EQ(Platform::VerQueryValueA(buffer.data(), "\\", nullptr, &length), 0);
  EXPECT_EQ(Platform::VerQueryValueA(buffer.data(), "\\", &value, nullptr), 0);
  EXPECT_EQ(Platform::GetFileVersionInfoA(path.c_str(), handle, static_cast<DWORD>(buffer.size()), nullptr), 0);
}

// The handle only spares the data call a second look-up: whatever handle it is given (none, one
// of another file, one that names another spelling or another place in this one, one of any
// form with any value), it copies the same block.
TEST(VersionInfoCallsTest, HandleIsOnlyAHint) {
  using Platform::Posix::HandleHint;
  using Platform::Posix::NameMatch;
  const TempDir dir;
  const auto built = BuildImage(Plan(ImageFormat::Pe32, true));
  const auto other = BuildImage(Plan(ImageFormat::Ne, false));
  const std::string path = dir.write("version.dll", built.bytes);
  const std::string otherPath = dir.write("other.dll", other.bytes);
  // Upper case: found in lower case, the spelling the handle names.
  const std::string asListed = (dir.path() / "VERSION.DLL").string();

  DWORD handle = 0;
  const DWORD size = Platform::GetFileVersionInfoSizeA(asListed.c_str(), &handle);
  ASSERT_GT(size, 0u);
  ASSERT_EQ(HandleHint::FromHandle(handle).form(), HandleHint::Form::LowerCaseAt);
  DWORD otherHandle = 0;
  ASSERT_GT(Platform::GetFileVersionInfoSizeA(otherPath.c_str(), &otherHandle), 0u);

  std::vector<std::uint8_t> expected(size);
  ASSERT_NE(Platform::GetFileVersionInfoA(asListed.c_str(), handle, size, expected.data()), 0);
  EXPECT_TRUE(std::equal(built.blockBytes().begin(), built.blockBytes().end(), expected.begin()));
  const std::uint64_t block = built.block().start;
  const std::vector<DWORD> handles = {
      0,
      otherHandle,
      handle + 1,
      handle - 4,
      handle ^ 0xC0000000u,
      0xFFFFFFFF,
      0x40000000,
      0x80000000,
      0x3FFFFFFF,
      0xC0000000,
      // Another place in the file, one past its end, the spelling as given (not there).
      HandleHint::Of(NameMatch::LowerCase, "version.dll", block + 8).handle(),
      HandleHint::Of(NameMatch::LowerCase, "version.dll", built.bytes.size() + 4).handle(),
      HandleHint::Of(NameMatch::AsGiven, "VERSION.DLL", block).handle(),
      // Spellings: this one, others that are not there, and one of a name with more letters.
      HandleHint::Of(NameMatch::Scanned, "version.dll", block).handle(),
      HandleHint::Of(NameMatch::Scanned, "Version.dll", block).handle(),
      HandleHint::Of(NameMatch::Scanned, "VERSION.DLL", block).handle(),
      HandleHint::Of(NameMatch::Scanned, "versionversion.dll", block).handle(),
  };
  for (DWORD given : handles) {
    SCOPED_TRACE("handle " + std::to_string(given));
    std::vector<std::uint8_t> buffer(size, Untouched);
    ASSERT_NE(Platform::GetFileVersionInfoA(asListed.c_str(), given, size, buffer.data()), 0);
    EXPECT_EQ(buffer, expected);
  }
}

// The file takes another spelling between the calls: the one in the handle is gone, so the
// data call looks the name up afresh and finds it.
TEST(VersionInfoCallsTest, FileRespelledBetweenTheCalls) {
  const TempDir dir;
  const auto built = BuildImage(Plan(ImageFormat::Pe32, true));
  for (const auto& [before, after] : {std::pair{"version.dll", "Version.DLL"}, std::pair{"Version.DLL", "version.dll"},
                                      std::pair{"VERSION.DLL", "vErSiOn.dll"}}) {
    SCOPED_TRACE(std::string(before) + " to " + after);
    dir.write(before, built.bytes);
    const std::string asked = (dir.path() / "VERSION.DLL").string();
    DWORD handle = 0;
    const DWORD size = Platform::GetFileVersionInfoSizeA(asked.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::filesystem::rename(dir.path() / before, dir.path() / after);
    std::vector<std::uint8_t> buffer(size);
    ASSERT_NE(Platform::GetFileVersionInfoA(asked.c_str(), handle, size, buffer.data()), 0);
    EXPECT_TRUE(std::equal(built.blockBytes().begin(), built.blockBytes().end(), buffer.begin()));
    std::filesystem::remove(dir.path() / after);
  }
}

// A buffer smaller than the resource gets as much as it holds and not a byte more, and the
// query stays inside that.
TEST(VersionInfoCallsTest, SmallerBufferIsFilledNoFurther) {
  const TempDir dir;
  const auto built = BuildImage(Plan(ImageFormat::Pe32, true));
  const std::string path = dir.write("VERSION.DLL", built.bytes);
  DWORD handle = 0;
  const DWORD size = Platform::GetFileVersionInfoSizeA(path.c_str(), &handle);
  // The query answers once the file version (the value's first 16 bytes) is in the buffer.
  const std::size_t valueEnd = built.block().value - built.block().start + 16;
  for (DWORD given :
       {DWORD{5}, DWORD{6}, DWORD{40}, static_cast<DWORD>(valueEnd - 1), static_cast<DWORD>(valueEnd), size - 1}) {
    SCOPED_TRACE("buffer of " + std::to_string(given) + " bytes");
    std::vector<std::uint8_t> buffer(size, Untouched);
    if (Platform::GetFileVersionInfoA(path.c_str(), handle, given, buffer.data()) == 0) continue;
    EXPECT_TRUE(std::all_of(buffer.begin() + given, buffer.end(), [](std::uint8_t b) { return b == Untouched; }))
        << "written past the given size";
    EXPECT_LE(TestSupport::GetU16(buffer, 0), given) << "wLength not cut to what was written";
    const Query q = QueryRoot(buffer);
    ExpectInside(q, buffer, given);
    EXPECT_EQ(q.ok, given >= valueEnd);
  }
}

// The file is replaced between the size call and the data call, by one with a longer, a
// shorter, a cut or no version resource at all.
TEST(VersionInfoCallsTest, FileChangesBetweenTheCalls) {
  struct Case {
    std::string name;
    ImagePlan before;
    TestSupport::Bytes after;
    bool hasVersion;  // the file as it is after the change
  };
  ImagePlan cutPlan = Plan(ImageFormat::Pe32, true);
  auto cut = BuildImage(cutPlan);
  // The resource now ends inside the root value, while its wLength still claims the whole block.
  TestSupport::PutU32(cut.bytes, cut.layout.languages.front().dataSize,
                      static_cast<std::uint32_t>(cut.block().value - cut.block().start + 20));
  // The file itself ends 100 bytes into the block, past the root value but well before the
  // block's end.
  const auto whole = BuildImage(Plan(ImageFormat::Pe32, true));
  ASSERT_GT(whole.block().size, 200u);
  const TestSupport::Bytes endsInTheBlock(whole.bytes.begin(),
                                          whole.bytes.begin() + static_cast<std::ptrdiff_t>(whole.block().start + 100));
  const std::vector<Case> cases = {
      {"grows", Plan(ImageFormat::Pe32, false), BuildImage(Plan(ImageFormat::Pe32, true)).bytes, true},
      {"ends inside the block", Plan(ImageFormat::Pe32, true), endsInTheBlock, true},
      {"shrinks", Plan(ImageFormat::Pe32, true), BuildImage(Plan(ImageFormat::Pe32, false)).bytes, true},
      {"turns NE", Plan(ImageFormat::Pe32, true), BuildImage(Plan(ImageFormat::Ne, false)).bytes, true},
      {"is cut", Plan(ImageFormat::Pe32, true), cut.bytes, true},
      {"loses its version", Plan(ImageFormat::Pe32, true), std::vector<std::uint8_t>(2000, 'z'), false},
      {"is emptied", Plan(ImageFormat::Pe32, true), {}, false},
  };
  const TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write("CHANGING.DLL", BuildImage(c.before).bytes);
    DWORD handle = 0;
    const DWORD size = Platform::GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    dir.write("CHANGING.DLL", c.after);

    // Exactly as large as the size call said, so that a sanitizer sees any step past it.
    std::vector<std::uint8_t> buffer(size, Untouched);
    const bool answered = Platform::GetFileVersionInfoA(path.c_str(), handle, size, buffer.data()) != 0;
    // A file without a version by now has none, whatever the size call's handle says of it.
    EXPECT_EQ(answered, c.hasVersion);
    if (!answered) continue;
    const auto written = static_cast<std::size_t>(
        std::find_if(buffer.rbegin(), buffer.rend(), [](std::uint8_t b) { return b != Untouched; }).base() -
        buffer.begin());
    EXPECT_LE(TestSupport::GetU16(buffer, 0), written) << "wLength claims more than was written";
    const Query root = QueryRoot(buffer);
    ExpectInside(root, buffer, written);
    EXPECT_EQ(FileVersionMs(root), 0x00020028u) << "the file's version, 2.40";
  }
}

// A file of several gigabytes, sparse after its first kilobytes, with the version resource at
// its start: the calls read kilobytes of it. One of them claims a resource of 4 GiB.
TEST(VersionInfoCallsTest, GigabyteFileReadsKilobytes) {
  constexpr std::uintmax_t FileSize = 6ull << 30;
  constexpr std::uint64_t MostRead = 256 * 1024;
  auto intact = BuildImage(Plan(ImageFormat::Pe32, true));
  auto claiming = intact;
  // As large as claims get where the system still reads the version: an image of 4 GiB, which
  // has the system read the file itself, and a resource of 256 MiB.
  TestSupport::PutU32(claiming.bytes, claiming.layout.sizeOfImage, 0xFFFFFFFF);
  TestSupport::PutU32(claiming.bytes, claiming.layout.resourceDirectorySize, 0xFFFFFFFF);
  TestSupport::PutU32(claiming.bytes, claiming.layout.languages.front().dataSize, 0x0FFFFFF0);

  const TempDir dir;
  for (const auto* image : {&intact, &claiming}) {
    const std::string path = dir.write("HUGE.DLL", image->bytes);
    std::filesystem::resize_file(path, FileSize);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    if (static_cast<std::uint64_t>(info.st_blocks) * 512 > (64u << 20)) {
      std::filesystem::remove(path);
      GTEST_SKIP() << "the temporary directory's file system stores no sparse files";
    }

    const auto before = PosixTest::BytesReadByProcess();
    if (!before) GTEST_SKIP() << "this system does not count the bytes a process reads";
    DWORD handle = 0;
    const DWORD size = Platform::GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    ASSERT_LE(size, 0xFFFFu);
    std::vector<std::uint8_t> buffer(size);
    ASSERT_NE(Platform::GetFileVersionInfoA(path.c_str(), handle, size, buffer.data()), 0);
    const Query q = QueryRoot(buffer);
    ASSERT_TRUE(q.ok);
    EXPECT_EQ(FileVersionMs(q), 0x00020028u);
    const auto after = PosixTest::BytesReadByProcess();
    ASSERT_TRUE(after);
    EXPECT_LE(*after - *before, MostRead);
  }
}

}  // namespace
