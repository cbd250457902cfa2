// The built-ins already looked for, by name in lower case. A check asks for each of its names
// right after the system calls that read the file, which leave little of the table in the
// caches: a name is found here in the one cache line of its slot, which holds the name itself
// when it is short, at an index taken from the bits of a multiplication (no division).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

namespace Wine {

class BuiltinTable {
 public:
  using Path = std::shared_ptr<const std::string>;

  // What the table holds for one name.
  struct alignas(64) Slot {
    Path builtin;  // the built-in's path; null when the installation has none
    std::size_t size = Empty;
    std::size_t offset = 0;  // of a long name in the table's names
    std::uint32_t tag = 0;   // the low bits of the name's hash
    bool loaded = false;     // the checked program has a module of that name loaded
    std::array<char, 27> inPlace{};
  };
  static_assert(sizeof(Slot) == 64, "one slot, one cache line");

  // How many slots the first insertion makes; the table doubles past one slot in two used.
  static constexpr std::size_t FirstCapacity = 128;
  static constexpr std::size_t InPlace = std::tuple_size_v<decltype(Slot::inPlace)>;

  BuiltinTable() = default;
  BuiltinTable(const BuiltinTable&) = delete;
  BuiltinTable& operator=(const BuiltinTable&) = delete;

  // The slot of name; null when the table does not hold it. Valid until the next Add or Clear.
  [[nodiscard]] const Slot* Find(std::string_view name) const;
  // Adds name, which the table does not hold, and gives its slot (valid as Find's).
  const Slot& Add(std::string_view name, Path builtin, bool loaded);
  // Forgets every name, and frees what it held.
  void Clear();

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] std::size_t capacity() const { return slots_ ? std::size_t{mask_} + 1 : 0; }
  // The slot at which the search for name starts.
  [[nodiscard]] std::size_t HomeOf(std::string_view name) const { return HomeOf(HashOf(name)); }

  // A hash of the name's bytes, 8 at a time.
  [[nodiscard]] static std::uint64_t HashOf(std::string_view name);

 private:
  static constexpr std::size_t Empty = ~std::size_t{0};

  [[nodiscard]] std::size_t HomeOf(std::uint64_t hash) const { return static_cast<std::size_t>(hash >> shift_); }
  [[nodiscard]] std::string_view NameIn(const Slot& slot) const;
  void Grow();
  Slot& Place(std::string_view name, std::uint64_t hash);

  // What a look-up reads first, together.
  std::unique_ptr<Slot[]> slots_;
  std::uint32_t mask_ = 0;
  std::uint32_t shift_ = 63;
  std::size_t size_ = 0;
  std::string names_;  // the names longer than a slot holds, one after the other
};

}  // namespace Wine
