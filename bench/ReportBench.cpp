// What a check costs, next to the least that any check of the same files must do. Run as
// `make bench`; the targets it prints are ratios within one run, so they hold on a slow machine
// as on a fast one.
//
// Every benchmark runs as many short repetitions (5 ms, or one call where a call takes longer),
// all of them shuffled together, so that a slow or a fast spell of the shared machine falls on
// every benchmark alike; the targets compare medians.
//
// At the start of each run the program records the system calls one check makes on each prefix
// and benchmarks their replay beside the check (the least those calls cost, with no parsing),
// and counts the heap allocations of one check. DRVCHECK_BENCH_ALLOC_SITES=1 in the environment
// prints where those allocations are made.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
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

#include "bench/AllocationCounter.h"
#include "bench/BenchPrefix.h"
#include "bench/ReadCounter.h"
#include "bench/SyscallReplay.h"
#include "platform/Platform.h"
#include "version/Components.h"
#include "version/Module1.h"
#include "wine/Details.h"

namespace {

constexpr const char* WineDlls = "/usr/lib/i386-linux-gnu/wine/i386-windows";

constexpr std::size_t RealisticEntries = 3000;
constexpr std::size_t HugeEntries = 100000;

constexpr std::size_t FloorReadSize = 4096;
// The head the reader takes at open, which holds the DOS and PE headers and the section table
// of Wine's DLLs; past it, a check may read this much more per file.
constexpr std::uint64_t HeaderBytes = 4096;
constexpr std::uint64_t ReadAllowance = 64 * 1024;

constexpr double ReportToFloorTarget = 2.8;
constexpr double RealisticTarget = 1.2;
// A check with Wine's load order (the registry read, the built-ins looked for) against one that
// reads the files on disk.
constexpr double WineLoadOrderTarget = 1.3;
constexpr double HugeDirectoryTarget = 1.2;
constexpr double LargeToSmallTarget = 0.20;
// A check against the replay of its own system calls: what the parsing and the rest may add.
constexpr double ReplayTarget = 1.05;
constexpr std::uint64_t AllocationTarget = 100;
// The paired measurement of a check against its replay: pairs for this long, and at least this
// many whatever they take.
constexpr std::chrono::seconds PairedBudget{4};
constexpr std::size_t LeastPairs = 101;

// Defaults for the run, before the command line so that it can change them. A call in the
// directory of 100,000 entries takes some 60 ms, so those have fewer repetitions.
constexpr int HugeDirectoryRepetitions = 25;
constexpr std::array<const char*, 4> DefaultFlags{
    "--benchmark_min_time=0.005",
    "--benchmark_repetitions=61",
    "--benchmark_enable_random_interleaving=true",
    "--benchmark_report_aggregates_only=true",
};

// ---- what the references do ------------------------------------------------------------------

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

void FailedOpen(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
}

// Every entry of the directory read once, and nothing done with them.
void ScanDirectory(const std::string& dir) {
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = ::readdir(listing)) benchmark::DoNotOptimize(entry);
  ::closedir(listing);
}

// What the two version calls cannot do without to open a file safely, each on its own, with one
// page read each: the size call looks at the name as the report gives it (upper case, not
// there), then looks at the real name, opens it, looks at what it opened and reads; the data call
// looks at the real name, opens it, looks at it and reads. Not a target: it shows how much of
// BuildReport is the file system's.
void OpensOfBothCalls(const std::string& listed, const std::string& real) {
  struct stat info {};
  benchmark::DoNotOptimize(::stat(listed.c_str(), &info));
  benchmark::DoNotOptimize(::stat(real.c_str(), &info));
  OpenStatReadClose(real);
  benchmark::DoNotOptimize(::stat(real.c_str(), &info));
  OpenStatReadClose(real);
}

// The two version calls and the query, as the report makes them, with the handle of the size
// call passed on or 0 in its place.
bool VersionCalls(const std::string& path, bool passHandle) {
  Platform::DWORD handle = 0;
  const Platform::DWORD size = Platform::GetFileVersionInfoSizeA(path.c_str(), &handle);
  if (size == 0) return false;
  std::vector<unsigned char> resource(size);
  if (!Platform::GetFileVersionInfoA(path.c_str(), passHandle ? handle : 0, size, resource.data())) return false;
  void* value = nullptr;
  Platform::UINT length = 0;
  return Platform::VerQueryValueA(resource.data(), "\\", &value, &length) != 0;
}

