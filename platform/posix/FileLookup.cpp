#include "platform/posix/FileLookup.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Posix {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
char AsciiLower(char c) { return IsAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The entries' names as the directory lists them (readdir's order, unsorted), one after another in
// one piece, and a hash index of them by name ignoring ASCII case: for each, the first entry in
// that order, which is the one Wine opens. Cleared, it keeps its memory for the next listing.
class Spellings {
 public:
  void clear() {
    names_.clear();
    entries_.clear();
    slots_.clear();
  }

  void add(std::string_view name) {
    entries_.push_back(
        {static_cast<std::uint32_t>(names_.size()), static_cast<std::uint32_t>(name.size()), HashIgnoringCase(name)});
    names_.append(name);
  }

  // Once every entry is added.
  void index() {
    std::size_t size = 16;
    while (size < 2 * entries_.size()) size *= 2;
    slots_.assign(size, Empty);
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
      std::uint32_t& slot = slots_[find(of(entries_[i]), entries_[i].hash)];
      // A later spelling of a name already there is never the one opened.
      if (slot == Empty) slot = i;
    }
  }

  // The first entry whose name is name ignoring ASCII case.
  [[nodiscard]] std::optional<std::string_view> first(std::string_view name) const {
    if (slots_.empty()) return std::nullopt;
    const std::uint32_t slot = slots_[find(name, HashIgnoringCase(name))];
    if (slot == Empty) return std::nullopt;
    return of(entries_[slot]);
  }

 private:
  struct Entry {
    std::uint32_t offset;
    std::uint32_t length;
    std::uint32_t hash;
  };
  static constexpr std::uint32_t Empty = UINT32_MAX;

  static bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
  }

  // FNV-1a of the name in lower case.
  static std::uint32_t HashIgnoringCase(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(AsciiLower(c))) * 16777619u;
    return hash;
  }

  // The slot that holds name, or the empty one where it would go. The table is never full.
  [[nodiscard]] std::size_t find(std::string_view name, std::uint32_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      if (slots_[at] == Empty) return at;
      const Entry& there = entries_[slots_[at]];
      if (there.hash == hash && EqualIgnoringCase(of(there), name)) return at;
    }
  }

  [[nodiscard]] std::string_view of(const Entry& e) const { return {names_.data() + e.offset, e.length}; }

  std::string names_;
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> slots_;
};

// The spellings of one directory's entries, read once and kept while the directory is
// unchanged: the same device, inode, modification and change times, and a modification older
// than the read by a margin, so that a change in the same tick of the file system's clock as the
// read is never missed. Forgotten at each check; its memory is kept for the next.
struct DirectoryListing {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  timespec changed{};
  bool reusable = false;
  Spellings spellings;

  void Forget() {
    path.clear();
    device = 0;
    inode = 0;
    modified = {};
    changed = {};
    reusable = false;
    spellings.clear();
  }
};

std::mutex listingMutex;
DirectoryListing listing;

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Whether the time lies at least the margin before now.
bool SettledBefore(const timespec& time, const timespec& now) {
  constexpr long MarginNs = 100'000'000;  // a tenth of a second: coarser than any file system's tick
  const long long delta = (static_cast<long long>(now.tv_sec) - time.tv_sec) * 1'000'000'000LL +
                          (now.tv_nsec - time.tv_nsec);
  return delta >= MarginNs;
}

bool ReadListing(const char* directory, const struct stat& info, DirectoryListing& out) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  DIR* entries = ::opendir(directory);
  if (entries == nullptr) return false;
  out.spellings.clear();
  while (const dirent* entry = ::readdir(entries)) out.spellings.add(entry->d_name);
  ::closedir(entries);
  out.spellings.index();
  out.path = directory;
  out.device = info.st_dev;
  out.inode = info.st_ino;
  out.modified = info.st_mtim;
  out.changed = info.st_ctim;
  out.reusable = SettledBefore(info.st_mtim, now) && SettledBefore(info.st_ctim, now);
  return true;
}

