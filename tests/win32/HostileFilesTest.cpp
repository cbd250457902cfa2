// Every hostile file of the reader's tests put where a 32-bit program looks for its components,
// under their names, a few dozen at a time, for BuildReport over the system's own calls, or, when
// DRVCHECK_EXE names the program, for DRVCHECK.EXE's window (whose click runs the same BuildReport
// in a process of its own): each must survive every one of them, and each line must give no
// version or the version the project's reader (and so the Linux build) finds in the file.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/image/HostileImages.h"
#include "tests/support/ImageBuilder.h"
#include "tests/win32/ProgramWindow.h"
#include "version/Components.h"
#include "version/Module1.h"
#include "winapi/Win32Api.h"

namespace {

using ImageTest::HostileFile;
using TestSupport::VersionParts;

std::string VersionText(const VersionParts& parts) {
  std::string text;
  for (std::uint16_t part : parts) text += std::to_string(part);
  return text;
}

// What the project's reader finds in the file: the versions a line may show besides "".
std::set<std::string> ReaderVersions(const TestSupport::Bytes& bytes) {
  std::set<std::string> versions{""};
  const Image::LanguageOrder system =
      Image::PreferredLanguages(::GetUserDefaultUILanguage(), ::GetSystemDefaultUILanguage());
  for (const auto& outcome : {ImageTest::ReadVersion(bytes), ImageTest::ReadVersion(bytes, system)}) {
    if (outcome) versions.insert(VersionText(outcome->fileVersion));
  }
  return versions;
}

// The component names that the system directory does not hold: the files put under them are the
// test's alone. Which ones it used is kept in a list of its own until they are gone again, so
// that a run that did not get to clean up is cleaned up after by the next one.
class BorrowedNames {
 public:
  BorrowedNames() : record_(TempDirectory() + "drvcheck-hostile-files.txt") {
    RemoveLeftOvers();
    for (const Module1::Component& component : Module1::Components) {
      const std::string path = Module1::SystemDir + std::string(component.fileName);
      if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) paths_.push_back(path);
    }
    std::ofstream record(record_);
    for (const std::string& path : paths_) record << path << "\n";
  }
  ~BorrowedNames() {
    bool gone = true;
    for (const std::string& path : paths_) {
      gone = (::DeleteFileA(path.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND) && gone;
    }
    if (gone) ::DeleteFileA(record_.c_str());
  }
  BorrowedNames(const BorrowedNames&) = delete;
  BorrowedNames& operator=(const BorrowedNames&) = delete;

  [[nodiscard]] const std::vector<std::string>& paths() const { return paths_; }

 private:
  static std::string TempDirectory() {
    char temp[MAX_PATH];
    const DWORD length = ::GetTempPathA(MAX_PATH, temp);
    return length > 0 && length < MAX_PATH ? std::string(temp, length) : std::string();
  }

  // Only names of components in the system directory are ever listed, and only those removed.
  void RemoveLeftOvers() const {
    std::ifstream record(record_);
    for (std::string path; std::getline(record, path);) {
      for (const Module1::Component& component : Module1::Components) {
        if (path == Module1::SystemDir + std::string(component.fileName)) ::DeleteFileA(path.c_str());
      }
    }
    record.close();
    ::DeleteFileA(record_.c_str());
  }

  std::string record_;
  std::vector<std::string> paths_;
};

// The report's line for the file at path: what follows the recommended version.
std::string CurrentVersion(const std::string& report, const std::string& path) {
  const std::string name = path.substr(path.rfind('\\') + 1);
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(name + " ", 0) != 0) continue;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line.size() > 35 ? line.substr(35) : std::string();
  }
  return "(no line)";
}

std::wstring ProgramPath() {
  const char* path = std::getenv("DRVCHECK_EXE");
  return path != nullptr ? Win32::Widen(path) : std::wstring();
}

TEST(HostileFiles, EveryOneGivesNoVersionOrTheReadersVersion) {
  Module1::LoadSystemDir();
  const BorrowedNames names;
  // One name holds an intact image whose version changes from round to round, so that each
  // report is known to be a new one; the others hold the hostile files.
  ASSERT_GE(names.paths().size(), 10u) << "too few component names free in " << Module1::SystemDir;
  const auto files = ImageTest::AllHostileFiles();
  const std::size_t perRound = names.paths().size() - 1;

  const std::wstring program = ProgramPath();
  std::optional<TestWin32::ProgramWindow> window;
  if (!program.empty()) {
    window.emplace(program);
    ASSERT_TRUE(window->ready()) << window->error();
  }

  std::ostringstream wrong;
  std::size_t versions = 0;  // of the PE32 and NE files
  for (std::size_t first = 0, round = 0; first < files.size(); first += perRound, ++round) {
    const VersionParts marker{7, 0, static_cast<std::uint16_t>(round), 7};
    ASSERT_TRUE(TestSupport::WriteFile(names.paths()[0],
                                       TestSupport::BuildImageWithVersion(TestSupport::ImageFormat::Pe32, marker)));
    const std::size_t count = std::min(perRound, files.size() - first);
    for (std::size_t i = 0; i < count; ++i) {
      // A file the system's reader kept hold of, after a file it choked on, cannot be replaced.
      ASSERT_TRUE(TestSupport::WriteFile(names.paths()[i + 1], files[first + i].bytes))
          << "cannot replace " << names.paths()[i + 1] << " in round " << round;
    }

    // The report under test: the window's, when there is one, else BuildReport's in this process.
    std::string report;
    if (window) {
      ASSERT_TRUE(window->PressCommand1()) << "DRVCHECK.EXE is gone after round " << round << ", with "
                                           << files[first].name << " to " << files[first + count - 1].name;
      const auto text = window->Text1();
      ASSERT_TRUE(text) << "DRVCHECK.EXE does not answer after round " << round;
      report = Win32::Narrow(*text);
    } else {
      report = Module1::BuildReport();
    }
    ASSERT_EQ(CurrentVersion(report, names.paths()[0]), VersionText(marker)) << report;
    for (std::size_t i = 0; i < count; ++i) {
      const HostileFile& file = files[first + i];
      const std::string shown = CurrentVersion(report, names.paths()[i + 1]);
      if (!shown.empty() && !file.name.starts_with("pe32plus")) ++versions;
      if (!ReaderVersions(file.bytes).contains(shown)) wrong << file.name << ": \"" << shown << "\"\n";
    }
  }
  EXPECT_EQ(wrong.str(), "");
  // The truncations past the version block and the harmless corruptions are read: some 700 of
  // the PE32 and NE files. Not counted are the PE32+ files, which Wine reads as the 64-bit loader
  // maps them in a 64-bit prefix, but in a 32-bit prefix only when they are whole.
  EXPECT_GT(versions, 600u);

  if (window) {
    const auto code = window->Close();
    ASSERT_TRUE(code) << "DRVCHECK.EXE did not end after its window was closed";
    EXPECT_EQ(*code, 0u);
  }
}

}  // namespace
