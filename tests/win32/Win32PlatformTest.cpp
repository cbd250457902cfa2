// The report's module over the system's own calls, under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "version/Module1.h"

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string ModulePath(HMODULE module) {
  char path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameA(module, path, MAX_PATH);
  return std::string(path, length);
}

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

TEST(Win32Platform, SystemDirIsWhereA32BitProgramFindsItsComponents) {
  Module1::LoadSystemDir();
  EXPECT_EQ(Lower(Module1::SystemDir), "c:\\windows\\system32\\");
}

TEST(Win32Platform, VersionsComeFromTheSystemsOwnVersionLibrary) {
  Module1::LoadSystemDir();
  // Wine's own OLEAUT32.DLL carries a version resource.
  EXPECT_TRUE(AllDigits(Module1::FileVersionText(Module1::SystemDir + "OLEAUT32.DLL")));
  EXPECT_EQ(Module1::FileVersionText(Module1::SystemDir + "NO-SUCH-FILE.DLL"), "");
  EXPECT_EQ(Module1::FileVersionText("C:\\no\\such\\directory\\OLEAUT32.DLL"), "");
  EXPECT_EQ(Module1::FileVersionText(Module1::SystemDir + "drivers"), "");

  // A version.dll planted beside this program (the build puts one there) is never the one used.
  const std::string self = ModulePath(nullptr);
  const std::string planted = self.substr(0, self.rfind('\\') + 1) + "version.dll";
  ASSERT_NE(::GetFileAttributesA(planted.c_str()), INVALID_FILE_ATTRIBUTES) << planted;
  HMODULE loaded = ::GetModuleHandleA("version.dll");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(Lower(ModulePath(loaded)), Lower(Module1::SystemDir + "version.dll"));
}

TEST(Win32Platform, ReportListsTheSystemsVersions) {
  const std::string report = Module1::BuildReport();
  const std::string line = "OLEAUT32.DLL        24045121       " +
                           Module1::FileVersionText(Module1::SystemDir + "OLEAUT32.DLL") + "\r\n";
  EXPECT_NE(report.find(line), std::string::npos) << report;
  EXPECT_EQ(report, Module1::BuildReport());
}

}  // namespace
