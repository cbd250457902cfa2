// What every look-up of the reader gives: a value, or the reason there is none.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace Image {

// Why a file has no version as the reader reads it, for the tests and the differential against
// the system; the programs only ever ask whether there is one.
enum class Refusal : std::uint8_t {
  None,                   // nothing refused: the file has a version
  NotAnImage,             // no MZ with an NE or PE header, or cut inside the headers
  TooManySections,        // more than MaxSections
  NoResources,            // no resource directory, or none the system gets at
  NoVersion,              // the tree has no RT_VERSION / ID 1 / language, or leads elsewhere
  OutsideImage,           // an entry the look-up needs, or the data, lies outside the image
  EmptyData,              // data of size 0, or NE data the size call leaves no room for
  RootValueIsText,        // a 32-bit root block whose wType is not 0 (binary)
  VersionOutsideBlock,    // the mark the system writes at wLength lies on the file version
  NotTheRecord,           // the root value is not where the whole key puts it, nor a record
  VersionOutsideData,     // ... not inside the bytes the system copies of the file
  NeBlockOfTheWrongForm,  // an NE resource that holds a block of the 32-bit form
  HeadersOverwritten,     // a section at RVA 0 leaves the system headers not the file's, or
                          // a loader whose answer changes with the process
  // Refused only where the system's own reach counts (image/SystemReach.h):
  ReadPastSeekLimit,  // a read at or past the offset the system can seek to
  ImageTooLarge,      // a SizeOfImage that only some 32-bit processes can map
};

// A value, or the Refusal that stands in its place; read like a std::optional.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  // why is never Refusal::None: a refusal always says why.
  Result(Refusal why) : why_(why == Refusal::None ? Refusal::NoVersion : why) {}

  [[nodiscard]] bool has_value() const { return value_.has_value(); }
  explicit operator bool() const { return has_value(); }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return &*value_; }
  // Refusal::None where there is a value.
  [[nodiscard]] Refusal why() const { return why_; }

 private:
  std::optional<T> value_;
  Refusal why_ = Refusal::None;
};

}  // namespace Image
