// What the size call leaves in its handle for the data call that comes right after it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/posix/FileLookup.h"

namespace Platform::Posix {

// Which spelling of the name found the file and, where it fits, where the version block lies in
// it: so the data call opens that spelling straight away (a name found by reading the directory
// is not looked for there again) and reads the block in one read. Nothing stays open or cached
// between the calls; the data call looks at what it opens like any other file and takes what
// it reads at the offset only when it is a version block, since the file may have changed and
// a caller may hand in any handle at all.
//
// The handle's top two bits are the form, the other 30 its value:
//   Form::None         0: no hint; the data call looks the file up afresh
//   Form::AsGivenAt    the name as given, the block at OffsetUnit × value
//   Form::LowerCaseAt  the name in lower case, the block at OffsetUnit × value
//   Form::Spelled      the spelling that value gives (a LetterCase), the block to be found
// Version blocks lie at multiples of 4 in practice, so the offset forms reach 4 GiB; any other
// offset, and a name found by reading the directory, take Form::Spelled.
class HandleHint {
 public:
  enum class Form : std::uint32_t { None = 0, AsGivenAt = 1, LowerCaseAt = 2, Spelled = 3 };
  static constexpr int FormShift = 30;
  static constexpr std::uint32_t ValueMask = (std::uint32_t{1} << FormShift) - 1;
  static constexpr std::uint64_t OffsetUnit = 4;

  HandleHint() = default;
  // The hint for a file found as match, under the name spelled foundName, with its version
  // block at blockOffset.
  [[nodiscard]] static HandleHint Of(NameMatch match, std::string_view foundName, std::uint64_t blockOffset);
  [[nodiscard]] static HandleHint FromHandle(std::uint32_t handle);
  [[nodiscard]] std::uint32_t handle() const;

  [[nodiscard]] Form form() const { return form_; }
  // Spells path's name as the size call found it; false when the hint does not say.
  bool Respell(SpelledPath& path) const;
  // Where the version block lies, when the hint says.
  [[nodiscard]] std::optional<std::uint64_t> blockOffset() const;

 private:
  HandleHint(Form form, std::uint32_t value) : form_(form), value_(value & ValueMask) {}

  Form form_ = Form::None;
  std::uint32_t value_ = 0;
};

}  // namespace Platform::Posix
