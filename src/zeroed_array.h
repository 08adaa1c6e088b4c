// A zero-filled array of fixed size whose allocation failure is a value, not an exception.
#ifndef FNRENUM_ZEROED_ARRAY_H
#define FNRENUM_ZEROED_ARRAY_H

#include <cstddef>
#include <utility>

namespace fnrenum {

// Large arrays are mapped, so that their pages are only backed once touched.
class zeroed_bytes {
 public:
  zeroed_bytes() = default;
  // n bytes, all zero; empty() when there was no memory for them.
  explicit zeroed_bytes(std::size_t n);
  zeroed_bytes(zeroed_bytes&& o) noexcept { swap(o); }
  zeroed_bytes& operator=(zeroed_bytes&& o) noexcept {
    swap(o);
    return *this;
  }
  ~zeroed_bytes();

  void* data() const { return p_; }
  // Grows to n bytes, keeping the contents; the new ones are zero. Returns false, changing
  // nothing, when there is no memory for it.
  bool grow(std::size_t n);
  bool empty() const { return p_ == nullptr; }
  // Zeroes the first n bytes again.
  void zero(std::size_t n);
  // Gives back the memory of the first n bytes once they are no longer read (large arrays
  // only; they read as zeros again).
  void release_prefix(std::size_t n);

 private:
  void swap(zeroed_bytes& o) {
    std::swap(p_, o.p_);
    std::swap(n_, o.n_);
    std::swap(mapped_, o.mapped_);
  }

  void* p_ = nullptr;
  std::size_t n_ = 0;
  bool mapped_ = false;
};

template <typename T>
class zeroed_array {
 public:
  zeroed_array() = default;
  // n elements; empty() when there was no memory for them.
  explicit zeroed_array(std::size_t n) : bytes_(n * sizeof(T)), n_(bytes_.empty() ? 0 : n) {}

  // Grows to n elements, keeping the contents; false when there is no memory for it.
  bool grow(std::size_t n) {
    if (!bytes_.grow(n * sizeof(T))) return false;
    n_ = n;
    return true;
  }

  T& operator[](std::size_t i) { return static_cast<T*>(bytes_.data())[i]; }
  const T& operator[](std::size_t i) const { return static_cast<const T*>(bytes_.data())[i]; }
  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  void zero() { bytes_.zero(n_ * sizeof(T)); }
  void release_prefix(std::size_t n) { bytes_.release_prefix(n * sizeof(T)); }

 private:
  zeroed_bytes bytes_;
  std::size_t n_ = 0;
};

}  // namespace fnrenum

#endif