// ---- the prefixes as the benchmarks see them ---------------------------------------------------

struct Prefix {
  const Bench::BenchPrefix& files;
  std::string systemDir;                   // as the report forms paths, with the separator
  std::vector<std::string> listedPaths;    // every component, as the report looks it up
  std::vector<std::string> presentListed;  // the components there, as the report looks them up
  std::vector<std::string> presentReal;    // and under their real names
  std::vector<std::string> missingListed;

  explicit Prefix(const Bench::BenchPrefix& prefix) : files(prefix), systemDir(prefix.systemDir().string() + "/") {
    for (const Bench::PrefixFile& file : prefix.files()) {
      presentListed.push_back(systemDir + file.componentName);
      presentReal.push_back(file.path.string());
    }
    for (const std::string& name : prefix.missing()) missingListed.push_back(systemDir + name);
    listedPaths = presentListed;
    listedPaths.insert(listedPaths.end(), missingListed.begin(), missingListed.end());
  }

  // The reference of a realistic prefix: one page's look per file that is there, and for each
  // component that is not, the open of its name that fails and one read of the directory.
  void Reference() const {
    for (const std::string& path : presentReal) OpenStatReadClose(path);
    for (const std::string& path : missingListed) {
      FailedOpen(path);
      ScanDirectory(systemDir);
    }
  }
};

// The Wine installation as this machine's is found, and none at all: a check with Wine's load
// order beside one that reads every file as it lies on disk. Switched before each repetition,
// since the benchmarks run shuffled; which names the installation has is looked up again after
// a switch, once.
struct WineChoice {
  Wine::Settings found;
  Wine::Settings none;
};
const WineChoice* wineChoice = nullptr;

// Switches Wine's settings and makes one check untimed, so that the look-ups of the installation's
// built-ins that a switch brings fall on no benchmark: the recorded check is one made after
// another as well.
void ConfigureWarm(const Wine::Settings& settings) {
  Wine::Configure(settings);
  benchmark::DoNotOptimize(Module1::BuildReport());
}

void RunBuildReport(benchmark::State& state, const Bench::BenchPrefix& prefix, bool withWine = true) {
  ::setenv("WINEPREFIX", prefix.root().c_str(), 1);
  ConfigureWarm(withWine ? wineChoice->found : wineChoice->none);
  for (auto _ : state) benchmark::DoNotOptimize(Module1::BuildReport());
  ConfigureWarm(wineChoice->found);
}

const char* Verdict(bool pass) { return pass ? "PASS" : "FAIL"; }

// The state a check is recorded in: the prefix set as RunBuildReport sets it, and one check made
// already, since the first after a switch of the installation looks its names up again.
void PrepareCheck(const Bench::BenchPrefix& prefix) {
  ::setenv("WINEPREFIX", prefix.root().c_str(), 1);
  ConfigureWarm(wineChoice->found);
}

// What one check does on a prefix, recorded at the start of the run.
struct CheckRecord {
  Bench::SyscallReplay replay;
  Bench::AllocationCounts allocations;
};

