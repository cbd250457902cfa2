// Wine-style prefixes for the benchmark, made from Wine's own 32-bit DLLs in a temporary
// directory: one with every component of the report present, and one as prefixes are in life,
// with most of them missing among a few thousand other files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Bench {

struct PrefixFile {
  std::string componentName;     // as the report looks it up
  std::filesystem::path path;    // its real name in the prefix
  std::filesystem::path source;  // the Wine DLL it is a copy of
  std::uint64_t size = 0;        // padded where the source was short of the large size
};

class BenchPrefix {
 public:
  // Files that take this much or more count as large; a few components are made at least this
  // large, so that a cost that grew with the file's size would show.
  static constexpr std::uint64_t LargeFileSize = 10ull * 1024 * 1024;
  // Two components that hold the same small DLL, as it is and padded to LargeFileSize, so that
  // a check of one and of the other differ in nothing but the file's size.
  static constexpr std::string_view SizePairSmall = "MSVBVM50.DLL";
  static constexpr std::string_view SizePairLarge = "MSVBVM60.DLL";

  // Every component present under its name in lower case, as a Wine prefix holds system files,
  // and nothing else. Throws std::runtime_error when wineDlls has too few DLLs with a version
  // resource to fill it.
  static BenchPrefix AllPresent(const std::filesystem::path& wineDlls);

  // The components Wine has namesakes of, in lower case, copies of those; a few that
  // programs install, in upper case (as the report lists them) and in mixed case; every other
  // component missing. Empty files under names like Wine's fill the system directory up to
  // entryCount entries.
  static BenchPrefix Realistic(const std::filesystem::path& wineDlls, std::size_t entryCount);

  BenchPrefix(BenchPrefix&& other) noexcept;
  BenchPrefix& operator=(BenchPrefix&&) = delete;
  BenchPrefix(const BenchPrefix&) = delete;
  BenchPrefix& operator=(const BenchPrefix&) = delete;
  ~BenchPrefix();  // removes the whole directory

  [[nodiscard]] const std::filesystem::path& root() const { return root_; }
  [[nodiscard]] const std::filesystem::path& systemDir() const { return systemDir_; }
  // The components that are there, and those that are not, in report order.
  [[nodiscard]] const std::vector<PrefixFile>& files() const { return files_; }
  [[nodiscard]] const std::vector<std::string>& missing() const { return missing_; }
  [[nodiscard]] std::size_t entryCount() const { return entryCount_; }

 private:
  explicit BenchPrefix(std::filesystem::path root);

  std::filesystem::path root_;
  std::filesystem::path systemDir_;
  std::vector<PrefixFile> files_;
  std::vector<std::string> missing_;
  std::size_t entryCount_ = 0;
};

}  // namespace Bench
