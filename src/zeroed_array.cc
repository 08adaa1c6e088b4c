#include "zeroed_array.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace fnrenum {

namespace {

// Arrays from this size up are mapped: their pages are zero until touched, and cost nothing
// until then, and they grow by moving pages rather than copying bytes.
constexpr std::size_t mapped_from = std::size_t{1} << 20;

std::size_t page_size() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

std::size_t mapped_size(std::size_t n) {
  return (n + page_size() - 1) / page_size() * page_size();
}

}  // namespace

zeroed_bytes::zeroed_bytes(std::size_t n) : n_(n), mapped_(n >= mapped_from) {
  if (!mapped_) {
    p_ = std::calloc(n, 1);
    return;
  }
  void* m =
      mmap(nullptr, mapped_size(n), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m != MAP_FAILED) p_ = m;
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
    void* m = mremap(p_, mapped_size(n_), mapped_size(n), MREMAP_MAYMOVE);
    if (m == MAP_FAILED) return false;
    p_ = m;
    n_ = n;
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
  std::size_t bytes = n / page_size() * page_size();
  if (bytes > 0) madvise(p_, bytes, MADV_DONTNEED);
}

}  // namespace fnrenum
