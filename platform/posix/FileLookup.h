// Finding a component's file the way Windows finds it: by name, without regard to case.
#pragma once

#include <limits.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/posix/ImageFile.h"

namespace Platform::Posix {

// The case of each ASCII letter of a name, the first letter in bit 0: what tells one spelling of
// a name from another, since all of them have the same letters.
class LetterCase {
 public:
  static constexpr std::size_t MaxLetters = 30;

  constexpr explicit LetterCase(std::uint32_t upperCaseBits) : upper_(upperCaseBits & Mask) {}
  // The case of name's letters; nothing when it has more than MaxLetters.
  [[nodiscard]] static std::optional<LetterCase> Of(std::string_view name);

  [[nodiscard]] constexpr std::uint32_t bits() const { return upper_; }
  // Gives name's letters this case; false (name unchanged) when it has more than MaxLetters.
  bool ApplyTo(std::span<char> name) const;

 private:
  static constexpr std::uint32_t Mask = (std::uint32_t{1} << MaxLetters) - 1;
  std::uint32_t upper_;
};

// A path whose last component the look-up spells in different ways. Held in place, as long as
// the system takes a path to be, so that trying a spelling costs no allocation.
class SpelledPath {
 public:
  // False for an empty path, one longer than a path can be or one with a NUL in it.
  [[nodiscard]] bool Assign(std::string_view path);
  // The same for a C string (false for a null pointer), read no further than a path can reach.
  [[nodiscard]] bool Assign(const char* path);

  [[nodiscard]] const char* c_str() const { return text_.data(); }
  // The directory part, up to and with the last slash; empty for a bare name.
  [[nodiscard]] std::string_view directory() const { return {text_.data(), nameStart_}; }
  // The last component.
  [[nodiscard]] std::string_view name() const { return {text_.data() + nameStart_, length_ - nameStart_}; }

  void ToLowerCase();
  bool Respell(LetterCase letters) { return letters.ApplyTo(nameChars()); }
  // Another spelling of the name: the same length, the same letters ignoring case.
  void Rename(std::string_view spelling);

 private:
  [[nodiscard]] std::span<char> nameChars() { return {text_.data() + nameStart_, length_ - nameStart_}; }
  // Of a path with no NUL in it.
  [[nodiscard]] bool Store(std::string_view path);

  std::array<char, PATH_MAX> text_;
  std::size_t length_ = 0;
  std::size_t nameStart_ = 0;
};

// Which spelling of a name found the file.
enum class NameMatch {
  None,       // not found, or not opened
  AsGiven,    // the name exactly as given
  LowerCase,  // found by reading the directory, spelled in lower case, as a Wine prefix holds its files
  Scanned,    // another spelling, found by reading the directory
};

// Opens in file the regular file that path names, without regard to case, and leaves path
// spelled as the name that opened it, as Wine opens it: the name as given, else the first entry
// of the directory, in the order the directory lists them, that matches it ignoring ASCII case.
// The first spelling that is there decides: when it is not a regular file that can be opened,
// nothing is.
[[nodiscard]] NameMatch OpenByName(SpelledPath& path, ImageFile& file);

// Forgets the directory listings kept between look-ups, so that the next check reads them afresh.
void ForgetDirectoryListings();

}  // namespace Platform::Posix
