#include "platform/posix/FileLookup.h"

#include <dirent.h>
#include <string.h>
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

#include "text/AsciiCase.h"

namespace Platform::Posix {
namespace {

using Text::AsciiLower;
using Text::AsciiUpper;
using Text::IsAsciiLetter;
using Text::IsAsciiUpper;

// The entries' names as the directory lists them (readdir's order, unsorted), one after another in
// one piece, each entry on a chain of the entries that share its bucket, in that order. A name's
// hash comes of its length and a few words of it ignoring ASCII case, which costs a few
// instructions an entry: a directory is read whole for a few look-ups. Each entry keeps its hash
// beside its place and its chain's next link, so that a look-up reads one entry's bytes a step
// and a name's bytes only where the hashes agree. The first entry of the chain that is the name
// ignoring case is the one Wine opens. Its memory is kept for the next listing.
class Spellings {
 public:
  Spellings() : heads_(std::size_t{1} << LeastBucketBits, None) {}
  Spellings(const Spellings&) = delete;
  Spellings& operator=(const Spellings&) = delete;

  // Every entry the directory stream lists, from where it stands, to its end or to a failed read;
  // false (and nothing listed) when the listing cannot hold them all. The loop keeps the buffers'
  // places and sizes in locals, taken again after each growth: written through a pointer to char,
  // a name's bytes would have the vectors' members read again after every name.
  [[nodiscard]] bool read(DIR* entries) {
    std::size_t used = 0;
    std::size_t count = 0;
    char* names = names_.data();
    Entry* listed = entries_.data();
    std::size_t namesRoom = names_.size();
    std::size_t entriesRoom = entries_.size();
    while (const dirent* entry = ::readdir(entries)) {
      const char* const from = entry->d_name;
      const std::size_t size = std::strlen(from);
      if (size - 1 >= NAME_MAX) continue;  // empty, or longer than a name looked up can be
      if (namesRoom - used < NAME_MAX || count == entriesRoom) {
        if (!grow(used, count)) {
          link(0);
          return false;
        }
        names = names_.data();
        listed = entries_.data();
        namesRoom = names_.size();
        entriesRoom = entries_.size();
      }
      listed[count] = {static_cast<std::uint32_t>(used), static_cast<std::uint32_t>(size), HashOf(from, size), None};
      std::memcpy(names + used, from, size);
      used += size;
      ++count;
    }
    link(count);
    return true;
  }

  // The first entry whose name is name ignoring ASCII case.
  [[nodiscard]] std::optional<std::string_view> first(std::string_view name) const {
    if (name.size() - 1 >= NAME_MAX) return std::nullopt;
    const std::uint32_t hash = HashOf(name.data(), name.size());
    for (std::uint32_t at = heads_[hash >> (32 - bucketBits_)]; at != None;) {
      const Entry& e = entries_[at];
      if (e.hash == hash && e.length == name.size()) {
        const std::string_view there(names_.data() + e.offset, e.length);
        if (Text::EqualIgnoringAsciiCase(there, name)) return there;
      }
      at = e.next;
    }
    return std::nullopt;
  }

 private:
  struct Entry {
    std::uint32_t offset;
    std::uint32_t length;
    std::uint32_t hash;
    std::uint32_t next;  // of its bucket's chain
  };
  static constexpr std::uint32_t None = UINT32_MAX;
  // As many buckets as entries (a power of two, within these bounds), the bucket from the top
  // bits of a hash.
  static constexpr unsigned LeastBucketBits = 10;
  static constexpr unsigned MostBucketBits = 14;  // heads of 64 KiB, which the linking keeps in the caches

  // The first count entries chained by bucket, each chain in the directory's order: linked from
  // the last entry back, each put at the head of its chain. Done once the whole directory is
  // read, since between the directory's reads the kernel leaves little of the heads in the
  // caches.
  void link(std::size_t count) {
    bucketBits_ = LeastBucketBits;
    while (bucketBits_ < MostBucketBits && (std::size_t{1} << bucketBits_) < count) ++bucketBits_;
    heads_.assign(std::size_t{1} << bucketBits_, None);
    for (std::size_t i = count; i-- > 0;) {
      Entry& e = entries_[i];
      std::uint32_t& head = heads_[e.hash >> (32 - bucketBits_)];
      e.next = head;
      head = static_cast<std::uint32_t>(i);
    }
  }

