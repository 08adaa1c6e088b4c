// The numbering table of one file: for each footnote number, the new number its last
// definition line received. A flat open-addressing array of 12-byte slots; the rare values too
// wide for a slot live in a side map.
#ifndef FNRENUM_TABLE_H
#define FNRENUM_TABLE_H

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <vector>

namespace fnrenum {

// Allocates large arrays on 2 MiB boundaries and asks for transparent huge pages, so that the
// random probes of a large table do not each miss the TLB.
template <typename T>
struct huge_page_allocator {
  using value_type = T;
  huge_page_allocator() = default;
  template <typename U>
  huge_page_allocator(const huge_page_allocator<U>&) {}
  T* allocate(std::size_t n);
  void deallocate(T* p, std::size_t) { std::free(p); }
  bool operator==(const huge_page_allocator&) const { return true; }
  bool operator!=(const huge_page_allocator&) const { return false; }
};

template <typename T>
T* huge_page_allocator<T>::allocate(std::size_t n) {
  constexpr std::size_t huge = std::size_t{2} << 20;
  std::size_t bytes = n * sizeof(T);
  void* p = nullptr;
  if (bytes >= huge) {
    if (posix_memalign(&p, huge, (bytes + huge - 1) / huge * huge) != 0) p = nullptr;
#ifdef MADV_HUGEPAGE
    if (p != nullptr) madvise(p, bytes, MADV_HUGEPAGE);
#endif
  } else {
    p = std::malloc(bytes);
  }
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<T*>(p);
}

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

  // Asks the memory system for n's home slot, ahead of a lookup or definition of n.
  void prefetch(std::uint32_t n) const { __builtin_prefetch(&slots_[home(n + 1)]); }

  // Number of footnote numbers held.
  std::uint64_t size() const { return used_; }

 private:
  // key is the footnote number plus one, 0 for a free slot. number holds the new number in its
  // low 31 bits (0: none, `spilled`: see spill_); bit 31 is free for a flag.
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
  slot& insert(std::uint32_t n);
  void grow();
  std::uint64_t line_of(const slot& s) const;
  void store(slot& s, std::uint64_t number, std::uint64_t line);

  std::vector<slot, huge_page_allocator<slot>> slots_;
  unsigned bits_ = min_bits;
  std::uint64_t used_ = 0;
  std::unordered_map<std::uint32_t, wide> spill_;
};

}  // namespace fnrenum

#endif
