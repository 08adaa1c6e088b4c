#include "zeroed_array.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace fnrenum {

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;

std::size_t mapped_size(std::size_t n) {
  return (n + huge_page - 1) / huge_page * huge_page;
}

}  // namespace

zeroed_bytes::zeroed_bytes(std::size_t n) : n_(n), mapped_(n >= huge_page) {
  if (!mapped_) {
    p_ = std::calloc(n, 1);
    return;
  }
  if (n > SIZE_MAX / 2) return;
  // Map one huge page more than needed and trim to a 2 MiB boundary.
  std::size_t bytes = mapped_size(n);
  void* m =
      mmap(nullptr, bytes + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return;
  auto start = reinterpret_cast<std::uintptr_t>(m);
  auto aligned = (start + huge_page - 1) / huge_page * huge_page;
  if (aligned > start) munmap(m, aligned - start);
  if (aligned + bytes < start + bytes + huge_page) {
    munmap(reinterpret_cast<void*>(aligned + bytes), start + huge_page - aligned);
  }
  p_ = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(p_, bytes, MADV_HUGEPAGE);
#endif
}

zeroed_bytes::~zeroed_bytes() {
  if (p_ == nullptr) return;
  if (mapped_) {
    munmap(p_, mapped_size(n_));
  } else {
    std::free(p_);
  }
}

bool zeroed_bytes::grow(std::size_t n) {
  if (n <= n_) return true;
  if (mapped_) {
    // The pages move to their new place instead of being copied; the new ones are zero.
    std::size_t from = mapped_size(n_), to = mapped_size(n);
    void* m = to == from ? p_ : mremap(p_, from, to, MREMAP_MAYMOVE);
    if (m == MAP_FAILED) return false;
    p_ = m;
    n_ = n;
#ifdef MADV_HUGEPAGE
    madvise(p_, to, MADV_HUGEPAGE);
#endif
    return true;
  }
  zeroed_bytes grown(n);
  if (grown.empty()) return false;
  if (n_ > 0) std::memcpy(grown.p_, p_, n_);
  swap(grown);
  return true;
}

void zeroed_bytes::zero(std::size_t n) {
  if (n > 0) std::memset(p_, 0, n);
}

void zeroed_bytes::release_prefix(std::size_t n) {
  if (!mapped_) return;
  std::size_t bytes = n / huge_page * huge_page;
  if (bytes > 0) madvise(p_, bytes, MADV_DONTNEED);
}

}  // namespace fnrenum
