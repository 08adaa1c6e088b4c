// The byte-level recognisers of footnoted text: the marker line, bracketed references and their
// digits, and the canonical decimal form that references are written back in. Each reads a file
// a block at a time, so that what it recognises may span blocks.
#ifndef FNRENUM_SCAN_H
#define FNRENUM_SCAN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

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
  // that is no digit, a digit that would make the run too long for a footnote number, or end.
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

  // True when the run holds a digit and its value is a footnote number.
  bool converts() const {
    return (zeros_ != 0 || significant_ != 0) && !too_long_ && value_ <= max_footnote;
  }
  // The leading zeros read, and the value of the digits after them (0 when there are none).
  std::uint64_t leading_zeros() const { return zeros_; }
  bool has_significant() const { return significant_ != 0; }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t zeros_ = 0;
  std::uint64_t value_ = 0;
  unsigned significant_ = 0;
  bool too_long_ = false;
};

// How many bytes short_digits reads; digit runs this long or longer are read by digit_run.
inline constexpr std::size_t short_digits_reach = 8;

// Reads a reference's digits straight from memory when they are short: p is just after an
// opening bracket, with at least short_digits_reach bytes readable from p. Returns the number of
// digits at p when fewer than short_digits_reach, with their value in *value, else
// short_digits_reach.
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

// What follows an opening bracket.
struct reference_read {
  enum kind {
    reference,      // a reference to footnote `number`; `next` is just past its closing bracket
    not_reference,  // no reference; the search goes on at `next`, the first byte not read
    cut,            // the digits run to the block's end; the reading goes on in the next block
  };
  kind what;
  const char* next;
  std::uint32_t number;
};

// Goes on reading a reference whose digits so far are in run, at p in [p, end).
inline reference_read continue_reference(const char* p, const char* end, digit_run& run) {
  p = run.feed(p, end);
  if (p == end) return {reference_read::cut, p, 0};
  if (*p == ']' && run.converts()) {
    return {reference_read::reference, p + 1, static_cast<std::uint32_t>(run.value())};
  }
  return {reference_read::not_reference, p, 0};
}

// Reads what follows the opening bracket at open, in [open, end). On cut the digits read so far
// are in run.
inline reference_read read_reference(const char* open, const char* end, digit_run& run) {
  const char* p = open + 1;
  if (static_cast<std::size_t>(end - p) >= short_digits_reach) {
    std::uint32_t n;
    unsigned digits = short_digits(p, &n);
    if (digits < short_digits_reach) {
      p += digits;
      if (digits > 0 && *p == ']') return {reference_read::reference, p + 1, n};
      return {reference_read::not_reference, p, 0};
    }
  }
  run.reset();
  return continue_reference(p, end, run);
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
// memchr call per occurrence where they stand close together. With `sparse` set, a stretch of
// 64 bytes without one is passed over with memchr, which is the cheaper where they are rare.
// With `then`, a lower-case letter, only the occurrences followed by it in either case are
// found; with `then` any_digit, only those followed by a digit; either way, also one at the
// range's last byte, whose follower is not in the range. So a run of a byte that nothing of
// interest follows costs no more than the search.
class byte_scanner {
 public:
  static constexpr char any_digit = '0';

  byte_scanner(const char* p, const char* end, char c, bool sparse = false, char then = 0)
      : base_(p), end_(end), c_(c), then_(then), sparse_(sparse) {
    load();
  }

  // The next occurrence, or nullptr when there is none.
  const char* next() {
    while (mask_ == 0) {
      if (end_ - base_ <= 64) return nullptr;
      base_ += 64;
      if (sparse_) {
        const void* q = std::memchr(base_, c_, static_cast<std::size_t>(end_ - base_));
        if (q == nullptr) return nullptr;
        base_ = static_cast<const char*>(q);
      }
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
  char then_;
  bool sparse_;
};

// Number of line feeds in [p, end).
std::uint64_t count_line_feeds(const char* p, const char* end);

// Finds the marker line that divides a file's body from its footnote section, and the first
// line that only looks like it: one that reads "@footnote:" once the blanks (spaces, tabs,
// carriage returns) around it are removed and case is ignored.
class marker_finder {
 public:
  // Searches the next block, [b, end), of the file. Returns where the footnote section starts in
  // it, or end when it does not. Once the marker is found, it is not called again.
  const char* feed(const char* b, const char* end);
  // Called at end of input: a line left unfinished ends there.
  void finish();

  bool found() const { return marker_line_ != 0; }
  // The marker's line, counted from 1; meaningful when found().
  std::uint64_t marker_line() const { return marker_line_; }
  // The offset of the footnote section's first byte; meaningful when found().
  std::uint64_t section_start() const { return section_start_; }
  // The first look-alike line, 0 for none, and whether it ends with a carriage return.
  std::uint64_t lookalike_line() const { return lookalike_line_; }
  bool lookalike_ends_with_cr() const { return lookalike_cr_; }

 private:
  bool at_line_start(const char* b, const char* at);
  const char* read_candidate(const char* b, const char* p, const char* end);
  void end_candidate(const char* b);

  std::uint64_t offset_ = 0;  // of the block's start
  std::uint64_t line_ = 1;    // of the block's start
  std::uint64_t marker_line_ = 0;
  std::uint64_t section_start_ = 0;
  std::uint64_t lookalike_line_ = 0;
  bool lookalike_cr_ = false;

  // A candidate is a line with an at sign and nothing but blanks before it. While one is read,
  // `matched_` bytes of "@footnote:" have matched so far, case ignored.
  std::size_t matched_ = 0;
  const char* candidate_ = nullptr;  // its at sign, nullptr when that was in an earlier block
  bool exact_ = false;               // it is still exactly the marker
  bool last_was_cr_ = false;
  // Whether the unfinished line at the end of the last block holds only blanks, and holds
  // nothing at all; both true at the start of the file.
  bool blank_so_far_ = true;
  bool empty_so_far_ = true;
};

}  // namespace fnrenum

#endif
