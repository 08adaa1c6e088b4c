// Where the lines of an open document start, kept for every 64th line only, and for the first
// line to start 64 KiB or more past the last kept, so that the index costs at most a quarter
// of a byte per byte of text whatever the text holds, and finding a line walks a few lines or a
// few KiB of them. Lines end at "\n", "\r\n" or a lone "\r".
#ifndef FNRENUM_LSP_LINE_INDEX_H
#define FNRENUM_LSP_LINE_INDEX_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace fnrenum::lsp {

// The line end that starts at p, in [p, end): its length in bytes, 0 when p holds none.
inline std::size_t line_end_at(const char* p, const char* end) {
  if (p == end) return 0;
  if (*p == '\n') return 1;
  if (*p != '\r') return 0;
  return p + 1 != end && p[1] == '\n' ? 2 : 1;
}

// Whether putting `with` in place of the bytes [from, to) of `text` would join a line end with
// one beside it into one "\r\n", or split one: a line would be lost or gained.
inline bool joins_line_ends(std::string_view text, std::uint64_t from, std::uint64_t to,
                            std::string_view with) {
  bool cr_before = from > 0 && text[from - 1] == '\r';
  bool lf_after = to < text.size() && text[to] == '\n';
  if (with.empty()) return cr_before && lf_after;
  return (cr_before && with.front() == '\n') || (lf_after && with.back() == '\r') ||
         (from < text.size() && text[from] == '\n' && cr_before) ||
         (to > 0 && text[to - 1] == '\r' && lf_after);
}

// Whether a line, without its line end, holds only spaces and tabs.
inline bool blank_line(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// The text without the bytes of `blanks` at either end.
inline std::string_view trimmed(std::string_view s, std::string_view blanks = " \t") {
  std::size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

// Finds line ends from left to right in a text. A "\n" is looked for a chunk at a time past the
// last one found (the chunks doubling, so a long line costs a few searches), and a "\r" only up
// to the next "\n" or the end of what was searched for one: each byte is read at most once for
// each, so a walk over a text costs its length whichever line ends it holds, and a walk over a
// few lines, from a finder made for it, costs those lines and at most one chunk past them.
class line_end_finder {
 public:
  explicit line_end_finder(const char* end) : end_(end) {}

  // The first line end at p or after it, or end; p must not go back from one call to the next.
  const char* next(const char* p) {
    std::size_t chunk = first_chunk;
    for (;;) {
      // [p, lf_) holds no "\n", and [p, cr_) no "\r"; what was learnt before p says nothing.
      if (lf_ == nullptr || lf_ < p) lf_ = p, lf_found_ = false;
      if (cr_ == nullptr || cr_ < p) cr_ = p, cr_found_ = false;
      if (!cr_found_ && cr_ < lf_) {
        cr_ = find(cr_, lf_, '\r');
        cr_found_ = cr_ < lf_;
      }
      if (cr_found_) return cr_;
      if (lf_found_ || lf_ == end_) return lf_;
      auto n = std::min(chunk, static_cast<std::size_t>(end_ - lf_));
      const char* limit = lf_ + n;
      lf_ = find(lf_, limit, '\n');
      lf_found_ = lf_ < limit;
      if (chunk < last_chunk) chunk *= 2;
    }
  }

 private:
  static constexpr std::size_t first_chunk = 256;
  static constexpr std::size_t last_chunk = 1 << 20;

  static const char* find(const char* p, const char* limit, char c) {
    const void* q = std::memchr(p, c, static_cast<std::size_t>(limit - p));
    return q != nullptr ? static_cast<const char*>(q) : limit;
  }

  const char* lf_ = nullptr;  // a "\n" when lf_found_, else how far none was found
  const char* cr_ = nullptr;  // a "\r" when cr_found_, else how far none was found
  bool lf_found_ = false;
  bool cr_found_ = false;
  const char* end_;
};

// A line, counted from 0, and the offset of its first byte.
struct line_at {
  std::uint64_t line;
  std::uint64_t start;
};

// The line that holds `offset`, walking on from `from`, a line at or before it; the line end
// that closes a line belongs to it.
line_at walk_to(std::string_view text, line_at from, std::uint64_t offset);

// The offset of the start of the line `count` lines after the one that holds offset `from`:
// its line ends are walked over, left to right.
std::uint64_t skip_lines(std::string_view text, std::uint64_t from, std::uint64_t count);
// The same, with a finder made for the text's end that earlier walks have used, `from` at or
// past where they stopped: a walk in many steps reads each byte once.
std::uint64_t skip_lines(std::string_view text, std::uint64_t from, std::uint64_t count,
                         line_end_finder& ends);

class line_index {
 public:
  static constexpr std::uint64_t spacing = 64;
  static constexpr std::uint64_t spacing_bytes = 64 * 1024;

  explicit line_index(std::string_view text = {}) { build(text); }

  void build(std::string_view text);

  // Brings the index up to date after the bytes [from, old_to) of the text were replaced by
  // the bytes [from, new_to) of `text`, which is the new text; `lost` is what
  // line_starts_in(from, old_to) was before.
  void replaced(std::string_view text, std::uint64_t from, std::uint64_t old_to,
                std::uint64_t new_to, std::uint64_t lost);

  // The number of line starts in [from, to]: the offsets whose lines begin there, which a
  // replacement of the bytes [from, to) may make or unmake.
  static std::uint64_t line_starts_in(std::string_view text, std::uint64_t from, std::uint64_t to);

  // Number of lines: one more than the number of line ends.
  std::uint64_t lines() const { return lines_; }

  // The offset of the first byte of `line`, which is below lines().
  std::uint64_t line_start(std::string_view text, std::uint64_t line) const;
  // The line that holds `offset`, at most the text's size.
  line_at line_of(std::string_view text, std::uint64_t offset) const;

 private:
  struct point {
    std::uint64_t line;
    std::uint64_t offset;
  };

  // Appends a point every `spacing` lines of the text from `after` (a line start, with its
  // line number) up to `limit`, exclusive; `inclusive` takes a line start at limit too.
  // Returns the number of line starts found after `after`.
  std::uint64_t scan(std::string_view text, point after, std::uint64_t limit, bool inclusive,
                     std::vector<point>& out) const;

  std::vector<point> points_;  // by line, the first at (0, 0)
  std::uint64_t lines_ = 1;
};

}  // namespace fnrenum::lsp

#endif