  // Room for one more name of any length after used bytes of names, and one more entry after
  // count. The buffers grow by doubling and are never shrunk, so that after the first listing of
  // a directory an entry costs no allocation; false past what the 32-bit offsets and links reach.
  bool grow(std::size_t used, std::size_t count) {
    if (names_.size() - used < NAME_MAX) {
      const std::size_t size = std::max<std::size_t>(2 * names_.size(), 64 * 1024);
      if (size > UINT32_MAX) return false;
      names_.resize(size);
    }
    if (count == entries_.size()) {
      const std::size_t room = std::max<std::size_t>(2 * entries_.size(), 1024);
      if (room >= None) return false;
      entries_.resize(room);
    }
    return true;
  }

  // Up to 8 of a name's bytes as one word, each with bit 5 set: a letter's two cases make one
  // byte (and a few other pairs too, which the comparison tells apart).
  static std::uint64_t FoldedWord(const char* bytes, std::size_t count) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, count);
    return word | 0x2020202020202020u;
  }

  // Of a name that is not empty: its length and three words of it, its first 8 bytes, its last 8
  // and 8 from its middle. The ends alone leave Wine's names (api-ms-win-…-l1-1-0.dll, and so
  // many of one length from "m" to ".dll") on chains of up to some 180 entries at 3,000 names;
  // these take a few instructions more a name and leave chains of a few.
  static std::uint32_t HashOf(const char* name, std::size_t size) {
    constexpr std::uint64_t Multiplier = 0x9E3779B97F4A7C15;  // 2^64 over the golden ratio, odd
    // A product's top bits depend on all the bits of what was multiplied, and only the top bits
    // of the last one are taken.
    const auto mixed = [](std::uint64_t hash, std::uint64_t word) { return (hash ^ word) * Multiplier; };
    std::uint64_t hash = size * Multiplier;
    if (size >= 8) {
      hash = mixed(hash, FoldedWord(name, 8));
      hash = mixed(hash, FoldedWord(name + size - 8, 8));
      hash = mixed(hash, FoldedWord(name + size / 2 - 4, 8));
    } else {
      hash = mixed(hash, FoldedWord(name, size));
    }
    return static_cast<std::uint32_t>(hash >> 32);
  }

  std::vector<char> names_;
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> heads_;  // each bucket's first entry
  unsigned bucketBits_ = LeastBucketBits;
};

// The spellings of one directory's entries, read once and kept while the directory is
// unchanged: the same device, inode, modification and change times, and a modification older
// than the read by a margin, so that a change in the same tick of the file system's clock as the
// read is never missed. Forgotten at each check; its memory is kept for the next, and its
// spellings are cleared as the next listing is read.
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
  const bool held = out.spellings.read(entries);
  ::closedir(entries);
  if (!held) return false;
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
  struct stat info;  // read only where stat filled it
  if (::stat(directory.data(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;

  const std::lock_guard lock(listingMutex);
  const bool known = listing.reusable && listing.path == dir && listing.device == info.st_dev &&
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
  if (path.find('\0') != std::string_view::npos) return false;
  return Store(path);
}

// strnlen stops at the first NUL, so the path has none; a path of the buffer's size has no room
// for its own.
bool SpelledPath::Assign(const char* path) {
  if (path == nullptr) return false;
  return Store(std::string_view(path, ::strnlen(path, text_.size())));
}

bool SpelledPath::Store(std::string_view path) {
  if (path.empty() || path.size() >= text_.size()) return false;
  std::memcpy(text_.data(), path.data(), path.size());
  text_[path.size()] = '\0';
  length_ = path.size();
  // The C library's search from the end takes the bytes a register at a time.
  const void* slash = ::memrchr(path.data(), '/', path.size());
  nameStart_ = slash == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(slash) - path.data()) + 1;
  return true;
}

void SpelledPath::ToLowerCase() { Text::AsciiLowerInPlace(nameChars()); }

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
