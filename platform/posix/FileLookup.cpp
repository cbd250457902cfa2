#include "platform/posix/FileLookup.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>

namespace Platform::Posix {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
char AsciiLower(char c) { return IsAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether entry (NUL-terminated) is name ignoring ASCII case; lowerName is name in lower case.
// Most entries differ in their first byte, so the whole entry is seldom looked at.
bool MatchesIgnoringCase(const char* entry, std::string_view lowerName) {
  for (std::size_t i = 0; i < lowerName.size(); ++i) {
    if (AsciiLower(entry[i]) != lowerName[i]) return false;  // also where entry ends early
  }
  return entry[lowerName.size()] == '\0';
}

// The first (by byte order) entry of path's directory that is path's name ignoring ASCII case,
// written over path's name; false when there is none.
bool FindInDirectory(SpelledPath& path) {
  const std::string_view name = path.name();
  std::array<char, NAME_MAX + 1> lower;
  std::array<char, NAME_MAX + 1> best;
  if (name.size() > NAME_MAX) return false;
  std::transform(name.begin(), name.end(), lower.begin(), AsciiLower);
  const std::string_view lowerName(lower.data(), name.size());

  std::array<char, PATH_MAX> directory;
  const std::string_view dir = path.directory().empty() ? std::string_view(".") : path.directory();
  std::memcpy(directory.data(), dir.data(), dir.size());
  directory[dir.size()] = '\0';
  DIR* listing = ::opendir(directory.data());
  if (listing == nullptr) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(listing)) {
    if (!MatchesIgnoringCase(entry->d_name, lowerName)) continue;
    if (!found || std::memcmp(entry->d_name, best.data(), name.size()) < 0) {
      std::memcpy(best.data(), entry->d_name, name.size());
      found = true;
    }
  }
  ::closedir(listing);
  if (found) path.Rename({best.data(), name.size()});
  return found;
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

NameMatch OpenByName(SpelledPath& path, ImageFile& file) {
  using Opening = ImageFile::Opening;
  const Opening asGiven = file.Open(path.c_str());
  if (asGiven != Opening::Missing) return asGiven == Opening::Opened ? NameMatch::AsGiven : NameMatch::None;
  if (path.name().empty()) return NameMatch::None;

  const bool hasUpperCase = std::any_of(path.name().begin(), path.name().end(), IsAsciiUpper);
  if (hasUpperCase) {
    path.ToLowerCase();
    const Opening lower = file.Open(path.c_str());
    if (lower != Opening::Missing) return lower == Opening::Opened ? NameMatch::LowerCase : NameMatch::None;
  }

  if (!FindInDirectory(path)) return NameMatch::None;
  return file.Open(path.c_str()) == Opening::Opened ? NameMatch::Scanned : NameMatch::None;
}

}  // namespace Platform::Posix
