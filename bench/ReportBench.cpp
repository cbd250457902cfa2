// What a check costs, next to the least that any check of the same 48 files must do: open each
// one, look at it, read its first page, close it. Run as `make bench`; the targets it prints
// are ratios within one run, so they hold on a slow machine as on a fast one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchPrefix.h"
#include "bench/ReadCounter.h"
#include "version/Module1.h"

namespace {

constexpr const char* WineDlls = "/usr/lib/i386-linux-gnu/wine/i386-windows";

constexpr std::size_t FloorReadSize = 4096;
// The head the reader takes at open, which holds the DOS and PE headers and the section table
// of Wine's DLLs; past it, a check may read this much more per file.
constexpr std::uint64_t HeaderBytes = 4096;
constexpr std::uint64_t ReadAllowance = 64 * 1024;
constexpr double ReportToFloorTarget = 3.0;
constexpr double LargeToSmallTarget = 0.20;

// Defaults for the run, before the command line so that it can change them: repetitions in
// random order, so that a slow spell of the machine falls on all of them alike; the median of
// each is what the targets compare.
constexpr std::array<const char*, 3> DefaultFlags{
    "--benchmark_repetitions=9",
    "--benchmark_enable_random_interleaving=true",
    "--benchmark_report_aggregates_only=true",
};

constexpr const char* BuildReportName = "BuildReport";
constexpr const char* FloorName = "OpenStatReadClose";
constexpr const char* TwoLookupsName = "TwoLookups";
constexpr const char* PaddedName = "FileVersionText_padded";
constexpr const char* UnpaddedName = "FileVersionText_unpadded";
constexpr const char* LargestName = "FileVersionText_largest";

// The least any look at one file's headers costs.
void OpenStatReadClose(const std::string& path) {
  static std::array<std::uint8_t, FloorReadSize> page;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  benchmark::DoNotOptimize(::fstat(fd, &info));
  benchmark::DoNotOptimize(::pread(fd, page.data(), page.size(), 0));
  ::close(fd);
}

// What the two version calls per file cannot do without, each on its own: the size call tries
// the name as the report gives it (upper case, not there), then opens, looks at and reads the file
// by its real name; the data call opens it again by the name the size call found. Not a target;
// it shows how much of BuildReport is the file system's.
void TwoLookups(const std::vector<std::string>& givenNames, const std::vector<std::string>& realNames) {
  for (std::size_t i = 0; i < givenNames.size(); ++i) {
    const int missing = ::open(givenNames[i].c_str(), O_RDONLY | O_CLOEXEC);
    if (missing >= 0) ::close(missing);
    OpenStatReadClose(realNames[i]);
    OpenStatReadClose(realNames[i]);
  }
}

// The console table as usual, and each benchmark's median real time kept for the targets (a
// single run's own time when there are no repetitions).
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  explicit MedianReporter(bool color) : ConsoleReporter(color ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (median || single) times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
  }

  // Nothing when the benchmark did not run (filtered out on the command line).
  [[nodiscard]] std::optional<double> Time(const std::string& name) const {
    const auto found = times_.find(name);
    if (found == times_.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::map<std::string, double> times_;
};

const char* Verdict(bool pass) { return pass ? "PASS" : "FAIL"; }

const Bench::PrefixFile& FileOf(const Bench::BenchPrefix& prefix, std::string_view component) {
  const auto& files = prefix.files();
  const auto found = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.componentName == component; });
  if (found == files.end()) throw std::runtime_error("no " + std::string(component) + " in the prefix");
  return *found;
}

void RegisterFileVersionText(const char* name, const Bench::PrefixFile& file) {
  benchmark::RegisterBenchmark(name, [path = Module1::SystemDir + file.componentName](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Module1::FileVersionText(path));
  })->Unit(benchmark::kMicrosecond);
}

// FileVersionText on a large and on a small file: how far apart their times are, as a fraction
// of the faster one, and a line that says so; nothing when either did not run.
struct SizeComparison {
  double spread = 0;
  std::string text;
};

std::optional<SizeComparison> CompareSizes(const MedianReporter& reporter, const char* largeName,
                                           const Bench::PrefixFile& large, const char* smallName,
                                           const Bench::PrefixFile& small) {
  const auto largeTime = reporter.Time(largeName);
  const auto smallTime = reporter.Time(smallName);
  if (!largeTime || !smallTime) return std::nullopt;
  const double spread = std::max(*largeTime, *smallTime) / std::min(*largeTime, *smallTime) - 1.0;
  std::ostringstream text;
  text << std::fixed << std::setprecision(2) << "FileVersionText on " << large.componentName << " ("
       << large.source.filename().string() << ", " << large.size << " bytes) vs " << small.componentName << " ("
       << small.source.filename().string() << ", " << small.size << " bytes) = " << *largeTime << " us vs "
       << *smallTime << " us, " << spread * 100 << "% apart";
  return SizeComparison{spread, text.str()};
}

