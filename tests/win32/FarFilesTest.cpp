// Far images as sparse files, under Wine: the system's VERSION.DLL is handed only those it reads
// as the project's reader does, and every other one has no version, as on the Linux build.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Platform.h"
#include "tests/support/FarImages.h"
#include "tests/win32/SystemVersionCalls.h"
#include "version/Module1.h"

namespace {

std::string TempPath(const char* name) {
  char dir[MAX_PATH];
  const DWORD length = ::GetTempPathA(MAX_PATH, dir);
  return length > 0 && length < MAX_PATH ? std::string(dir, length) + name : std::string();
}

// What the system's own calls give for a file it may be handed.
std::string SystemVersion(const TestWin32::SystemVersionCalls& calls, const std::string& path) {
  DWORD handle = 0;
  const DWORD size = calls.size(path.c_str(), &handle);
  if (size == 0) return "";
  std::string buffer(size, '\0');
  if (!calls.data(path.c_str(), handle, size, buffer.data())) return "";
  void* value = nullptr;
  UINT length = 0;
  if (!calls.query(buffer.data(), "\\", &value, &length) || length < sizeof(Platform::VS_FIXEDFILEINFO)) return "";
  Platform::VS_FIXEDFILEINFO info{};
  std::memcpy(&info, value, sizeof info);
  return std::to_string(info.dwFileVersionMS >> 16) + std::to_string(info.dwFileVersionMS & 0xFFFF) +
         std::to_string(info.dwFileVersionLS >> 16) + std::to_string(info.dwFileVersionLS & 0xFFFF);
}

TEST(FarFiles, OnlyWhatTheSystemReadsAlikeIsHandedToIt) {
  const TestWin32::SystemVersionCalls calls = TestWin32::LoadSystemVersionCalls();
  ASSERT_TRUE(calls.loaded());
  const std::string path = TempPath("drvcheck-far.dll");
  ASSERT_FALSE(path.empty());
  for (const TestSupport::FarImage& image : TestSupport::FarImages()) {
    SCOPED_TRACE(image.name);
    ASSERT_TRUE(TestSupport::WriteSparseFile(path, image));
    EXPECT_EQ(Module1::FileVersionText(path), image.inSystemReach ? "24045121" : "");
    Platform::DWORD handle = 0;
    if (image.inSystemReach) {
      // The measurement the limits stand on: here the system itself reads the version.
      EXPECT_EQ(SystemVersion(calls, path), "24045121");
    } else {
      EXPECT_EQ(Platform::GetFileVersionInfoSizeA(path.c_str(), &handle), 0u) << "handed to the system";
    }
    ::DeleteFileA(path.c_str());
  }
}

}  // namespace
