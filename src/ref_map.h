// The numbering table of one file: for each footnote number, the new number its last
// definition line received. A flat open-addressing array of 12-byte slots; the rare values too
// wide for a slot live in a side map.
#ifndef FNRENUM_REF_MAP_H
#define FNRENUM_REF_MAP_H

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fnrenum {

// A zero-filled array of fixed size. Large ones are mapped on 2 MiB boundaries with transparent
// huge pages asked for, so that the random probes of a large table do not each miss the TLB,
// and their pages are only backed once touched.
template <typename T>
class zeroed_array {
 public:
  explicit zeroed_array(std::size_t n);
  zeroed_array(zeroed_array&& o) noexcept : p_(o.p_), n_(o.n_), mapped_(o.mapped_) {
    o.p_ = nullptr;
  }
  zeroed_array& operator=(zeroed_array&& o) noexcept {
    std::swap(p_, o.p_);
    std::swap(n_, o.n_);
    std::swap(mapped_, o.mapped_);
    return *this;
  }
  ~zeroed_array();

  T& operator[](std::size_t i) { return p_[i]; }
  const T& operator[](std::size_t i) const { return p_[i]; }
  std::size_t size() const { return n_; }
  // Gives back the memory of elements [0, n) once they are no longer read (large arrays only).
  void release_prefix(std::size_t n);

 private:
  T* p_;
  std::size_t n_;
  bool mapped_;
};

class ref_map {
 public:
  ref_map();

  // Forgets every entry. Keeps a small allocation for the next file.
  void clear();

  // Records that a definition line of footnote n, on line `line`, receives new number `number`
  // (any earlier number of n is replaced). Returns the line of n's first definition line when an
  // earlier one exists, else 0.
  std::uint64_t define(std::uint32_t n, std::uint64_t number, std::uint64_t line);

  // The new number of footnote n, or 0 when no definition line carries n.
  std::uint64_t number_of(std::uint32_t n) const {
    const slot* s = find(n);
    if (s == nullptr) return 0;
    std::uint32_t v = s->number & number_mask;
    return v == spilled ? spill_.at(s->key).number : v;
  }

  // Looks up footnote n at a reference other than a definition line's own, and marks n as
  // referenced. Returns n's new number, or 0 when no definition line carries n; *first is set
  // to whether this is the first such reference to an undefined n.
  std::uint64_t reference(std::uint32_t n, bool* first) {
    slot* s = find(n);
    *first = s == nullptr;
    if (s == nullptr) {
      insert(n);  // remembered, with no number, so that it is reported once
      return 0;
    }
    std::uint32_t v = s->number & number_mask;
    if (v == 0) return 0;
    s->number |= referenced;
    return v == spilled ? spill_.at(s->key).number : v;
  }

  // Calls f(n, line) for every defined footnote n that no reference() has named, with the line
  // of its last definition.
  template <typename F>
  void for_each_unreferenced(F f) const {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      const slot& s = slots_[i];
      if (s.key == 0 || (s.number & referenced) || (s.number & number_mask) == 0) continue;
      auto last = repeated_.find(s.key);
      f(s.key - 1, last != repeated_.end() ? last->second : line_of(s));
    }
  }

  // Asks the memory system for n's home slot, ahead of a lookup or definition of n.
  void prefetch(std::uint32_t n) const { __builtin_prefetch(&slots_[home(n + 1)]); }

  // Number of footnote numbers held.
  std::uint64_t size() const { return used_; }

 private:
  // key is the footnote number plus one, 0 for a free slot. number holds the new number in its
  // low 31 bits (0: none, `spilled`: see spill_) and the `referenced` flag in bit 31. line is
  // the line of the first definition; repeated_ holds the last one's where there are several.
  struct slot {
    std::uint32_t key;
    std::uint32_t number;
    std::uint32_t line;
  };
  struct wide {
    std::uint64_t number;
    std::uint64_t line;
  };
  static constexpr std::uint32_t number_mask = 0x7fffffff;
  static constexpr std::uint32_t spilled = number_mask;
  static constexpr std::uint32_t referenced = ~number_mask;
  static constexpr unsigned min_bits = 4;

  std::size_t home(std::uint32_t key) const {
    return static_cast<std::uint32_t>(key * 0x9e3779b1u) >> (32 - bits_);
  }
  const slot* find(std::uint32_t n) const {
    std::uint32_t key = n + 1;
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = home(key);; i = (i + 1) & mask) {
      const slot& s = slots_[i];
      if (s.key == key) return &s;
      if (s.key == 0) return nullptr;
    }
  }
  slot* find(std::uint32_t n) {
    return const_cast<slot*>(static_cast<const ref_map*>(this)->find(n));
  }
  slot& insert(std::uint32_t n);
  void grow();
  std::uint64_t line_of(const slot& s) const;
  void store(slot& s, std::uint64_t number, std::uint64_t line);

  zeroed_array<slot> slots_;
  unsigned bits_ = min_bits;
  std::uint64_t used_ = 0;
  std::unordered_map<std::uint32_t, wide> spill_;
  std::unordered_map<std::uint32_t, std::uint64_t> repeated_;
};

}  // namespace fnrenum

#endif
