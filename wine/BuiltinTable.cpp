#include "wine/BuiltinTable.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace Wine {
namespace {

constexpr std::uint64_t Multiplier = 0x9E3779B97F4A7C15;  // 2^64 over the golden ratio, odd

std::uint64_t Mixed(std::uint64_t hash, std::uint64_t word) {
  hash = (hash ^ word) * Multiplier;
  return hash ^ (hash >> 29);
}

}  // namespace

std::uint64_t BuiltinTable::HashOf(std::string_view name) {
  std::uint64_t hash = Mixed(0, name.size());
  std::size_t at = 0;
  for (; name.size() - at >= 8; at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, name.data() + at, 8);
    hash = Mixed(hash, word);
  }
  if (at < name.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, name.data() + at, name.size() - at);
    hash = Mixed(hash, word);
  }
  // The index is taken from the top bits, which the last multiplication mixed best.
  return hash * Multiplier;
}

std::string_view BuiltinTable::NameIn(const Slot& slot) const {
  if (slot.size <= InPlace) return {slot.inPlace.data(), slot.size};
  return std::string_view(names_).substr(slot.offset, slot.size);
}

const BuiltinTable::Slot* BuiltinTable::Find(std::string_view name) const {
  if (!slots_) return nullptr;
  const std::uint64_t hash = HashOf(name);
  const auto tag = static_cast<std::uint32_t>(hash);
  // At most one slot in two is used, so that the search meets an empty slot soon.
  for (std::size_t at = HomeOf(hash);; at = (at + 1) & mask_) {
    const Slot& slot = slots_[at];
    if (slot.size == Empty) return nullptr;
    if (slot.tag == tag && slot.size == name.size() && NameIn(slot) == name) return &slot;
  }
}

BuiltinTable::Slot& BuiltinTable::Place(std::string_view name, std::uint64_t hash) {
  std::size_t at = HomeOf(hash);
  while (slots_[at].size != Empty) at = (at + 1) & mask_;
  Slot& slot = slots_[at];
  slot.size = name.size();
  slot.tag = static_cast<std::uint32_t>(hash);
  return slot;
}

void BuiltinTable::Grow() {
  const std::size_t capacity = slots_ ? 2 * (std::size_t{mask_} + 1) : FirstCapacity;
  std::unique_ptr<Slot[]> old = std::exchange(slots_, std::make_unique<Slot[]>(capacity));
  const std::size_t oldCapacity = old ? std::size_t{mask_} + 1 : 0;
  mask_ = static_cast<std::uint32_t>(capacity - 1);
  shift_ = static_cast<std::uint32_t>(64 - std::countr_zero(capacity));
  for (std::size_t at = 0; at < oldCapacity; ++at) {
    Slot& from = old[at];
    if (from.size == Empty) continue;
    Slot& to = Place(NameIn(from), HashOf(NameIn(from)));
    to.builtin = std::move(from.builtin);
    to.offset = from.offset;
    to.loaded = from.loaded;
    to.inPlace = from.inPlace;
  }
}

const BuiltinTable::Slot& BuiltinTable::Add(std::string_view name, Path builtin, bool loaded) {
  if (2 * (size_ + 1) > capacity()) Grow();
  Slot& slot = Place(name, HashOf(name));
  if (name.size() <= InPlace) {
    std::copy(name.begin(), name.end(), slot.inPlace.begin());
  } else {
    slot.offset = names_.size();
    names_.append(name);
  }
  slot.builtin = std::move(builtin);
  slot.loaded = loaded;
  ++size_;
  return slot;
}

void BuiltinTable::Clear() {
  slots_.reset();
  mask_ = 0;
  shift_ = 63;
  size_ = 0;
  std::string().swap(names_);
}

}  // namespace Wine
