// The numbering table of one file: for each footnote number, the new number its last
// definition line received, whether it is referenced, and the lines its warnings name.
// Numbers below a bound of four times the count of numbers held index flat arrays; the rest,
// and the rare values too wide for the arrays, live in hash tables keyed by a seed. No set of
// numbers, however chosen, makes a lookup walk far, and the table never takes more than about
// 32 bytes per number for long.
#ifndef FNRENUM_REF_MAP_H
#define FNRENUM_REF_MAP_H

#include <cstddef>
#include <cstdint>

#include "keyed_table.h"
#include "zeroed_array.h"

namespace fnrenum {

class ref_map {
 public:
  // The seed keys the hash tables; what the table holds never depends on it.
  explicit ref_map(std::uint64_t seed = 0);

  // Forgets every entry, and the out of memory state. A large table gives its memory back.
  void clear();

  // Records that a definition line of footnote n, on line `line`, receives new number `number`
  // (any earlier number of n is replaced). Returns the line of n's first definition line when an
  // earlier one exists, else 0.
  std::uint64_t define(std::uint32_t n, std::uint64_t number, std::uint64_t line);

  // The new number of footnote n, or 0 when no definition line carries n.
  std::uint64_t number_of(std::uint32_t n) const {
    if (n < direct_.size()) return number(n, direct_[n]);
    const entry* e = hashed_.find(n);
    return e != nullptr ? number(n, e->number) : 0;
  }

  // Looks up footnote n at a reference other than a definition line's own, and marks n as
  // referenced. Returns n's new number, or 0 when no definition line carries n; *first is set
  // to whether this is the first such reference to an undefined n.
  std::uint64_t reference(std::uint32_t n, bool* first) {
    std::uint32_t* e = find(n);
    *first = e == nullptr;
    if (e == nullptr) e = insert(n).number;        // remembered with no number, to be reported once
    if ((*e & referenced) == 0) *e |= referenced;  // a cache line written once, not per reference
    return number(n, *e);
  }

  // Calls f(n, line) for every defined footnote n that no reference() has named, with the line
  // of its last definition, in no particular order.
  template <typename F>
  void for_each_unreferenced(F f) const {
    auto visit = [&](std::uint32_t n, std::uint32_t e, std::uint32_t line) {
      if ((e & referenced) || (e & number_mask) == 0) return;
      const std::uint64_t* last = repeated_.find(n);
      f(n, last != nullptr ? *last : first_line(n, e, line));
    };
    for (std::size_t n = 0; n < direct_.size(); ++n) {
      visit(static_cast<std::uint32_t>(n), direct_[n], lines_[n]);
    }
    hashed_.for_each([&](std::uint32_t n, const entry& e) { visit(n, e.number, e.line); });
  }

  // Asks the memory system for n's entry, ahead of a lookup of n, or of a definition of n
  // when `definition` is set.
  void prefetch(std::uint32_t n, bool definition = false) const {
    if (n < direct_.size()) {
      __builtin_prefetch(&direct_[n]);
      if (definition) __builtin_prefetch(&lines_[n]);
    } else {
      hashed_.prefetch(n);
    }
  }

  // Number of footnote numbers held.
  std::uint64_t size() const { return direct_used_ + hashed_used_; }

  // True when memory ran out since the last clear(); what was held since is incomplete.
  bool out_of_memory() const { return out_of_memory_; }

  // Numbers below this are held in the flat array, the rest in the hash table.
  std::size_t direct_bound() const { return direct_.size(); }
  // The longest walk that a lookup in the hash table may take, in slots.
  std::size_t longest_probe() const { return hashed_.longest_probe(); }

 private:
  // A number's entry holds its new number in the low 31 bits (0: none, `wide`: see wide_) and
  // the `referenced` flag in bit 31; 0 means the number is not held. Its line is that of its
  // first definition; repeated_ keeps the last definition's line where there are several.
  static constexpr std::uint32_t number_mask = 0x7fffffff;
  static constexpr std::uint32_t wide = number_mask;
  static constexpr std::uint32_t referenced = ~number_mask;

  struct entry {
    std::uint32_t number;
    std::uint32_t line;
  };
  struct wide_entry {
    std::uint64_t number;
    std::uint64_t line;
  };
  // Where an entry lives: in the two flat arrays, or in a hash table slot.
  struct place {
    std::uint32_t* number;
    std::uint32_t* line;
  };

  std::uint32_t* find(std::uint32_t n) {
    if (n < direct_.size()) return direct_[n] != 0 ? &direct_[n] : nullptr;
    entry* e = hashed_.find(n);
    return e != nullptr ? &e->number : nullptr;
  }
  place insert(std::uint32_t n);
  place locate(std::uint32_t n);
  bool grow_direct(std::uint32_t n);
  std::uint64_t number(std::uint32_t n, std::uint32_t e) const {
    std::uint32_t v = e & number_mask;
    if (v != wide) return v;
    const wide_entry* w = wide_.find(n);
    return w != nullptr ? w->number : 0;
  }
  std::uint64_t first_line(std::uint32_t n, std::uint32_t e, std::uint32_t line) const;
  void store(std::uint32_t n, place p, std::uint64_t number, std::uint64_t line);
  template <typename V>
  V* insert_into(keyed_table<V>& table, std::uint32_t n);

  // The flat arrays: the hot one of entries, read at every reference, and the cold one of lines.
  zeroed_array<std::uint32_t> direct_;
  zeroed_array<std::uint32_t> lines_;
  std::uint64_t direct_used_ = 0;
  // Numbers from direct_bound() up. Those below it are dead there: they moved to the arrays.
  keyed_table<entry> hashed_;
  std::uint64_t hashed_used_ = 0;
  keyed_table<wide_entry> wide_;
  keyed_table<std::uint64_t> repeated_;
  bool out_of_memory_ = false;
  entry scratch_ = {};  // written instead when memory ran out
};

}  // namespace fnrenum

#endif