// Prints what FileVersionText reads of each file; true when every file stays in the allowance.
bool ReportBytesRead(const Bench::BenchPrefix& prefix, const Bench::ReadCounter& counter) {
  std::cout << "Reads per file of one FileVersionText (by /proc/thread-self/io):\n"
            << std::left << std::setw(13) << "component" << ' ' << std::setw(20) << "copy of" << std::right
            << ' ' << std::setw(10) << "size" << ' ' << std::setw(14) << "version" << ' ' << std::setw(6)
            << "bytes" << ' ' << std::setw(5) << "reads" << '\n';
  std::uint64_t most = 0;
  std::uint64_t total = 0;
  std::size_t unversioned = 0;
  for (const Bench::PrefixFile& file : prefix.files()) {
    std::string version;
    const Bench::ReadTotals read =
        counter.Measure([&] { version = Module1::FileVersionText(Module1::SystemDir + file.componentName); });
    if (version.empty()) ++unversioned;
    most = std::max(most, read.bytes);
    total += read.bytes;
    std::cout << std::left << std::setw(13) << file.componentName << ' ' << std::setw(20)
              << file.source.filename().string() << std::right << ' ' << std::setw(10) << file.size << ' '
              << std::setw(14) << (version.empty() ? "-" : version) << ' ' << std::setw(6) << read.bytes
              << ' ' << std::setw(5) << read.calls << '\n';
  }
  std::cout << "mean " << total / prefix.files().size() << " bytes, most " << most << " bytes per file\n\n";
  if (unversioned > 0) {
    std::cout << "warning: " << unversioned << " files gave no version; the timings below undercount\n\n";
  }
  return most <= HeaderBytes + ReadAllowance;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args{argv[0]};
  for (const char* flag : DefaultFlags) args.push_back(const_cast<char*>(flag));
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  try {
    const Bench::ReadCounter counter;
    const Bench::BenchPrefix prefix = Bench::BenchPrefix::Build(WineDlls);
    ::setenv("WINEPREFIX", prefix.root().c_str(), 1);
    Module1::LoadSystemDir();

    const auto& files = prefix.files();
    std::uint64_t totalSize = 0;
    for (const auto& file : files) totalSize += file.size;
    std::cout << "Prefix " << prefix.root().string() << ": " << files.size() << " files, " << totalSize
              << " bytes; system directory " << Module1::SystemDir << "\n\n";

    const bool bytesPass = ReportBytesRead(prefix, counter);

    std::vector<std::string> realNames;
    std::vector<std::string> givenNames;
    for (const auto& file : files) {
      realNames.push_back(file.path.string());
      givenNames.push_back(Module1::SystemDir + file.componentName);
    }
    // The target compares one image at two sizes. The largest file of the prefix against the
    // small one is shown too: different images, whose resource trees differ as well.
    const Bench::PrefixFile& padded = FileOf(prefix, Bench::BenchPrefix::SizePairLarge);
    const Bench::PrefixFile& unpadded = FileOf(prefix, Bench::BenchPrefix::SizePairSmall);
    const auto largest = std::max_element(files.begin(), files.end(),
                                          [](const auto& a, const auto& b) { return a.size < b.size; });

    const auto unit = benchmark::kMicrosecond;
    benchmark::RegisterBenchmark(BuildReportName, [](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(Module1::BuildReport());
    })->Unit(unit);
    benchmark::RegisterBenchmark(FloorName, [&realNames](benchmark::State& state) {
      for (auto _ : state) {
        for (const std::string& path : realNames) OpenStatReadClose(path);
      }
    })->Unit(unit);
    benchmark::RegisterBenchmark(TwoLookupsName, [&givenNames, &realNames](benchmark::State& state) {
      for (auto _ : state) TwoLookups(givenNames, realNames);
    })->Unit(unit);
    RegisterFileVersionText(PaddedName, padded);
    RegisterFileVersionText(UnpaddedName, unpadded);
    RegisterFileVersionText(LargestName, *largest);

    MedianReporter reporter(::isatty(STDOUT_FILENO) != 0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::cout << std::fixed << std::setprecision(2) << "\nTargets (median real times of this run):\n";
    const auto report = reporter.Time(BuildReportName);
    const auto floor = reporter.Time(FloorName);
    if (report && floor) {
      const double ratio = *report / *floor;
      std::cout << Verdict(ratio <= ReportToFloorTarget) << "  BuildReport / floor = " << *report << " us / "
                << *floor << " us = " << ratio << " (at most " << ReportToFloorTarget << ")\n";
    }
    if (const auto lookups = reporter.Time(TwoLookupsName); lookups && report && floor) {
      std::cout << "      the opens of both calls alone = " << *lookups << " us = " << *lookups / *floor
                << " x floor; BuildReport = " << *report / *lookups << " x that\n";
    }
    if (const auto sizes = CompareSizes(reporter, PaddedName, padded, UnpaddedName, unpadded)) {
      std::cout << Verdict(sizes->spread <= LargeToSmallTarget) << "  " << sizes->text << " (at most "
                << LargeToSmallTarget * 100 << "%)\n";
    }
    std::cout << Verdict(bytesPass) << "  bytes read per file at most headers (" << HeaderBytes << ") + "
              << ReadAllowance << '\n';
    if (const auto sizes = CompareSizes(reporter, LargestName, *largest, UnpaddedName, unpadded)) {
      std::cout << "\nFor comparison, two different images:\n      " << sizes->text << '\n';
    }
  } catch (const std::exception& error) {
    std::cerr << "drvcheck_bench: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