CheckRecord RecordCheck(const char* what, const Bench::BenchPrefix& prefix, const Bench::ReadCounter& counter) {
  PrepareCheck(prefix);
  std::optional<Bench::SyscallRecording> recording;
  const Bench::ReadTotals kernel = counter.Measure(
      [&] { recording = Bench::SyscallRecording::Of([] { benchmark::DoNotOptimize(Module1::BuildReport()); }); });
  const Bench::AllocationCounts allocations =
      Bench::AllocationCounter::Count([] { benchmark::DoNotOptimize(Module1::BuildReport()); });
  Bench::SyscallReplay replay(std::move(*recording));
  const std::size_t made = replay.Run();

  const Bench::SyscallRecording& calls = replay.recording();
  const std::size_t components = prefix.files().size() + prefix.missing().size();
  std::cout << std::fixed << std::setprecision(1) << what << ": one check makes " << calls.SystemCalls()
            << " system calls and " << calls.Readdirs() << " readdir (" << calls.Summary()
            << "): " << static_cast<double>(calls.SystemCalls()) / static_cast<double>(components)
            << " system calls per component, "
            << static_cast<double>(calls.SystemCalls()) / static_cast<double>(prefix.files().size())
            << " per file there; " << calls.BytesRead() << " bytes read\n"
            << "  replayed " << made << " of " << calls.calls().size() << " calls, " << replay.Differences()
            << " with another outcome; reads recorded " << calls.Reads() << ", by the kernel " << kernel.calls << '\n';
  if (Bench::AllocationsCounted()) {
    std::cout << "  heap allocations of one check: " << allocations.news << " by operator new (" << allocations.newBytes
              << " bytes), " << allocations.mallocs << " by malloc, calloc and realloc (" << allocations.mallocBytes
              << " bytes)\n";
  }
  if (const char* sites = std::getenv("DRVCHECK_BENCH_ALLOC_SITES");
      sites != nullptr && std::string(sites) == "1" && Bench::AllocationsCounted()) {
    std::cout << what << ": ";
    Bench::AllocationCounter::PrintSites(std::cout, [] { benchmark::DoNotOptimize(Module1::BuildReport()); });
  }
  std::cout << std::setprecision(2) << '\n';
  Wine::Configure(wineChoice->found);
  return {std::move(replay), allocations};
}

// Plays the replay once; false when it made fewer calls than recorded, or met another outcome
// (the prefix changed). Such a replay measured something else: its run is marked as an error and
// takes no part in the targets.
bool ReplayAsRecorded(Bench::SyscallReplay& replay) {
  return replay.Run() == replay.recording().calls().size() && replay.Differences() == 0;
}

void RunReplay(benchmark::State& state, Bench::SyscallReplay& replay) {
  for (auto _ : state) {
    if (!ReplayAsRecorded(replay)) {
      state.SkipWithError("the replay did not make the recorded calls with their outcomes");
      break;
    }
  }
}

// ---- a check and its replay in pairs -----------------------------------------------------------

// The check and the replay of its system calls, one right after the other, which of them goes
// first swapped at every pair, so that both meet the machine as it is at that moment. On a shared
// machine, repetitions of a few milliseconds shuffled among the others meet it in different
// states, and their medians move by more than the difference sought. The ratio is the median of
// the pairs' ratios, with the range that holds that median at 95 % confidence (the order
// statistics of a median).
struct PairedRatio {
  std::size_t pairs = 0;
  double median = 0;
  double low = 0;
  double high = 0;
  double checkMicroseconds = 0;   // median
  double replayMicroseconds = 0;  // median
  bool failed = false;            // the replay did not make the recorded calls
  // With DRVCHECK_BENCH_SPLIT: the medians of the time inside the wrapped calls and outside them.
  bool split = false;
  double checkInCalls = 0;
  double checkOutside = 0;
  double replayInCalls = 0;
  double replayOutside = 0;
};
std::map<std::string, PairedRatio> pairedRatios;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

PairedRatio MeasurePairs(const Bench::BenchPrefix& prefix, Bench::SyscallReplay& replay) {
  using Clock = std::chrono::steady_clock;
  const auto elapsed = [](Clock::time_point from) {
    return std::chrono::duration<double, std::micro>(Clock::now() - from).count();
  };
  PrepareCheck(prefix);
  PairedRatio out;
  out.split = std::getenv("DRVCHECK_BENCH_SPLIT") != nullptr;
  Bench::CallTimer::Enable(out.split);
  const auto inCalls = [] { return static_cast<double>(Bench::CallTimer::Nanoseconds()) / 1000; };
  std::vector<double> checks;
  std::vector<double> replays;
  std::vector<double> ratios;
  std::vector<double> checksInCalls;
  std::vector<double> replaysInCalls;
  const Clock::time_point start = Clock::now();
  while (ratios.size() < LeastPairs || Clock::now() - start < PairedBudget) {
    double check = 0;
    double replayed = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const bool checkNow = (turn == 0) == (ratios.size() % 2 == 0);
      const double callsBefore = inCalls();
      const Clock::time_point from = Clock::now();
      if (checkNow) {
        benchmark::DoNotOptimize(Module1::BuildReport());
        check = elapsed(from);
        checksInCalls.push_back(inCalls() - callsBefore);
      } else {
        const bool asRecorded = ReplayAsRecorded(replay);
        replayed = elapsed(from);
        replaysInCalls.push_back(inCalls() - callsBefore);
        if (!asRecorded) {
          Bench::CallTimer::Enable(false);
          out.failed = true;
          return out;
        }
      }
    }
    checks.push_back(check);
    replays.push_back(replayed);
    ratios.push_back(check / replayed);
  }
  Bench::CallTimer::Enable(false);
  out.pairs = ratios.size();
  out.checkMicroseconds = Median(checks);
  out.replayMicroseconds = Median(replays);
  if (out.split) {
    const auto outside = [](const std::vector<double>& all, const std::vector<double>& in) {
      std::vector<double> rest(all.size());
      for (std::size_t i = 0; i < all.size(); ++i) rest[i] = all[i] - in[i];
      return Median(rest);
    };
    out.checkInCalls = Median(checksInCalls);
    out.replayInCalls = Median(replaysInCalls);
    out.checkOutside = outside(checks, checksInCalls);
    out.replayOutside = outside(replays, replaysInCalls);
  }
  std::sort(ratios.begin(), ratios.end());
  const double n = static_cast<double>(ratios.size());
  const auto rank = [&](double r) { return ratios[static_cast<std::size_t>(std::clamp(r, 0.0, n - 1))]; };
  out.median = rank(n / 2);
  out.low = rank(std::floor(n / 2 - 0.98 * std::sqrt(n)));
  out.high = rank(std::ceil(n / 2 + 0.98 * std::sqrt(n)));
  return out;
}

