// Reading an image held in memory the way the stand-ins read a file: find the version resource,
// take its bytes, find the root value and the file version in it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/VersionResource.h"
#include "tests/support/ImageBuilder.h"

namespace ImageTest {

// Bytes of a file, plus a count of what was read through it.
class MemoryFile {
 public:
  // claimedSize: what the file says its size is; the bytes past the buffer read as zeros, the
  // way the untouched part of a sparse file does.
  explicit MemoryFile(std::span<const std::uint8_t> bytes, std::uint64_t claimedSize = 0);
  // The read callback refers to this object.
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  [[nodiscard]] const Image::FileSource& source() const { return source_; }
  // The same bytes through a source that shows them where they lie, as the Linux stand-ins'
  // does (zeros past the buffer from a scratch of its own); reads through it are not counted.
  [[nodiscard]] const Image::FileSource& viewingSource() const { return viewing_; }
  [[nodiscard]] std::uint64_t bytesRead() const { return bytesRead_; }

 private:
  // How many bytes past those asked the viewing source shows, where the buffer has them.
  static constexpr std::size_t ShownBeyond = 24;
  [[nodiscard]] bool Read(std::uint64_t offset, std::span<std::uint8_t> out) const;

  std::span<const std::uint8_t> bytes_;
  std::uint64_t bytesRead_ = 0;
  Image::FileSource source_;
  Image::FileSource viewing_;
  std::array<std::uint8_t, Image::MostViewed> zeros_{};
};

// What a user whose UI language is US English gets.
inline const Image::LanguageOrder DefaultPreferences =
    Image::PreferredLanguages(TestSupport::LanguageEnglishUs, TestSupport::LanguageEnglishUs);

struct ReadOutcome {
  Image::Location location;
  Image::RootValue root;  // offset and length in the block
  // The four parts as far as the root value reaches; zeros beyond it.
  TestSupport::VersionParts fileVersion{};
};

// Fails the test, and gives nothing, when a location or value lies outside what it came from.
[[nodiscard]] std::optional<ReadOutcome> ReadVersion(const MemoryFile& file,
                                                     const Image::LanguageOrder& preferences = DefaultPreferences);
[[nodiscard]] std::optional<ReadOutcome> ReadVersion(std::span<const std::uint8_t> bytes,
                                                     const Image::LanguageOrder& preferences = DefaultPreferences);

// "2.40.4512.1 (root value 52 bytes at 40)" or "no version", for failure messages.
[[nodiscard]] std::string Describe(const std::optional<ReadOutcome>& outcome);

// What one broken file may give.
enum class Expect {
  None,          // no version
  Right,         // the version the intact file has, with the full 52-byte root value
  NoneOrRight,   // either, as long as it is not a wrong version
  RightVersion,  // the intact file's version, from a root value of whatever length
  // Whatever the bytes it now points at say, as they would to the system (which checks neither
  // key nor signature); only staying inside the file and the block is checked.
  InBounds,
};

// Checks outcome against expect, where right is the intact file's version.
void ExpectOutcome(const std::optional<ReadOutcome>& outcome, Expect expect, const TestSupport::VersionParts& right);

// Why the reader finds no version in bytes, read with the default preferences.
[[nodiscard]] Image::Refusal WhyNoVersion(std::span<const std::uint8_t> bytes);

}  // namespace ImageTest
