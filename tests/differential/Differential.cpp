// The reader against the system's VERSION.DLL on mutants of small images and real DLLs: the
// Linux stand-ins through Module1::FileVersionText in this process, the system through the
// Windows build's probe under Wine, on the same files. Prints the figures and the disagreements
// grouped by field and kind, one example file of each group kept; fails on any disagreement
// that is not one of the kept mends.
//
//   drvcheck_differential [--mutants N] [--seed S[,S...]] [--out DIR] [--reader-only]
//                         [--probe EXE --wine-run SCRIPT --wine-build DIR] [--wine-dlls DIR]...
//   drvcheck_differential --files FILE... [--locale L] [--probe ...]   both answers for files
//   drvcheck_differential --bases DIR [--wine-dlls DIR]...            writes the intact bases
//
// Several seeds (--seed 1,2,3) make a run of N mutants each.
// --reader-only reads the mutants with the reader alone (under the sanitizers, say) and checks
// only what holds for any file: a version text is "" or four decimal parts.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/VersionResource.h"
#include "platform/posix/UserLanguage.h"
#include "tests/differential/KeptMends.h"
#include "tests/differential/Mutants.h"
#include "tests/differential/SystemProbe.h"
#include "version/Module1.h"

namespace fs = std::filesystem;
using namespace Differential;

namespace {

// Caps how many mutants lie in the scratch directory and go to the probes in one round. 3000
// recipes of a single locale make one batch of 2000 and one of 1000.
constexpr std::size_t BatchSize = 2000;

// What the command line asks for; the defaults alone are not a valid run, since without
// --reader-only the three parts of probe must be given too. An empty out means that no example
// files are kept, and a non-empty files or basesOut replaces the mutant run altogether.
struct Options {
  std::size_t mutants = 3000;
  std::vector<std::uint64_t> seeds = {1};
  fs::path out;
  bool readerOnly = false;
  bool list = false;  // every answer, one line a file
  ProbeCommand probe;
  std::vector<std::string> wineDlls;
  std::vector<std::string> files;  // --files: just these, under locale
  std::string locale = Locales.front();
  fs::path basesOut;
};

// Reads the arguments from left to right and checks only at the end what they need together, so
// their order does not matter. Errors leave as exceptions, also from std::stoul and std::stoull on
// text that is no number, and main turns them into exit code 2.
Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Captures i by reference: taking a value also moves the loop past it, so that it is not read
    // as an option next.
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--mutants") {
      o.mutants = std::stoul(value());
    } else if (arg == "--seed") {
      // The default seed has to go first, or --seed 5 would run seeds 1 and 5. A second --seed
      // replaces the first for the same reason.
      o.seeds.clear();
      const std::string list = value();
      // With "1,2" the first round takes "1" and sets start to 2, the second finds no comma, takes
      // "2" up to the end and sets start to 4, past the size of 3. The <= lets an empty piece
      // through, as after a trailing comma, and std::stoull then throws on it.
      for (std::size_t start = 0; start <= list.size();) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        o.seeds.push_back(std::stoull(list.substr(start, comma - start)));
        start = comma + 1;
      }
    } else if (arg == "--out") {
      o.out = value();
    } else if (arg == "--list") {
      o.list = true;
    } else if (arg == "--reader-only") {
      o.readerOnly = true;
    } else if (arg == "--probe") {
      o.probe.probe = value();
    } else if (arg == "--wine-run") {
      o.probe.wineRun = value();
    } else if (arg == "--wine-build") {
      o.probe.workingDirectory = value();
    } else if (arg == "--wine-dlls") {
      o.wineDlls.push_back(value());
    } else if (arg == "--locale") {
      o.locale = value();
    } else if (arg == "--bases") {
      o.basesOut = value();
      // Writing the bases asks the system nothing, so this lets the check for the probe's options
      // pass.
      o.readerOnly = true;
    } else if (arg == "--files") {
      while (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) o.files.push_back(argv[++i]);
    } else {
      throw std::invalid_argument("unknown argument " + arg);
    }
  }
  // --files without --probe shows the reader's answers alone instead of being refused for the
  // missing probe.
  if (!o.readerOnly && !o.files.empty() && o.probe.probe.empty()) o.readerOnly = true;
  if (!o.readerOnly && (o.probe.probe.empty() || o.probe.wineRun.empty() || o.probe.workingDirectory.empty())) {
    throw std::invalid_argument("--probe, --wine-run and --wine-build are needed unless --reader-only");
  }
  return o;
}

