#include "bench/BenchPrefix.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "version/Components.h"
#include "version/Module1.h"

namespace Bench {
namespace fs = std::filesystem;
namespace {

// The components that get Wine's largest DLLs: database engines, large in life too.
constexpr std::array<std::string_view, 3> LargestComponents{"DAO350.DLL", "MFC42.DLL", "MSJET35.DLL"};

// What programs install beside Wine's own files, under these spellings.
constexpr std::array<std::string_view, 4> InstalledComponents{"MFC42.DLL", "MSVBVM60.DLL", "Comctl32.ocx",
                                                              "MsJet35.Dll"};

bool MadeLarge(std::string_view component) {
  return component == BenchPrefix::SizePairLarge ||
         std::find(LargestComponents.begin(), LargestComponents.end(), component) != LargestComponents.end();
}

std::string Lower(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower;
}

// The component that name spells, ignoring case; nothing when it spells none.
const Module1::Component* ComponentSpelled(std::string_view name) {
  const std::string lower = Lower(name);
  const auto found = std::find_if(Module1::Components.begin(), Module1::Components.end(),
                                  [&](const Module1::Component& c) { return Lower(c.fileName) == lower; });
  return found == Module1::Components.end() ? nullptr : &*found;
}

void MakeEmptyFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot make " + path.string());
  ::close(fd);
}

struct Source {
  fs::path path;
  std::uint64_t size = 0;
};

// The directory's files that have a version resource, by name, so that every run of the
// benchmark on the same Wine picks the same files. A file without one would make its lookup
// look cheap.
std::vector<Source> VersionedSources(const fs::path& dir) {
  std::vector<Source> sources;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    if (Module1::FileVersionText(entry.path().string()).empty()) continue;
    sources.push_back({entry.path(), entry.file_size()});
  }
  std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) { return a.path < b.path; });
  return sources;
}

fs::path MakeTempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = (tmp != nullptr && *tmp != '\0' ? std::string(tmp) : std::string("/tmp")) +
                        "/drvcheck-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary directory from " + pattern);
  }
  return pattern;
}

// Copies source to target, then appends zeros up to minSize: bytes past the image, as an
// installer's overlay would be, so the version resource stays where it is.
std::uint64_t CopyPadded(const fs::path& source, const fs::path& target, std::uint64_t minSize) {
  fs::copy_file(source, target);
  std::uint64_t size = fs::file_size(target);
  if (size >= minSize) return size;
  std::ofstream out(target, std::ios::binary | std::ios::app);
  const std::vector<char> zeros(std::size_t{1} << 20, '\0');
  while (size < minSize) {
    const std::uint64_t count = std::min<std::uint64_t>(zeros.size(), minSize - size);
    out.write(zeros.data(), static_cast<std::streamsize>(count));
    size += count;
  }
  if (!out.flush()) throw std::runtime_error("cannot pad " + target.string());
  return size;
}

}  // namespace

BenchPrefix BenchPrefix::AllPresent(const fs::path& wineDlls) {
  const std::vector<Source> sources = VersionedSources(wineDlls);

  // The largest DLLs go to the large components, the smallest DLL to the pair of sizes, every
  // other component that Wine has a namesake of gets that, and the rest are spread over what is
  // left, so that their sizes vary.
  std::map<std::string, fs::path, std::less<>> chosen;
  std::set<fs::path> used;
  const auto choose = [&](std::string_view component, const fs::path& source) {
    chosen.emplace(component, source);
    used.insert(source);
  };
  std::vector<Source> bySize = sources;
  std::stable_sort(bySize.begin(), bySize.end(), [](const Source& a, const Source& b) { return a.size > b.size; });
  if (bySize.size() <= LargestComponents.size()) throw std::runtime_error("too few DLLs in " + wineDlls.string());
  for (std::size_t i = 0; i < LargestComponents.size(); ++i) choose(LargestComponents[i], bySize[i].path);
  const auto smallestDll =
      std::find_if(bySize.rbegin(), bySize.rend(), [](const Source& s) { return s.path.extension() == ".dll"; });
  if (smallestDll == bySize.rend()) throw std::runtime_error("no DLL with a version resource in " + wineDlls.string());
  choose(SizePairSmall, smallestDll->path);
  choose(SizePairLarge, smallestDll->path);
  for (const Module1::Component& component : Module1::Components) {
    const fs::path namesake = wineDlls / Lower(component.fileName);
    const bool versioned =
        std::any_of(sources.begin(), sources.end(), [&](const Source& s) { return s.path == namesake; });
    if (!chosen.contains(component.fileName) && versioned && !used.contains(namesake)) {
      choose(component.fileName, namesake);
    }
  }
  std::vector<Source> rest;
  std::copy_if(sources.begin(), sources.end(), std::back_inserter(rest),
               [&](const Source& s) { return !used.contains(s.path) && s.size < LargeFileSize; });
  const std::size_t needed = Module1::Components.size() - chosen.size();
  if (rest.size() < needed) throw std::runtime_error("too few DLLs with a version resource in " + wineDlls.string());
  const std::size_t stride = needed == 0 ? 1 : rest.size() / needed;
  std::size_t next = 0;
  for (const Module1::Component& component : Module1::Components) {
    if (chosen.contains(component.fileName)) continue;
    chosen.emplace(component.fileName, rest[next].path);
    next += stride;
  }

  BenchPrefix prefix(MakeTempDir());
  for (const Module1::Component& component : Module1::Components) {
    PrefixFile file;
    file.componentName = component.fileName;
    file.path = prefix.systemDir_ / Lower(component.fileName);
    file.source = chosen.find(component.fileName)->second;
    file.size = CopyPadded(file.source, file.path, MadeLarge(component.fileName) ? LargeFileSize : 0);
    prefix.files_.push_back(std::move(file));
  }
  prefix.entryCount_ = prefix.files_.size();
  return prefix;
}