void PrintPaired(const std::string& name, double most) {
  const auto found = pairedRatios.find(name);
  if (found == pairedRatios.end()) return;
  const PairedRatio& r = found->second;
  if (r.failed) {
    std::cout << "FAIL  " << name << ": the replay did not make the recorded calls with their outcomes\n";
    return;
  }
  // Three decimals: two trees' ratios differ by less than a hundredth.
  std::cout << Verdict(r.median <= most) << "  " << name << ": BuildReport / Replay in " << r.pairs
            << " pairs = " << std::setprecision(3) << r.median << " (95 % between " << r.low << " and " << r.high
            << std::setprecision(2) << "; medians " << r.checkMicroseconds << " us / " << r.replayMicroseconds
            << " us; at most " << most << ")\n";
  if (r.split) {
    std::cout << "      inside the calls " << r.checkInCalls << " us / " << r.replayInCalls << " us, outside them "
              << r.checkOutside << " us / " << r.replayOutside << " us (medians; the clock read around each call)\n";
  }
}

void PrintAllocations(const CheckRecord& check) {
  if (!Bench::AllocationsCounted()) {
    std::cout << "      allocations not counted: the sanitizer owns the allocator\n";
    return;
  }
  const std::uint64_t all = check.allocations.news + check.allocations.mallocs;
  std::cout << Verdict(all <= AllocationTarget) << "  allocations per check: " << all << " (" << check.allocations.news
            << " by operator new, " << check.allocations.mallocs << " by malloc; at most " << AllocationTarget << ")\n";
}

benchmark::internal::Benchmark* Register(const std::string& name, std::function<void()> body) {
  return benchmark::RegisterBenchmark(name.c_str(),
                                      [body = std::move(body)](benchmark::State& state) {
                                        for (auto _ : state) body();
                                      })
      ->Unit(benchmark::kMicrosecond);
}

// ---- reporting -------------------------------------------------------------------------------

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

// "a / b = 1.23 us / 1.00 us = 1.23" for two benchmarks that ran; nothing when either did not.
struct Ratio {
  double value = 0;
  std::string text;
};

std::optional<Ratio> RatioOf(const MedianReporter& reporter, const std::string& a, const std::string& b) {
  const auto ta = reporter.Time(a);
  const auto tb = reporter.Time(b);
  if (!ta || !tb) return std::nullopt;
  std::ostringstream text;
  text << std::fixed << std::setprecision(2) << a << " / " << b << " = " << *ta << " us / " << *tb
       << " us = " << *ta / *tb;
  return Ratio{*ta / *tb, text.str()};
}

void PrintTarget(const MedianReporter& reporter, const std::string& a, const std::string& b, double most) {
  if (const auto ratio = RatioOf(reporter, a, b)) {
    std::cout << Verdict(ratio->value <= most) << "  " << ratio->text << " (at most " << most << ")\n";
  }
}

