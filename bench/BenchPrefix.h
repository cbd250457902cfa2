// A Wine-style prefix for the benchmark, made from Wine's own 32-bit DLLs: every component of
// the report present under its name in lower case, as a Wine prefix holds system files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Bench {

struct PrefixFile {
  std::string componentName;       // as the report looks it up
  std::filesystem::path path;      // its real name in the prefix
  std::filesystem::path source;    // the Wine DLL it is a copy of
  std::uint64_t size = 0;          // padded where the source was short of the large size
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

  // Builds the prefix in a new temporary directory from the DLLs in wineDlls. Throws
  // std::runtime_error when there are too few DLLs with a version resource to fill it.
  static BenchPrefix Build(const std::filesystem::path& wineDlls);

  BenchPrefix(BenchPrefix&& other) noexcept;
  BenchPrefix& operator=(BenchPrefix&&) = delete;
  BenchPrefix(const BenchPrefix&) = delete;
  BenchPrefix& operator=(const BenchPrefix&) = delete;
  ~BenchPrefix();  // removes the whole directory

  [[nodiscard]] const std::filesystem::path& root() const { return root_; }
  [[nodiscard]] const std::vector<PrefixFile>& files() const { return files_; }  // in report order

 private:
  explicit BenchPrefix(std::filesystem::path root) : root_(std::move(root)) {}

  std::filesystem::path root_;
  std::vector<PrefixFile> files_;
};

}  // namespace Bench
