// The built-ins already looked for, by name in lower case. A check asks for each of its names
// right after the system calls that read the file, which leave little of the table in the
// caches: a short name is found in the one cache line of its slot, which holds the name
// itself, at an index taken from the top bits of a multiplication (no division). The paths
// handed out share one owner, whose count is the one line that every share touches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace Wine {

class BuiltinTable {
 public:
  using Path = std::shared_ptr<const std::string>;

  // What the table holds for one name.
  struct alignas(32) Slot {
    const std::string* builtin = nullptr;  // the built-in's path; null when the installation has none
    std::uint8_t size = Empty;             // of a name held in place
    bool loaded = false;                   // the checked program has a module of that name loaded
    std::array<char, 22> inPlace{};
  };
  static_assert(sizeof(Slot) == 32, "two slots a cache line");

  // How many slots the first insertion makes; the table doubles past one slot in two used.
  static constexpr std::size_t FirstCapacity = 128;
  // The longest name held in a slot; a longer one is kept apart, found more slowly.
  static constexpr std::size_t InPlace = std::tuple_size_v<decltype(Slot::inPlace)>;

  BuiltinTable() = default;
  BuiltinTable(const BuiltinTable&) = delete;
  BuiltinTable& operator=(const BuiltinTable&) = delete;

  // The slot of name; null when the table does not hold it. Valid until the next Add or Clear.
  [[nodiscard]] const Slot* Find(std::string_view name) const;
  // Adds name, which the table does not hold, with its built-in's path (empty for none), and
  // gives its slot (valid as Find's).
  const Slot& Add(std::string_view name, std::string builtin, bool loaded);
  // The built-in of a slot, shared: it stays whatever the table forgets; null for none.
  [[nodiscard]] Path Share(const Slot& slot) const { return slot.builtin ? Path(paths_, slot.builtin) : nullptr; }
  // Forgets every name. The paths go together, once no share of any of them is held.
  void Clear();

  [[nodiscard]] std::size_t size() const { return size_ + longNames_.size(); }
  [[nodiscard]] std::size_t capacity() const { return slots_ ? std::size_t{mask_} + 1 : 0; }
  // The slot at which the search for a name held in place starts.
  [[nodiscard]] std::size_t HomeOf(std::string_view name) const { return HomeOf(HashOf(name)); }

  // A hash of the name's bytes, 8 at a time; the last 8 overlap the word before them where the
  // size is no multiple of 8.
  [[nodiscard]] static std::uint64_t HashOf(std::string_view name) {
    std::uint64_t hash = Mixed(0, name.size());
    if (name.size() < 8) {
      std::uint64_t word = 0;
      if (!name.empty()) std::memcpy(&word, name.data(), name.size());
      hash = Mixed(hash, word);
    } else {
      for (std::size_t at = 0; at + 8 < name.size(); at += 8) hash = Mixed(hash, WordAt(name, at));
      hash = Mixed(hash, WordAt(name, name.size() - 8));
    }
    // The index is taken from the top bits, which the last multiplication mixed best.
    return hash * Multiplier;
  }

 private:
  static constexpr std::uint64_t Multiplier = 0x9E3779B97F4A7C15;  // 2^64 over the golden ratio, odd

  static std::uint64_t WordAt(std::string_view name, std::size_t at) {
    std::uint64_t word = 0;
    std::memcpy(&word, name.data() + at, 8);
    return word;
  }
  static std::uint64_t Mixed(std::uint64_t hash, std::uint64_t word) {
    hash = (hash ^ word) * Multiplier;
    return hash ^ (hash >> 29);
  }

  static constexpr std::uint8_t Empty = 0xFF;
  static_assert(InPlace < Empty);

  struct LongHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };

  [[nodiscard]] std::size_t HomeOf(std::uint64_t hash) const { return static_cast<std::size_t>(hash >> shift_); }
  void Grow();
  Slot& Place(std::string_view name);

  // What a look-up reads first, together.
  std::unique_ptr<Slot[]> slots_;
  std::uint32_t mask_ = 0;
  std::uint32_t shift_ = 63;
  std::size_t size_ = 0;                            // slots used
  std::shared_ptr<std::deque<std::string>> paths_;  // a deque, whose elements never move
  std::unordered_map<std::string, Slot, LongHash, std::equal_to<>> longNames_;
};

}  // namespace Wine