BenchPrefix BenchPrefix::Realistic(const fs::path& wineDlls, std::size_t entryCount) {
  const std::vector<Source> sources = VersionedSources(wineDlls);
  std::map<std::string, PrefixFile, std::less<>> present;  // by component name
  const auto put = [&](const Module1::Component& component, const std::string& name, const fs::path& source) {
    PrefixFile file{std::string(component.fileName), {}, source, 0};
    file.path = name;  // completed below, once the directory exists
    present.emplace(component.fileName, std::move(file));
  };
  for (const Module1::Component& component : Module1::Components) {
    const fs::path namesake = wineDlls / Lower(component.fileName);
    if (fs::is_regular_file(namesake)) put(component, Lower(component.fileName), namesake);
  }
  std::size_t next = 0;
  for (std::string_view spelling : InstalledComponents) {
    const Module1::Component* component = ComponentSpelled(spelling);
    if (component == nullptr || present.contains(component->fileName))
      throw std::logic_error("bad installed component");
    while (next < sources.size() && ComponentSpelled(sources[next].path.filename().string()) != nullptr) ++next;
    if (next == sources.size())
      throw std::runtime_error("too few DLLs with a version resource in " + wineDlls.string());
    put(*component, std::string(spelling), sources[next++].path);
  }

  BenchPrefix prefix(MakeTempDir());
  for (const Module1::Component& component : Module1::Components) {
    const auto found = present.find(component.fileName);
    if (found == present.end()) {
      prefix.missing_.emplace_back(component.fileName);
      continue;
    }
    PrefixFile file = found->second;
    file.path = prefix.systemDir_ / file.path;
    file.size = CopyPadded(file.source, file.path, 0);
    prefix.files_.push_back(std::move(file));
  }

  // Wine's own names first, then numbered ones of the same shapes, none of them a component's.
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(wineDlls)) {
    const std::string name = entry.path().filename().string();
    if (ComponentSpelled(name) == nullptr) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) throw std::runtime_error("no files in " + wineDlls.string());
  std::size_t made = prefix.files_.size();
  for (std::size_t i = 0; made < entryCount; ++i, ++made) {
    const fs::path shape = names[i % names.size()];
    const std::size_t round = i / names.size();
    const std::string name =
        round == 0 ? shape.string() : shape.stem().string() + "-" + std::to_string(round) + shape.extension().string();
    MakeEmptyFile(prefix.systemDir_ / name);
  }
  prefix.entryCount_ = made;
  return prefix;
}

BenchPrefix::BenchPrefix(fs::path root)
    : root_(std::move(root)), systemDir_(root_ / "drive_c" / "windows" / "syswow64") {
  fs::create_directories(systemDir_);
}

BenchPrefix::BenchPrefix(BenchPrefix&& other) noexcept
    : root_(std::move(other.root_)),
      systemDir_(std::move(other.systemDir_)),
      files_(std::move(other.files_)),
      missing_(std::move(other.missing_)),
      entryCount_(other.entryCount_) {
  other.root_.clear();
}

BenchPrefix::~BenchPrefix() {
  if (root_.empty()) return;
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

}  // namespace Bench