void PrintReference(const MedianReporter& reporter, const std::string& a, const std::string& b) {
  if (const auto ratio = RatioOf(reporter, a, b)) std::cout << "      " << ratio->text << '\n';
}

const Bench::PrefixFile& FileOf(const Bench::BenchPrefix& prefix, std::string_view component) {
  const auto& files = prefix.files();
  const auto found =
      std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.componentName == component; });
  if (found == files.end()) throw std::runtime_error("no " + std::string(component) + " in the prefix");
  return *found;
}

// A component of the prefix that is there under a spelling neither as listed nor in lower case.
const Bench::PrefixFile& MixedCaseFile(const Bench::BenchPrefix& prefix) {
  for (const Bench::PrefixFile& file : prefix.files()) {
    const std::string name = file.path.filename().string();
    const bool lower = std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    if (name != file.componentName && !lower) return file;
  }
  throw std::runtime_error("no component in mixed case in the prefix");
}

// Prints what FileVersionText reads of each file; true when every file stays in the allowance.
bool ReportBytesRead(const Bench::BenchPrefix& prefix, const Bench::ReadCounter& counter) {
  std::cout << "Reads per file of one FileVersionText (by /proc/thread-self/io):\n"
            << std::left << std::setw(13) << "component" << ' ' << std::setw(20) << "copy of" << std::right << ' '
            << std::setw(10) << "size" << ' ' << std::setw(14) << "version" << ' ' << std::setw(6) << "bytes" << ' '
            << std::setw(5) << "reads" << '\n';
  std::uint64_t most = 0;
  std::uint64_t total = 0;
  std::size_t unversioned = 0;
  const std::string systemDir = prefix.systemDir().string() + "/";
  for (const Bench::PrefixFile& file : prefix.files()) {
    std::string version;
    const Bench::ReadTotals read =
        counter.Measure([&] { version = Module1::FileVersionText(systemDir + file.componentName); });
    if (version.empty()) ++unversioned;
    most = std::max(most, read.bytes);
    total += read.bytes;
    std::cout << std::left << std::setw(13) << file.componentName << ' ' << std::setw(20)
              << file.source.filename().string() << std::right << ' ' << std::setw(10) << file.size << ' '
              << std::setw(14) << (version.empty() ? "-" : version) << ' ' << std::setw(6) << read.bytes << ' '
              << std::setw(5) << read.calls << '\n';
  }
  std::cout << "mean " << total / prefix.files().size() << " bytes, most " << most << " bytes per file\n\n";
  if (unversioned > 0) {
    std::cout << "warning: " << unversioned << " files gave no version; the timings below undercount\n\n";
  }
  return most <= HeaderBytes + ReadAllowance;
}

void Describe(const char* what, const Bench::BenchPrefix& prefix) {
  std::uint64_t totalSize = 0;
  for (const auto& file : prefix.files()) totalSize += file.size;
  std::cout << what << ": " << prefix.systemDir().string() << ", " << prefix.entryCount() << " entries; "
            << prefix.files().size() << " of the " << prefix.files().size() + prefix.missing().size()
            << " components there (" << totalSize << " bytes)";
  if (prefix.files().size() < 20) {
    std::cout << ':';
    for (const auto& file : prefix.files()) std::cout << ' ' << file.path.filename().string();
  }
  std::cout << "\n";
}

