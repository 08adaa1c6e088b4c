// The byte-level recognisers of footnoted text: the marker line, the digits of a bracketed
// reference, and the canonical decimal form that references are written back in.
#ifndef FNRENUM_SCAN_H
#define FNRENUM_SCAN_H

#include <cstddef>
#include <cstdint>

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
  const char* feed(const char* p, const char* end);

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

// Writes v in ASCII decimal, no sign or leading zeros, to buf; returns the count (at most
// decimal_room).
std::size_t format_decimal(std::uint64_t v, char* buf);

// Number of line feeds in [p, end).
std::uint64_t count_line_feeds(const char* p, const char* end);

}  // namespace fnrenum

#endif
