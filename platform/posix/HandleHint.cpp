#include "platform/posix/HandleHint.h"

namespace Platform::Posix {

HandleHint HandleHint::Of(NameMatch match, std::string_view foundName, std::uint64_t blockOffset) {
  const bool offsetFits = blockOffset % OffsetUnit == 0 && blockOffset / OffsetUnit <= ValueMask;
  const auto units = static_cast<std::uint32_t>(blockOffset / OffsetUnit);
  if (match == NameMatch::AsGiven && offsetFits) return {Form::AsGivenAt, units};
  if (match == NameMatch::LowerCase && offsetFits) return {Form::LowerCaseAt, units};
  if (match == NameMatch::None) return {};
  const auto letters = LetterCase::Of(foundName);
  if (!letters) return {};
  return {Form::Spelled, letters->bits()};
}

HandleHint HandleHint::FromHandle(std::uint32_t handle) {
  if (handle == 0) return {};
  return {static_cast<Form>(handle >> FormShift), handle};
}

std::uint32_t HandleHint::handle() const {
  if (form_ == Form::None) return 0;
  return static_cast<std::uint32_t>(form_) << FormShift | value_;
}

bool HandleHint::Respell(SpelledPath& path) const {
  switch (form_) {
    case Form::AsGivenAt: return true;
    case Form::LowerCaseAt: path.ToLowerCase(); return true;
    case Form::Spelled: return path.Respell(LetterCase(value_));
    case Form::None: break;
  }
  return false;
}

std::optional<std::uint64_t> HandleHint::blockOffset() const {
  if (form_ != Form::AsGivenAt && form_ != Form::LowerCaseAt) return std::nullopt;
  return std::uint64_t{value_} * OffsetUnit;
}

}  // namespace Platform::Posix