// The first entry, in the directory's own order, of path's directory that is path's name
// ignoring ASCII case, written over path's name; false when there is none.
bool FindInDirectory(SpelledPath& path) {
  const std::string_view name = path.name();
  if (name.size() > NAME_MAX) return false;

  std::array<char, PATH_MAX> directory;
  const std::string_view dir = path.directory().empty() ? std::string_view(".") : path.directory();
  std::memcpy(directory.data(), dir.data(), dir.size());
  directory[dir.size()] = '\0';
  struct stat info {};
  if (::stat(directory.data(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;

  const std::lock_guard lock(listingMutex);
  const bool known = listing.reusable && listing.path == directory.data() && listing.device == info.st_dev &&
                     listing.inode == info.st_ino && SameTime(listing.modified, info.st_mtim) &&
                     SameTime(listing.changed, info.st_ctim);
  if (!known && !ReadListing(directory.data(), info, listing)) {
    listing.Forget();
    return false;
  }
  const auto found = listing.spellings.first(name);
  if (!found || found->size() != name.size()) return false;
  path.Rename(*found);
  return true;
}

}  // namespace

std::optional<LetterCase> LetterCase::Of(std::string_view name) {
  std::uint32_t upper = 0;
  std::size_t letter = 0;
  for (char c : name) {
    if (!IsAsciiLetter(c)) continue;
    if (letter == MaxLetters) return std::nullopt;
    if (IsAsciiUpper(c)) upper |= std::uint32_t{1} << letter;
    ++letter;
  }
  return LetterCase(upper);
}

bool LetterCase::ApplyTo(std::span<char> name) const {
  if (std::count_if(name.begin(), name.end(), IsAsciiLetter) > static_cast<std::ptrdiff_t>(MaxLetters)) {
    return false;
  }
  std::size_t letter = 0;
  for (char& c : name) {
    if (!IsAsciiLetter(c)) continue;
    c = (upper_ >> letter & 1) != 0 ? AsciiUpper(c) : AsciiLower(c);
    ++letter;
  }
  return true;
}

bool SpelledPath::Assign(std::string_view path) {
  if (path.empty() || path.size() >= text_.size() || path.find('\0') != std::string_view::npos) return false;
  std::memcpy(text_.data(), path.data(), path.size());
  text_[path.size()] = '\0';
  length_ = path.size();
  const std::size_t slash = path.rfind('/');
  nameStart_ = slash == std::string_view::npos ? 0 : slash + 1;
  return true;
}

void SpelledPath::ToLowerCase() {
  for (char& c : nameChars()) c = AsciiLower(c);
}

void SpelledPath::Rename(std::string_view spelling) {
  if (spelling.size() == length_ - nameStart_) std::memcpy(text_.data() + nameStart_, spelling.data(), spelling.size());
}

void ForgetDirectoryListings() {
  const std::lock_guard lock(listingMutex);
  listing.Forget();
}

NameMatch OpenByName(SpelledPath& path, ImageFile& file) {
  using Opening = ImageFile::Opening;
  const Opening asGiven = file.Open(path.c_str());
  if (asGiven != Opening::Missing) return asGiven == Opening::Opened ? NameMatch::AsGiven : NameMatch::None;
  if (path.name().empty()) return NameMatch::None;

  // Wine reads the directory whenever the name as given is not there, and opens the first
  // spelling it lists: not necessarily the one in lower case, even where that is there too.
  if (!FindInDirectory(path)) return NameMatch::None;
  if (file.Open(path.c_str()) != Opening::Opened) return NameMatch::None;
  const bool lowerCase = std::none_of(path.name().begin(), path.name().end(), IsAsciiUpper);
  return lowerCase ? NameMatch::LowerCase : NameMatch::Scanned;
}

}  // namespace Platform::Posix