// A check of the prefix with Wine's load order and without it, and the replay of its calls:
// BuildReport<suffix>, BuildReport<suffix>_withoutWine and Replay<suffix>.
void RegisterChecks(const std::string& suffix, const Bench::BenchPrefix& prefix, CheckRecord& check) {
  benchmark::RegisterBenchmark(("BuildReport" + suffix).c_str(), [&prefix](benchmark::State& state) {
    RunBuildReport(state, prefix);
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(("BuildReport" + suffix + "_withoutWine").c_str(), [&prefix](benchmark::State& state) {
    RunBuildReport(state, prefix, false);
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(("Replay" + suffix).c_str(), [&check](benchmark::State& state) {
    RunReplay(state, check.replay);
  })->Unit(benchmark::kMicrosecond);
  // Once, with its own loop of pairs; its own time is of no interest.
  const std::string paired = "Paired" + suffix;
  benchmark::RegisterBenchmark(paired.c_str(),
                               [&prefix, &check, paired](benchmark::State& state) {
                                 for (auto _ : state) pairedRatios[paired] = MeasurePairs(prefix, check.replay);
                                 ConfigureWarm(wineChoice->found);
                               })
      ->Iterations(1)
      ->Repetitions(1)
      ->Unit(benchmark::kMillisecond);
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
    const Bench::BenchPrefix all = Bench::BenchPrefix::AllPresent(WineDlls);
    const Bench::BenchPrefix realistic = Bench::BenchPrefix::Realistic(WineDlls, RealisticEntries);
    const Bench::BenchPrefix huge = Bench::BenchPrefix::Realistic(WineDlls, HugeEntries);
    Describe("All present", all);
    Describe("Realistic", realistic);
    Describe("Realistic, large", huge);
    std::cout << '\n';

    const bool bytesPass = ReportBytesRead(all, counter);
    WineChoice choice;
    choice.found.builtins = Wine::Builtins();
    choice.none.builtins = Wine::BuiltinDirectories{"/nonexistent/no-wine", "the benchmark", {}};
    wineChoice = &choice;
    std::cout << "Wine's built-ins: "
              << (choice.found.builtins->main.empty() ? "none found" : choice.found.builtins->main) << "\n\n";

    const Prefix allPaths(all);
    const Prefix realisticPaths(realistic);
    const Prefix hugePaths(huge);
    CheckRecord allCheck = RecordCheck("All present", all, counter);
    CheckRecord realisticCheck = RecordCheck("Realistic", realistic, counter);

    // 1. Every component present.
    RegisterChecks("", all, allCheck);
    Register("Floor", [&allPaths] {
      for (const std::string& path : allPaths.presentReal) OpenStatReadClose(path);
    });
    Register("OpensOfBothCalls", [&allPaths] {
      for (std::size_t i = 0; i < allPaths.presentReal.size(); ++i) {
        OpensOfBothCalls(allPaths.presentListed[i], allPaths.presentReal[i]);
      }
    });
    for (const bool passHandle : {true, false}) {
      Register(passHandle ? "VersionCalls_handle" : "VersionCalls_noHandle", [&allPaths, passHandle] {
        for (const std::string& path : allPaths.listedPaths) benchmark::DoNotOptimize(VersionCalls(path, passHandle));
      });
    }

    // 2. A realistic prefix.
    RegisterChecks("_realistic", realistic, realisticCheck);
    Register("Reference_realistic", [&realisticPaths] { realisticPaths.Reference(); });
    for (const bool passHandle : {true, false}) {
      Register(passHandle ? "VersionCalls_handle_realistic" : "VersionCalls_noHandle_realistic",
               [&realisticPaths, passHandle] {
                 for (const std::string& path : realisticPaths.listedPaths) {
                   benchmark::DoNotOptimize(VersionCalls(path, passHandle));
                 }
               });
    }

    // 3. The file's size, and the directory's.
    const Bench::PrefixFile& padded = FileOf(all, Bench::BenchPrefix::SizePairLarge);
    const Bench::PrefixFile& unpadded = FileOf(all, Bench::BenchPrefix::SizePairSmall);
    const auto largest = std::max_element(all.files().begin(), all.files().end(),
                                          [](const auto& a, const auto& b) { return a.size < b.size; });
    const auto fileVersionText = [](std::string path) {
      return [path = std::move(path)] { benchmark::DoNotOptimize(Module1::FileVersionText(path)); };
    };
    Register("FileVersionText_padded", fileVersionText(allPaths.systemDir + padded.componentName));
    Register("FileVersionText_unpadded", fileVersionText(allPaths.systemDir + unpadded.componentName));
    Register("FileVersionText_largest", fileVersionText(allPaths.systemDir + largest->componentName));

    const std::string& missing3k = realisticPaths.missingListed.front();
    const std::string& missingHuge = hugePaths.missingListed.front();
    const Bench::PrefixFile& mixedHuge = MixedCaseFile(huge);
    Register("FileVersionText_missing_3000", fileVersionText(missing3k));
    Register("MissingReference_3000", [&realisticPaths, &missing3k] {
      FailedOpen(missing3k);
      ScanDirectory(realisticPaths.systemDir);
    });
    Register("FileVersionText_missing_100000", fileVersionText(missingHuge))->Repetitions(HugeDirectoryRepetitions);
    Register("MissingReference_100000", [&hugePaths, &missingHuge] {
      FailedOpen(missingHuge);
      ScanDirectory(hugePaths.systemDir);
    })->Repetitions(HugeDirectoryRepetitions);
    Register("FileVersionText_mixedCase_100000", fileVersionText(hugePaths.systemDir + mixedHuge.componentName))
        ->Repetitions(HugeDirectoryRepetitions);
    Register("MixedCaseReference_100000", [&hugePaths, &mixedHuge] {
      ScanDirectory(hugePaths.systemDir);
      OpenStatReadClose(mixedHuge.path.string());
    })->Repetitions(HugeDirectoryRepetitions);

    MedianReporter reporter(::isatty(STDOUT_FILENO) != 0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::cout << std::fixed << std::setprecision(2) << "\nTargets (median real times of this run):\n"
              << "1. All " << all.files().size() << " components present, in lower case:\n";
    PrintPaired("Paired", ReplayTarget);
    PrintReference(reporter, "BuildReport", "Replay");
    PrintAllocations(allCheck);
    PrintTarget(reporter, "BuildReport", "Floor", ReportToFloorTarget);
    PrintReference(reporter, "Replay", "Floor");
    PrintReference(reporter, "BuildReport", "OpensOfBothCalls");
    PrintReference(reporter, "OpensOfBothCalls", "Floor");
    PrintReference(reporter, "VersionCalls_noHandle", "VersionCalls_handle");
    PrintTarget(reporter, "BuildReport", "BuildReport_withoutWine", WineLoadOrderTarget);
    std::cout << "2. " << realistic.missing().size() << " of " << Module1::Components.size() << " components missing, "
              << realistic.entryCount() << " entries:\n";
    PrintPaired("Paired_realistic", ReplayTarget);
    PrintReference(reporter, "BuildReport_realistic", "Replay_realistic");
    PrintAllocations(realisticCheck);
    PrintTarget(reporter, "BuildReport_realistic", "Reference_realistic", RealisticTarget);
    PrintReference(reporter, "Replay_realistic", "Reference_realistic");
    PrintReference(reporter, "VersionCalls_noHandle_realistic", "VersionCalls_handle_realistic");
    PrintTarget(reporter, "BuildReport_realistic", "BuildReport_realistic_withoutWine", WineLoadOrderTarget);
    std::cout << "3. The file's size and the directory's:\n";
    if (const auto sizes = RatioOf(reporter, "FileVersionText_padded", "FileVersionText_unpadded")) {
      const double spread = std::max(sizes->value, 1 / sizes->value) - 1;
      std::cout << Verdict(spread <= LargeToSmallTarget) << "  " << sizes->text << " (" << padded.size << " vs "
                << unpadded.size << " bytes, the same " << padded.source.filename().string() << "; at most "
                << LargeToSmallTarget * 100 << "% apart)\n";
    }
    PrintTarget(reporter, "FileVersionText_missing_100000", "MissingReference_100000", HugeDirectoryTarget);
    PrintTarget(reporter, "FileVersionText_mixedCase_100000", "MixedCaseReference_100000", HugeDirectoryTarget);
    PrintReference(reporter, "FileVersionText_missing_3000", "MissingReference_3000");
    const auto small = reporter.Time("FileVersionText_missing_3000");
    const auto large = reporter.Time("FileVersionText_missing_100000");
    if (small && large) {
      std::cout << "      a missing name per entry: " << std::setprecision(3)
                << *small * 1000 / static_cast<double>(realistic.entryCount()) << " ns at " << realistic.entryCount()
                << " entries, " << *large * 1000 / static_cast<double>(huge.entryCount()) << " ns at "
                << huge.entryCount() << std::setprecision(2) << '\n';
    }
    std::cout << Verdict(bytesPass) << "  bytes read per file at most headers (" << HeaderBytes << ") + "
              << ReadAllowance << '\n';
    std::cout << "For comparison, two different images:\n";
    PrintReference(reporter, "FileVersionText_largest", "FileVersionText_unpadded");
    std::cout << "      (" << largest->componentName << ", a copy of " << largest->source.filename().string() << ", "
              << largest->size << " bytes)\n";
  } catch (const std::exception& error) {
    std::cerr << "drvcheck_bench: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