// Accepts the empty text or digits only: the four parts stand next to each other without dots. The
// shortest is four parts of one digit, such as "1000" for 1, 0, 0, 0; the longest is four times
// 65535, which makes 20 digits.
bool IsVersionText(const std::string& text) {
  if (text.empty()) return true;
  if (text.size() < 4 || text.size() > 20) return false;
  return text.find_first_not_of("0123456789") == std::string::npos;
}

// Z:\ is the root of the Linux file system in every Wine prefix.
std::string WindowsPath(const fs::path& path) {
  // The absolute path starts with a slash, so "Z:" is enough of a prefix: /tmp/a.dll becomes
  // Z:\tmp\a.dll.
  std::string text = "Z:" + fs::absolute(path).string();
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

// Expects two texts that differ. The empty ones are tested first, so the last line is reached only
// when both sides give a version.
std::string Kind(const std::string& system, const std::string& ours) {
  if (ours.empty()) return "system gives a version, we give \"\"";
  if (system.empty()) return "we give a version, the system gives \"\"";
  return "two different versions";
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The names serve as keys of Tally::failures as well as text for the report, so two outcomes with
// the same name would be counted as one. Without a default label the compiler can point out an
// outcome that has no case here.
const char* FailureName(SystemAnswer::Outcome outcome) {
  switch (outcome) {
    case SystemAnswer::Outcome::Crashed: return "crash";
    case SystemAnswer::Outcome::Hung: return "hang";
    case SystemAnswer::Outcome::Oversize: return "size call asks for gigabytes";
    case SystemAnswer::Outcome::Overrun: return "data call writes past the buffer";
    case SystemAnswer::Outcome::Outside: return "root value outside the buffer";
    case SystemAnswer::Outcome::Unwritten: return "answer made of bytes the data call never wrote";
    case SystemAnswer::Outcome::Answered: break;
  }
  return "answered";
}

// One line of the report: how often a key came up, and the first mutant that brought it up.
struct Group {
  std::size_t count = 0;
  std::string example;
};

// Collects the results of all batches. The maps are sorted by key, so the report lists its groups
// in the same order whatever order they turned up in.
class Tally {
 public:
  explicit Tally(fs::path out) : out_(std::move(out)) {}

  // Counts the mutant under key and, for the first one of that key only, describes it and writes
  // its bytes to the output directory. A mutant added to two maps can therefore be written twice,
  // under two numbers.
  void add(std::map<std::string, Group>& groups, const std::string& key, const Mutant& mutant,
           const std::string& baseName, const std::string& detail) {
    Group& group = groups[key];
    // The old count is what is tested, so every call is counted while only the first goes on to
    // make an example.
    if (group.count++ > 0) return;
    group.example = baseName + ": " + mutant.change + "; " + detail;
    if (out_.empty()) return;
    // The number runs on over all maps, so examples of different groups do not overwrite each
    // other.
    const fs::path file = out_ / ("example-" + std::to_string(++examples_) + ".dll");
    // A failed write does not stop the run; the example merely names no file.
    if (TestSupport::WriteFile(file, mutant.bytes)) group.example += " [" + file.filename().string() + "]";
  }

  // The maps with "Class" in their name are keyed by class alone, for the short summary;
  // disagreements and mends add the mutant's group to the key. The last two are keyed by the group
  // only.
  std::map<std::string, Group> disagreements, disagreementClasses, mends, mendClasses, unsafe, buildDiffers;
  std::map<std::string, std::size_t> failures, records;
  std::size_t agreements = 0, refusedFailures = 0, mendCount = 0;

 private:
  fs::path out_;
  std::size_t examples_ = 0;
};

void PrintGroups(const char* title, const std::map<std::string, Group>& groups) {
  if (groups.empty()) return;
  std::printf("\n%s:\n", title);
  for (const auto& [key, group] : groups) {
    std::printf("  %6zu  %s\n          e.g. %s\n", group.count, key.c_str(), group.example.c_str());
  }
}

// Sums the counts, not the keys: two groups of 3 and 4 mutants give 7.
std::size_t Total(const std::map<std::string, Group>& groups) {
  std::size_t total = 0;
  for (const auto& [key, group] : groups) total += group.count;
  return total;
}

// Quotes a real answer, so that an empty version shows as "" and cannot be mistaken for the name
// of a failure, which stands unquoted.
std::string SystemText(const SystemAnswer& answer) {
  return answer.outcome == SystemAnswer::Outcome::Answered ? Quoted(answer.system) : FailureName(answer.outcome);
}

std::string RefusalName(Image::Refusal why) {
  switch (why) {
    case Image::Refusal::None: return "none";
    case Image::Refusal::NotAnImage: return "not an image";
    case Image::Refusal::TooManySections: return "too many sections";
    case Image::Refusal::NoResources: return "no resources";
    case Image::Refusal::NoVersion: return "no version";
    case Image::Refusal::OutsideImage: return "outside the image";
    case Image::Refusal::EmptyData: return "empty data";
    case Image::Refusal::RootValueIsText: return "root value is text";
    case Image::Refusal::VersionOutsideBlock: return "the mark on the version";
    case Image::Refusal::NotTheRecord: return "not the record";
    case Image::Refusal::VersionOutsideData: return "version outside the data";
    case Image::Refusal::NeBlockOfTheWrongForm: return "NE block of the 32-bit form";
    case Image::Refusal::HeadersOverwritten: return "a section over the headers";
    case Image::Refusal::ReadPastSeekLimit: return "a read past the system's seek";
    case Image::Refusal::ImageTooLarge: return "an image only some processes map";
  }
  return "?";
}

// Why the reader gives "", for the report.
std::string WhyOurs(std::span<const std::uint8_t> file, const Image::LanguageOrder& languages,
                    const std::string& ours) {
  if (!ours.empty()) return "";
  return " (" + RefusalName(WhyNoVersion(file, languages)) + ")";
}

// Both answers for the files given, one line each, and why the reader finds no version: for
// looking into an example.
int ReadFiles(const Options& options) {
  // The results are only printed: the return value is 0 even where the two sides differ.
  std::vector<std::string> windowsPaths;
  for (const std::string& file : options.files) windowsPaths.push_back(WindowsPath(file));
  std::vector<SystemAnswer> answers;
  if (!options.readerOnly) {
    // The process ID in the name keeps two runs at the same time from sharing a list file.
    const fs::path list = fs::temp_directory_path() / ("drvcheck-differential-files-" + std::to_string(::getpid()));
    answers = AskSystem(options.probe, windowsPaths, list.string(), options.locale);
    fs::remove(list);
    // Also takes away the file of the same name with .err added; fs::remove merely returns false
    // when there is none.
    fs::remove(list.string() + ".err");
  }
  ::setenv("LC_ALL", options.locale.c_str(), 1);
  // Comes after LC_ALL is set, in the same order as in Run. These languages serve only to explain
  // a refusal; FileVersionText is given nothing but the path.
  const Platform::Posix::ResourceLanguages ui = Platform::Posix::UserResourceLanguages();
  const Image::LanguageOrder languages = Image::PreferredLanguages(ui.user, ui.system, ui.parent);
  for (std::size_t i = 0; i < options.files.size(); ++i) {
    std::string ours = Module1::FileVersionText(options.files[i]);
    if (ours.empty()) {
      std::ifstream in(options.files[i], std::ios::binary);
      // The extra parentheses around the first iterator are needed: without them the line would
      // declare a function instead of a vector.
      const TestSupport::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ours = "\"\" (" + RefusalName(WhyNoVersion(bytes, languages)) + ")";
      std::printf("%s\t%s\twe %s\n", options.files[i].c_str(),
                  options.readerOnly ? "" : ("system " + SystemText(answers[i])).c_str(), ours.c_str());
      continue;
    }
    ours = Quoted(ours);
    // answers is empty in a reader-only run, so it may be indexed only in the other branch. The
    // temporary string behind c_str() lives until the printf call has ended.
    std::printf("%s\t%s\twe %s\n", options.files[i].c_str(),
                options.readerOnly ? "" : ("system " + SystemText(answers[i])).c_str(), ours.c_str());
  }
  return 0;
}

// Stops at the first base that cannot be written and returns 1; those written before it stay.
int WriteBases(const Options& options) {
  fs::create_directories(options.basesOut);
  for (const Base& base : MakeBases(options.wineDlls)) {
    if (!TestSupport::WriteFile(options.basesOut / (base.name + ".dll"), base.bytes)) return 1;
  }
  return 0;
}

// Makes all recipes first, then works through them in batches: write the mutants, ask both sides,
// judge each pair, delete the files. The report follows after the last batch. Files take
// precedence over bases when both are asked for, and either one ends the run before a mutant is
// made.
int Run(const Options& options) {
  if (!options.files.empty()) return ReadFiles(options);
  if (!options.basesOut.empty()) return WriteBases(options);
  const auto started = std::chrono::steady_clock::now();
  const std::vector<Base> bases = MakeBases(options.wineDlls);
  std::vector<Recipe> recipes;
  std::string seeds;
  for (const std::uint64_t seed : options.seeds) {
    const std::vector<Recipe> some = MakeRecipes(bases, options.mutants, seed);
    recipes.insert(recipes.end(), some.begin(), some.end());
    seeds += (seeds.empty() ? "" : ",") + std::to_string(seed);
  }
  // A batch may hold one locale only, because LC_ALL applies to the whole process and a probe gets
  // one locale for its list. Sorting brings equal locales together; the stable sort keeps the
  // recipes' order within each, so the same seeds meet the same example first.
  std::stable_sort(recipes.begin(), recipes.end(),
                   [](const Recipe& a, const Recipe& b) { return a.locale < b.locale; });

  std::string work = (fs::temp_directory_path() / "drvcheck-differential-XXXXXX").string();
  // mkdtemp replaces the X's in place, so from here on work holds the real name of the directory.
  if (::mkdtemp(work.data()) == nullptr) throw std::runtime_error("cannot make a scratch directory");
  // Removes the scratch directory on every way out of Run, exceptions included; the error_code
  // form keeps remove_all from throwing inside a destructor. It is declared before the futures of
  // the batches, so it is destroyed after them, and they wait in their destructors for probes
  // still using the directory.
  struct Remove {
    fs::path path;
    ~Remove() {
      std::error_code error;
      fs::remove_all(path, error);
    }
  } remove{work};
  if (!options.out.empty()) {
    // Everything already in the --out directory is deleted, so that the examples found there
    // afterwards all belong to this run.
    fs::remove_all(options.out);
    fs::create_directories(options.out);
  }

  Tally tally(options.out);
  std::size_t invalidTexts = 0;
  for (std::size_t start = 0; start < recipes.size();) {
    // One batch: files of one locale.
    std::size_t end = start;
    while (end < recipes.size() && end - start < BatchSize && recipes[end].locale == recipes[start].locale) ++end;
    const std::string& locale = Locales.at(recipes[start].locale);

    std::vector<Mutant> mutants;
    std::vector<std::string> paths, windowsPaths;
    for (std::size_t i = start; i < end; ++i) {
      mutants.push_back(Materialize(bases, recipes[i]));
      // i counts over all recipes, not within the batch, so a file name does not come up twice in
      // a run.
      const fs::path path = fs::path(work) / ("m" + std::to_string(i) + ".dll");
      if (!TestSupport::WriteFile(path, mutants.back().bytes))
        throw std::runtime_error("cannot write " + path.string());
      paths.push_back(path.string());
      windowsPaths.push_back(WindowsPath(path));
    }

    // The system's side is the slow one: two probes at once, each on half the batch.
    std::vector<std::future<std::vector<SystemAnswer>>> system;
    if (!options.readerOnly) {
      // Rounds up, so the first probe takes the odd file: 5 paths are split into 3 and 2. Twice
      // the half can exceed the size (6 for 5), which is why both ends are cut to it below. A
      // single path leaves the second list empty.
      const std::size_t half = (windowsPaths.size() + 1) / 2;
      for (std::size_t part = 0; part < 2; ++part) {
        const auto first = windowsPaths.begin() +
                           static_cast<std::ptrdiff_t>(std::min(part * half, windowsPaths.size()));
        const auto last = windowsPaths.begin() +
                          static_cast<std::ptrdiff_t>(std::min((part + 1) * half, windowsPaths.size()));
        // Each probe gets its own copy of its paths and its own list file, as both run at once.
        // What is captured by reference outlives the futures, which end with the batch.
        system.push_back(
            std::async(std::launch::async, [&options, &work, &locale, part, paths = std::vector(first, last)] {
              return AskSystem(options.probe, paths,
                               (fs::path(work) / ("list" + std::to_string(part) + ".txt")).string(), locale);
            }));
      }
    }
    ::setenv("LC_ALL", locale.c_str(), 1);
    const Platform::Posix::ResourceLanguages ui = Platform::Posix::UserResourceLanguages();
    const Image::LanguageOrder languages = Image::PreferredLanguages(ui.user, ui.system, ui.parent);
    std::vector<std::string> ours;
    for (const std::string& path : paths) ours.push_back(Module1::FileVersionText(path));

    std::vector<SystemAnswer> answers;
    // Taking the parts in the order they were started puts answers[k] beside mutants[k] and
    // ours[k]. get() also rethrows here what AskSystem threw in its thread.
    for (auto& part : system) {
      std::vector<SystemAnswer> some = part.get();
      answers.insert(answers.end(), some.begin(), some.end());
    }
    for (std::size_t k = 0; k < mutants.size(); ++k) {
      const Mutant& mutant = mutants[k];
      const std::string& baseName = bases[recipes[start + k].base].name;
      // The one check that needs no answer from the system, hence its place before the reader-only
      // exit from the loop.
      if (!IsVersionText(ours[k])) {
        ++invalidTexts;
        std::fprintf(stderr, "not a version text: %s from %s: %s\n", ours[k].c_str(), baseName.c_str(),
                     mutant.change.c_str());
      }
      if (options.readerOnly) continue;
      const SystemAnswer& answer = answers[k];
      if (options.list) {
        std::printf("%s\t%s\t%s\t%s\t%s\t%s\n", baseName.c_str(), mutant.group.c_str(), mutant.change.c_str(),
                    locale.c_str(), answer.outcome == SystemAnswer::Outcome::Answered ? answer.system.c_str() : "FAILS",
                    ours[k].c_str());
      }
      // There is no version to compare when the system fails. A refusal by the reader is counted
      // as such; a version from it is listed in the report but does not change the exit code.
      // Neither case reaches the records or the comparison of the builds.
      if (answer.outcome != SystemAnswer::Outcome::Answered) {
        ++tally.failures[FailureName(answer.outcome)];
        if (ours[k].empty()) {
          ++tally.refusedFailures;
        } else {
          tally.add(tally.unsafe, mutant.group, mutant, baseName, "we give " + Quoted(ours[k]));
        }
        continue;
      }
      const SystemRecord record = JudgeRecord(mutant.bytes, answer);
      const std::string detail = "system " + Quoted(answer.system) + " (" + RecordName(record) + "), we " +
                                 Quoted(ours[k]) + WhyOurs(mutant.bytes, languages, ours[k]) + " (" + locale + ")";
      Verdict verdict = Judge(record, answer.system, ours[k]);
      ++tally.records[RecordName(record)];
      // Where the system's search or copy leaves its mapping of the image, its answer is made of
      // whatever memory lies there (the same kind of file gives "" or the version by turns): the
      // reader's view of the mapping, which knows where it ends, tells those.
      std::string mendClass = RecordName(record);
      // This test and the two after it change only a disagreement in which the system has a
      // version and the reader has none. Once one of them has made it a mend, the others no longer
      // apply, so the first reason that fits names the class.
      if (verdict == Verdict::Disagreement && ours[k].empty() && !answer.system.empty() &&
          WhyNoVersion(mutant.bytes, languages) == Image::Refusal::OutsideImage) {
        verdict = Verdict::Mend;
        mendClass = "the system reads outside the image";
      }
      // Where a section at RVA 0 is mapped over the headers, the system either goes by headers
      // that are not the file's, or its loader fails in one process (the system then reads the
      // file) and not in another (no version): its answer is not the file's.
      if (verdict == Verdict::Disagreement && ours[k].empty() && !answer.system.empty() &&
          WhyNoVersion(mutant.bytes, languages) == Image::Refusal::HeadersOverwritten) {
        verdict = Verdict::Mend;
        mendClass = "a section over the headers";
      }
      // Where the image is one that the system maps only while its process has the room, its
      // answer is the process's, not the file's: one process reads the mapping, another the file.
      if (verdict == Verdict::Disagreement && ours[k].empty() && !answer.system.empty() &&
          MappedOnlyWithRoomToSpare(mutant.bytes, languages)) {
        verdict = Verdict::Mend;
        mendClass = "the system maps the image only with room to spare";
      }
      if (verdict == Verdict::Agreement) {
        ++tally.agreements;
      } else if (verdict == Verdict::Mend) {
        ++tally.mendCount;
        // Both maps get the same mutant: one for the total of the class, one to show which fields
        // lead to it.
        tally.add(tally.mendClasses, mendClass, mutant, baseName, detail);
        tally.add(tally.mends, mendClass + " / " + mutant.group, mutant, baseName, detail);
      } else {
        // What is known of the record goes first: where it is plainly wrong, the kind says so,
        // whatever the two texts are.
        const std::string kind = PlainlyWrong(record) ? "we take the system's wrong version"
                                                      : Kind(answer.system, ours[k]);
        const std::string cls = std::string(RecordName(record)) + ": " + kind;
        tally.add(tally.disagreementClasses, cls, mutant, baseName, detail);
        tally.add(tally.disagreements, "[" + cls + "] " + mutant.group, mutant, baseName, detail);
      }
      // Compares the two builds of the reader with each other, apart from the verdict: a mutant
      // that counts as a disagreement can be counted here as well.
      if (answer.build != ours[k] && verdict != Verdict::Mend) {
        tally.add(tally.buildDiffers, mutant.group, mutant, baseName,
                  "Windows build " + Quoted(answer.build) + ", Linux build " + Quoted(ours[k]));
      }
    }
    // Done for each batch, so the scratch directory does not grow with the number of mutants.
    for (const std::string& path : paths) fs::remove(path);
    // Each round moves on: the recipe at start always matches its own locale, so end is at least
    // start + 1.
    start = end;
  }
  ::unsetenv("LC_ALL");

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::size_t choiceBases = 0;
  for (const Base& base : bases) choiceBases += base.choice ? 1 : 0;
  std::printf("differential: %zu mutants of %zu bases and %zu choice bases, seeds %s, %.0f s\n", recipes.size(),
              bases.size() - choiceBases, choiceBases, seeds.c_str(), seconds);
  if (invalidTexts > 0) std::printf("  the reader gave %zu texts that are no version text\n", invalidTexts);
  // Without the system's answers the form of the texts is all there is to pass or fail.
  if (options.readerOnly) return invalidTexts == 0 ? 0 : 1;

  // Each disagreement is added once to both of its maps, so either would give this total.
  const std::size_t disagreements = Total(tally.disagreements);
  const std::size_t buildDiffers = Total(tally.buildDiffers);
  std::printf("  agreements                        %zu\n", tally.agreements);
  std::printf("  kept mends                        %zu\n", tally.mendCount);
  for (const auto& [name, group] : tally.mendClasses) std::printf("    %-31s %zu\n", name.c_str(), group.count);
  std::size_t failures = 0;
  std::string kinds;
  for (const auto& [name, count] : tally.failures) {
    failures += count;
    kinds += (kinds.empty() ? "" : ", ") + name + " " + std::to_string(count);
  }
  std::printf("  system fails                      %zu (the reader refuses %zu of them)%s%s\n", failures,
              tally.refusedFailures, kinds.empty() ? "" : "\n    ", kinds.c_str());
  std::printf("  disagreements outside the mends   %zu\n", disagreements);
  for (const auto& [name, group] : tally.disagreementClasses) std::printf("    %s: %zu\n", name.c_str(), group.count);
  std::printf("  the system's answers, by what its record is:\n");
  for (const auto& [name, count] : tally.records) std::printf("    %-37s %zu\n", name.c_str(), count);
  std::printf("  Windows build differs from Linux  %zu (outside the mends)\n", buildDiffers);
  PrintGroups("disagreements, by class (one example each)", tally.disagreementClasses);
  PrintGroups("kept mends, by class (one example each)", tally.mendClasses);
  PrintGroups("disagreements, by class, kind and field", tally.disagreements);
  PrintGroups("kept mends, by class and field", tally.mends);
  PrintGroups("system fails where the reader gives a version", tally.unsafe);
  PrintGroups("Windows build differs from the Linux build", tally.buildDiffers);
  // Kept mends and failures of the system do not fail the run. Disagreements, differences between
  // the two builds and malformed texts do, with one being enough.
  return disagreements == 0 && buildDiffers == 0 && invalidTexts == 0 ? 0 : 1;
}

}  // namespace

// The exit code is 0 for a pass, 1 for a failed comparison or write, and 2 when an exception ended
// the run, such as a bad argument or a scratch directory that cannot be made.
int main(int argc, char** argv) {
  try {
    return Run(Parse(argc, argv));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "drvcheck_differential: %s\n", error.what());
    return 2;
  }
}
