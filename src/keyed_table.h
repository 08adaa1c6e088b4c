// A hash table from footnote number to a small value, with open addressing and linear probing.
// Its hash is keyed by a seed, so that a set of numbers chosen to collide under one key spreads
// out under another: without the seed, no input can make its probe runs long.
#ifndef FNRENUM_KEYED_TABLE_H
#define FNRENUM_KEYED_TABLE_H

#include <cstddef>
#include <cstdint>

#include "zeroed_array.h"

namespace fnrenum {

// Turns a seed into independent keys, one per call.
inline std::uint64_t next_key(std::uint64_t& seed) {
  std::uint64_t z = (seed += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// V is zero-filled when a number is first inserted.
template <typename V>
class keyed_table {
 public:
  explicit keyed_table(std::uint64_t seed)
      : add_(next_key(seed)), mul1_(next_key(seed) | 1), mul2_(next_key(seed) | 1) {}

  // The value of n, or nullptr when n is not held.
  V* find(std::uint32_t n) {
    if (slots_.empty() || n < floor_) return nullptr;
    std::uint32_t key = n + 1;
    for (std::size_t i = home(key);; i = (i + 1) & mask()) {
      if (slots_[i].key == key) return &slots_[i].value;
      if (slots_[i].key == 0) return nullptr;
    }
  }
  const V* find(std::uint32_t n) const { return const_cast<keyed_table*>(this)->find(n); }

  // The value of n, inserted when new (then *added is set). nullptr when there was no memory
  // to grow the table.
  V* insert(std::uint32_t n, bool* added) {
    std::uint32_t key = n + 1;
    *added = false;
    for (;;) {
      if (slots_.empty() && !grow()) return nullptr;
      std::size_t i = home(key);
      for (; slots_[i].key != 0; i = (i + 1) & mask()) {
        if (slots_[i].key == key) return &slots_[i].value;
      }
      // Keep the load at most 3/4 so that probe runs stay short.
      if ((used_ + 1) * 4 > slots_.size() * 3) {
        if (!grow()) return nullptr;
        continue;
      }
      ++used_;
      slots_[i].key = key;
      *added = true;
      return &slots_[i].value;
    }
  }

  // Asks the memory system for n's home slot.
  void prefetch(std::uint32_t n) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[home(n + 1)]);
  }

  // Slots taken, by live and dead numbers.
  std::size_t size() const { return used_; }

  // Forgets every entry, dead ones and the floor too; a large table gives its memory back.
  void clear() {
    floor_ = 0;
    if (slots_.size() > (std::size_t{1} << 12)) {
      slots_ = zeroed_array<slot>();
      bits_ = 0;
    } else {
      slots_.zero();
    }
    used_ = 0;
  }

  // Calls f(n, value) for every n held.
  template <typename F>
  void for_each(F f) const {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].key > floor_) f(slots_[i].key - 1, slots_[i].value);
    }
  }

  // Numbers below `floor` are dead from now on: no longer found, listed or kept when the table
  // grows. Their slots count towards the load until then.
  void set_floor(std::uint32_t floor) { floor_ = floor; }

  // The longest run of slots that a lookup may walk.
  std::size_t longest_probe() const {
    std::size_t longest = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].key == 0) continue;
      std::size_t d = (i - home(slots_[i].key)) & mask();
      if (d + 1 > longest) longest = d + 1;
    }
    return longest;
  }

 private:
  struct slot {
    std::uint32_t key;  // the number plus one; 0 for a free slot
    V value;
  };

  std::size_t mask() const { return slots_.size() - 1; }

  std::size_t home(std::uint32_t key) const {
    std::uint64_t x = (key + add_) * mul1_;
    x ^= x >> 32;
    x *= mul2_;
    return static_cast<std::size_t>(x >> (64 - bits_));
  }

  void place(const slot& s) {
    std::size_t i = home(s.key);
    while (slots_[i].key != 0) i = (i + 1) & mask();
    slots_[i] = s;
    ++used_;
  }

  // Doubles the table, reading the old one front to back and giving back its pages as they are
  // passed, so that the two never take much more memory together than the new one alone.
  bool grow() {
    unsigned bits = bits_ == 0 ? min_bits : bits_ + 1;
    zeroed_array<slot> old(std::size_t{1} << bits);
    if (old.empty()) return false;
    std::swap(old, slots_);
    bits_ = bits;
    used_ = 0;
    constexpr std::size_t stride = (std::size_t{1} << 20) / sizeof(slot);
    for (std::size_t j = 0; j < old.size(); ++j) {
      if (old[j].key > floor_) place(old[j]);
      if ((j + 1) % stride == 0) old.release_prefix(j + 1);
    }
    return true;
  }

  static constexpr unsigned min_bits = 4;

  zeroed_array<slot> slots_;
  unsigned bits_ = 0;
  std::size_t used_ = 0;
  std::uint32_t floor_ = 0;
  std::uint64_t add_, mul1_, mul2_;
};

}  // namespace fnrenum

#endif
