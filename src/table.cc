/*
 * Maps footnote numbers to new numbers by linear probing over a power-of-two array. A definition
 * goes through insert, which finds or claims a slot, then store, which fills the slot or the side
 * map. Side map entries are found by key, not slot index, so they stay valid when growing moves
 * slots.
 */
#include "table.h"

namespace fnrenum {

ref_map::ref_map() : slots_(std::size_t{1} << min_bits, slot{0, 0, 0}) {}

void ref_map::clear() {
  if (used_ == 0) return;
  if (bits_ > 12) {
    bits_ = min_bits;
    decltype(slots_)(std::size_t{1} << bits_, slot{0, 0, 0}).swap(slots_);
  } else {
    for (slot& s : slots_) s = slot{0, 0, 0};
  }
  used_ = 0;
  spill_.clear();
}

// The reference holds only until the next insert, which may grow the array. n must be below
// UINT32_MAX, whose key would wrap to 0, the mark of a free slot.
ref_map::slot& ref_map::insert(std::uint32_t n) {
  std::uint32_t key = n + 1;
  for (;;) {
    std::size_t mask = slots_.size() - 1;
    std::size_t i = home(key);
    for (; slots_[i].key != 0; i = (i + 1) & mask) {
      if (slots_[i].key == key) return slots_[i];
    }
    // Keep the load at most 3/4 so that probe runs stay short.
    if ((used_ + 1) * 4 > slots_.size() * 3) {
      // With 16 slots the 13th entry gets here (52 > 48). Growing changes the home slots, so the
      // probe starts over.
      grow();
      continue;
    }
    ++used_;
    slots_[i] = slot{key, 0, 0};
    return slots_[i];
  }
}

void ref_map::grow() {
  decltype(slots_) old(std::size_t{1} << (bits_ + 1), slot{0, 0, 0});
  old.swap(slots_);
  ++bits_;
  std::size_t mask = slots_.size() - 1;
  for (const slot& s : old) {
    if (s.key == 0) continue;
    std::size_t i = home(s.key);
    while (slots_[i].key != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

std::uint64_t ref_map::line_of(const slot& s) const {
  return (s.number & number_mask) == spilled ? spill_.at(s.key).line : s.line;
}

void ref_map::store(slot& s, std::uint64_t number, std::uint64_t line) {
  std::uint32_t flags = s.number & ~number_mask;
  // A number equal to the mark itself, 2147483647, also goes to the side map, or it would read as
  // spilled.
  if (number < spilled && line <= UINT32_MAX) {
    if ((s.number & number_mask) == spilled) spill_.erase(s.key);
    s.number = flags | static_cast<std::uint32_t>(number);
    s.line = static_cast<std::uint32_t>(line);
  } else {
    s.number = flags | spilled;
    s.line = 0;
    spill_[s.key] = wide{number, line};
  }
}

std::uint64_t ref_map::define(std::uint32_t n, std::uint64_t number, std::uint64_t line) {
  slot& s = insert(n);
  std::uint64_t first = (s.number & number_mask) != 0 ? line_of(s) : 0;
  store(s, number, first != 0 ? first : line);
  return first;
}

}  // namespace fnrenum
