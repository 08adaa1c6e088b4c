#include "ref_map.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace fnrenum {

namespace {
constexpr std::size_t huge_page = std::size_t{2} << 20;
}

template <typename T>
zeroed_array<T>::zeroed_array(std::size_t n) : n_(n), mapped_(n * sizeof(T) >= huge_page) {
  void* p;
  if (mapped_) {
    // Map one huge page more than needed and trim to a 2 MiB boundary.
    std::size_t bytes = (n * sizeof(T) + huge_page - 1) / huge_page * huge_page;
    void* m = mmap(nullptr, bytes + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    auto start = reinterpret_cast<std::uintptr_t>(m);
    auto aligned = (start + huge_page - 1) / huge_page * huge_page;
    if (aligned > start) munmap(m, aligned - start);
    if (aligned + bytes < start + bytes + huge_page) {
      munmap(reinterpret_cast<void*>(aligned + bytes), start + huge_page - aligned);
    }
    p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
  } else {
    p = std::calloc(n, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
  }
  p_ = static_cast<T*>(p);
}

template <typename T>
zeroed_array<T>::~zeroed_array() {
  if (p_ == nullptr) return;
  if (mapped_) {
    munmap(p_, (n_ * sizeof(T) + huge_page - 1) / huge_page * huge_page);
  } else {
    std::free(p_);
  }
}

template <typename T>
void zeroed_array<T>::release_prefix(std::size_t n) {
  if (!mapped_) return;
  std::size_t bytes = n * sizeof(T) / huge_page * huge_page;
  if (bytes > 0) madvise(p_, bytes, MADV_DONTNEED);
}

ref_map::ref_map() : slots_(std::size_t{1} << min_bits) {}

void ref_map::clear() {
  if (used_ == 0) return;
  if (bits_ > 12) {
    bits_ = min_bits;
    slots_ = zeroed_array<slot>(std::size_t{1} << bits_);
  } else {
    for (std::size_t i = 0; i < slots_.size(); ++i) slots_[i] = slot{0, 0, 0};
  }
  used_ = 0;
  spill_.clear();
  repeated_.clear();
}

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
      grow();
      continue;
    }
    ++used_;
    slots_[i] = slot{key, 0, 0};
    return slots_[i];
  }
}

// Doubles the table. A slot's home in the doubled table is about twice its old one, so the old
// table is read, and the new one written, front to back; the old one's pages are given back as
// they are passed, and the two never take much more memory together than the new one alone.
void ref_map::grow() {
  zeroed_array<slot> old(std::size_t{1} << (bits_ + 1));
  std::swap(old, slots_);
  ++bits_;
  std::size_t mask = slots_.size() - 1;
  constexpr std::size_t stride = (std::size_t{2} << 20) / sizeof(slot);
  for (std::size_t j = 0; j < old.size(); ++j) {
    const slot& s = old[j];
    if (s.key != 0) {
      std::size_t i = home(s.key);
      while (slots_[i].key != 0) i = (i + 1) & mask;
      slots_[i] = s;
    }
    if ((j + 1) % stride == 0) old.release_prefix(j + 1);
  }
}

std::uint64_t ref_map::line_of(const slot& s) const {
  return (s.number & number_mask) == spilled ? spill_.at(s.key).line : s.line;
}

void ref_map::store(slot& s, std::uint64_t number, std::uint64_t line) {
  std::uint32_t flags = s.number & ~number_mask;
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
  if (first != 0) repeated_[s.key] = line;
  return first;
}

template class zeroed_array<ref_map::slot>;

}  // namespace fnrenum
