#include "wine/BuiltinTable.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace Wine {
namespace {

std::string_view NameIn(const BuiltinTable::Slot& slot) { return {slot.inPlace.data(), slot.size}; }

}  // namespace

const BuiltinTable::Slot* BuiltinTable::Find(std::string_view name) const {
  if (name.size() > InPlace) {
    const auto known = longNames_.find(name);
    return known == longNames_.end() ? nullptr : &known->second;
  }
  if (!slots_) return nullptr;
  // At most one slot in two is used, so that the search meets an empty slot soon.
  for (std::size_t at = HomeOf(HashOf(name));; at = (at + 1) & mask_) {
    const Slot& slot = slots_[at];
    if (slot.size == Empty) return nullptr;
    if (NameIn(slot) == name) return &slot;
  }
}

BuiltinTable::Slot& BuiltinTable::Place(std::string_view name) {
  std::size_t at = HomeOf(HashOf(name));
  while (slots_[at].size != Empty) at = (at + 1) & mask_;
  Slot& slot = slots_[at];
  slot.size = static_cast<std::uint8_t>(name.size());
  std::copy(name.begin(), name.end(), slot.inPlace.begin());
  return slot;
}

void BuiltinTable::Grow() {
  const std::size_t capacity = slots_ ? 2 * (std::size_t{mask_} + 1) : FirstCapacity;
  std::unique_ptr<Slot[]> old = std::exchange(slots_, std::make_unique<Slot[]>(capacity));
  const std::size_t oldCapacity = old ? std::size_t{mask_} + 1 : 0;
  mask_ = static_cast<std::uint32_t>(capacity - 1);
  shift_ = static_cast<std::uint32_t>(64 - std::countr_zero(capacity));
  for (std::size_t at = 0; at < oldCapacity; ++at) {
    const Slot& from = old[at];
    if (from.size == Empty) continue;
    Slot& to = Place(NameIn(from));
    to.builtin = from.builtin;
    to.loaded = from.loaded;
  }
}

const BuiltinTable::Slot& BuiltinTable::Add(std::string_view name, std::string builtin, bool loaded) {
  const std::string* path = nullptr;
  if (!builtin.empty()) {
    if (!paths_) paths_ = std::make_shared<std::deque<std::string>>();
    path = &paths_->emplace_back(std::move(builtin));
  }
  Slot* slot = nullptr;
  if (name.size() > InPlace) {
    slot = &longNames_.emplace(name, Slot{}).first->second;
  } else {
    if (2 * (size_ + 1) > capacity()) Grow();
    slot = &Place(name);
    ++size_;
  }
  slot->builtin = path;
  slot->loaded = loaded;
  return *slot;
}

void BuiltinTable::Clear() {
  slots_.reset();
  mask_ = 0;
  shift_ = 63;
  size_ = 0;
  paths_.reset();
  longNames_.clear();
}

}  // namespace Wine
