// The byte-level recognisers of footnoted text: the marker line, the digits of a bracketed
// reference, and the canonical decimal form that references are written back in.
#ifndef FNRENUM_SCAN_H
#define FNRENUM_SCAN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "io.h"

namespace fnrenum {

// The line that divides a file's body from its footnote section.
inline constexpr char marker[] = "@footnote:";
inline constexpr std::size_t marker_size = sizeof marker - 1;

// The largest footnote number; greater digit runs name no footnote.
inline constexpr std::uint32_t max_footnote = 2147483647;

// Room that format_decimal needs for any 64-bit value.
inline constexpr std::size_t decimal_room = 20;

inline bool is_digit(char c) {
  return static_cast<unsigned char>(c - '0') < 10;
}

// The digit run after an opening bracket, read a piece at a time so that it may span any number
// of blocks. Leading zeros are only counted, so a run of any length takes constant space.
class digit_run {
 public:
  // Most significant digits kept; one more makes the run too long for a footnote number.
  static constexpr unsigned max_significant = 10;

  void reset() { *this = digit_run(); }

  // Consumes the digits at the front of [p, end). Returns the first byte not consumed: a byte
  // that is no digit, a digit that would make the run too long (see too_long), or end.
  const char* feed(const char* p, const char* end) {
    if (significant_ == 0) {
      while (p != end && *p == '0') ++p, ++zeros_;
    }
    for (; p != end && is_digit(*p); ++p) {
      if (significant_ == max_significant) {
        too_long_ = true;
        return p;
      }
      value_ = value_ * 10 + static_cast<unsigned>(*p - '0');
      ++significant_;
    }
    return p;
  }

  // True when no digit has been read.
  bool empty() const { return zeros_ == 0 && significant_ == 0; }
  // True when the digits read so far, leading zeros aside, exceed max_significant.
  bool too_long() const { return too_long_; }
  // True when the run holds a digit and its value is a footnote number.
  bool converts() const { return !empty() && !too_long_ && value_ <= max_footnote; }
  // The value of the digits read so far; meaningful while !too_long().
  std::uint64_t value() const { return value_; }

  // Writes "[" and the digits read so far exactly as they stood in the input.
  int write_as_written(sink& out) const;

 private:
  std::uint64_t zeros_ = 0;
  std::uint64_t value_ = 0;
  unsigned significant_ = 0;
  bool too_long_ = false;
};

// Reads a reference's digits straight from memory when they are short: p is just after an
// opening bracket, with at least 9 bytes readable from p. Returns the number of digits (0 to 8)
// at p, and their value in *value when fewer than 8; 8 means "8 or more, read them with
// digit_run".
inline unsigned short_digits(const char* p, std::uint32_t* value) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  // A byte is a digit when its high nibble is 3 and its low nibble is below 10.
  std::uint64_t high = (w & 0xf0f0f0f0f0f0f0f0ull) ^ 0x3030303030303030ull;
  std::uint64_t low = ((w & 0x0f0f0f0f0f0f0f0full) + 0x0606060606060606ull) & 0xf0f0f0f0f0f0f0f0ull;
  std::uint64_t other = high | low;
  if (other == 0) return 8;
  unsigned n = static_cast<unsigned>(__builtin_ctzll(other)) / 8;
  if (n == 0) return 0;
  // Put the n digits at the top, as the last of eight; the bytes shifted in read as zeros.
  std::uint64_t d = (w & 0x0f0f0f0f0f0f0f0full) << (8 * (8 - n));
  d = (d * 10 + (d >> 8)) & 0x00ff00ff00ff00ffull;
  d = (d * 100 + (d >> 16)) & 0x0000ffff0000ffffull;
  d = (d * 10000 + (d >> 32)) & 0xffffffffull;
  *value = static_cast<std::uint32_t>(d);
  return n;
}

// Number of decimal digits of v.
template <typename T>
inline std::size_t decimal_digits(T v) {
  std::size_t n = 1;
  for (; v >= 10000; v /= 10000) n += 4;
  return n + (v >= 10) + (v >= 100) + (v >= 1000);
}

// Writes v in decimal at buf, right to left from buf + n, n being its digit count.
template <typename T>
inline void write_digits(T v, char* buf, std::size_t n) {
  static constexpr char pairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* q = buf + n;
  while (v >= 100) {
    std::size_t i = static_cast<std::size_t>(v % 100) * 2;
    v /= 100;
    q -= 2;
    q[0] = pairs[i];
    q[1] = pairs[i + 1];
  }
  if (v >= 10) {
    q[-2] = pairs[v * 2];
    q[-1] = pairs[v * 2 + 1];
  } else {
    q[-1] = static_cast<char>('0' + v);
  }
}

// Writes v in ASCII decimal, no sign or leading zeros, to buf; returns the count (at most
// decimal_room).
inline std::size_t format_decimal(std::uint64_t v, char* buf) {
  // 32-bit division is the cheaper, and new numbers almost always fit.
  if (v <= UINT32_MAX) {
    auto small = static_cast<std::uint32_t>(v);
    std::size_t n = decimal_digits(small);
    write_digits(small, buf, n);
    return n;
  }
  std::size_t n = decimal_digits(v);
  write_digits(v, buf, n);
  return n;
}

// Finds, in order, each occurrence of one byte in [p, end), 64 bytes at a time: cheaper than a
// memchr call per occurrence where they stand close together.
class byte_scanner {
 public:
  byte_scanner(const char* p, const char* end, char c) : base_(p), end_(end), c_(c) { load(); }

  // The next occurrence, or nullptr when there is none.
  const char* next() {
    while (mask_ == 0) {
      if (end_ - base_ <= 64) return nullptr;
      base_ += 64;
      load();
    }
    const char* at = base_ + __builtin_ctzll(mask_);
    mask_ &= mask_ - 1;
    return at;
  }

 private:
  void load();

  const char* base_;
  const char* end_;
  std::uint64_t mask_ = 0;
  char c_;
};

// Number of line feeds in [p, end).
std::uint64_t count_line_feeds(const char* p, const char* end);

}  // namespace fnrenum

#endif
