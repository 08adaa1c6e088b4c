#include "words.h"

#include "scan.h"

namespace fnrenum::lsp {

namespace {

enum class sort_of { other, letter, digit, mark, ideograph, apostrophe, mid_number };

struct ranges {
  char32_t from;
  char32_t to;
};

// Code points above Latin-1 that are no part of a word: punctuation, symbols, arrows, shapes,
// spaces and emoji; everything else there is taken for a letter.
constexpr ranges not_words[] = {
    {0x2000, 0x2BFF}, {0x2E00, 0x2E7F}, {0x3000, 0x303F},   {0xD800, 0xF8FF},
    {0xFE10, 0xFE6F}, {0xFF00, 0xFF0F}, {0xFF1A, 0xFF20},   {0xFF3B, 0xFF40},
    {0xFF5B, 0xFF65}, {0xFFF0, 0xFFFF}, {0x1F000, 0x1FBFF}, {0xE0000, 0x10FFFF},
};

constexpr ranges marks[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x064B, 0x065F}, {0x0900, 0x0903},
    {0x093A, 0x094F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F},
};

constexpr ranges ideographs[] = {
    {0x3040, 0x30FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
    {0xF900, 0xFAFF}, {0xFF66, 0xFF9F}, {0x20000, 0x3FFFF},
};

template <std::size_t n>
bool within(char32_t c, const ranges (&list)[n]) {
  for (const ranges& r : list) {
    if (c >= r.from && c <= r.to) return true;
  }
  return false;
}

sort_of sort(char32_t c) {
  if (c < 0x80) {
    if (is_digit(static_cast<char>(c))) return sort_of::digit;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return sort_of::letter;
    if (c == '\'') return sort_of::apostrophe;
    if (c == '.' || c == ',') return sort_of::mid_number;
    return sort_of::other;
  }
  if (c < 0x100) {
    bool letter = (c >= 0xC0 && c != 0xD7 && c != 0xF7) || c == 0xAA || c == 0xB5 || c == 0xBA;
    return letter ? sort_of::letter : sort_of::other;
  }
  if (c == 0x2019) return sort_of::apostrophe;
  if (within(c, marks)) return sort_of::mark;
  if (within(c, ideographs)) return sort_of::ideograph;
  if (within(c, not_words)) return sort_of::other;
  return sort_of::letter;
}

bool wordlike(sort_of s) {
  return s == sort_of::letter || s == sort_of::digit || s == sort_of::mark;
}

// The code point at p, and its end, in valid UTF-8.
char32_t decode(std::string_view s, std::size_t p, std::size_t* next) {
  auto b = static_cast<unsigned char>(s[p]);
  std::size_t length = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (p + length > s.size()) length = s.size() - p;
  char32_t c = length == 1 ? b : b & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) c = c << 6 | (s[p + i] & 0x3F);
  *next = p + length;
  return c;
}

// The characters of a line, read either way from a place in it.
class line_reader {
 public:
  line_reader(std::string_view text, std::uint64_t start, std::uint64_t end)
      : text_(text), start_(start), end_(end) {}

  // The sort of the character that starts at p, and its end; `other` at the line's end.
  sort_of after(std::uint64_t p, std::uint64_t* next = nullptr) const {
    if (p >= end_) return sort_of::other;
    std::size_t n;
    sort_of s = sort(decode(text_.substr(0, end_), p, &n));
    if (next != nullptr) *next = n;
    return s;
  }
  // The sort of the character that ends at p.
  sort_of before(std::uint64_t p) const {
    return p <= start_ ? sort_of::other : after(previous(p));
  }
  // The start of the character after the one at p, and of the one before p.
  std::uint64_t next(std::uint64_t p) const {
    std::uint64_t n = p + 1;
    after(p, &n);
    return n;
  }
  std::uint64_t previous(std::uint64_t p) const {
    if (p <= start_) return start_;
    std::uint64_t q = p - 1;
    while (q > start_ && (static_cast<unsigned char>(text_[q]) & 0xC0) == 0x80) --q;
    return q;
  }

 private:
  std::string_view text_;
  std::uint64_t start_;
  std::uint64_t end_;
};

// Whether p, between two characters of a line, is no word boundary.
bool within_word(const line_reader& line, std::uint64_t p) {
  sort_of l = line.before(p), r = line.after(p);
  if (l == sort_of::ideograph || r == sort_of::ideograph) return false;
  if (wordlike(l) && wordlike(r)) return true;
  if (l == sort_of::letter && r == sort_of::apostrophe) {
    return line.after(line.next(p)) == sort_of::letter;
  }
  if (l == sort_of::apostrophe && r == sort_of::letter) {
    return line.before(line.previous(p)) == sort_of::letter;
  }
  if (l == sort_of::digit && r == sort_of::mid_number) {
    return line.after(line.next(p)) == sort_of::digit;
  }
  if (l == sort_of::mid_number && r == sort_of::digit) {
    return line.before(line.previous(p)) == sort_of::digit;
  }
  return false;
}

// The end of the bracketed run of digits that p is inside or at the start of, from its "[" to
// its "]", or p when it is in none.
std::uint64_t past_bracketed_digits(std::string_view text, std::uint64_t start, std::uint64_t end,
                                    std::uint64_t p) {
  std::uint64_t open = p;
  while (open > start && is_digit(text[open - 1])) --open;
  if (open > start && text[open - 1] == '[') {
    --open;
  } else if (open != p || p >= end || text[p] != '[') {
    return p;
  }
  std::uint64_t close = open + 1;
  while (close < end && is_digit(text[close])) ++close;
  if (close == open + 1 || close >= end || text[close] != ']') return p;
  return close + 1;
}

// The lower case of the letters whose case is one step away: Latin, Greek and Cyrillic.
char32_t folded(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  if (c >= 0x100 && c <= 0x17F && c % 2 == 0 && c != 0x130 && c != 0x138) return c + 1;
  if ((c >= 0x391 && c <= 0x3A9) || (c >= 0x410 && c <= 0x42F)) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

bool starts_with_folded(std::string_view s, std::size_t at, std::string_view prefix) {
  std::size_t i = at, j = 0;
  while (j < prefix.size()) {
    if (i >= s.size()) return false;
    std::size_t ni, nj;
    if (folded(decode(s, i, &ni)) != folded(decode(prefix, j, &nj))) return false;
    i = ni;
    j = nj;
  }
  return true;
}

}  // namespace

std::uint64_t word_start(std::string_view text, std::uint64_t line_start, std::uint64_t at) {
  line_reader line(text, line_start, at);
  while (at > line_start && wordlike(line.before(at))) at = line.previous(at);
  return at;
}

std::uint64_t word_end(std::string_view text, std::uint64_t line_end, std::uint64_t at) {
  line_reader line(text, at, line_end);
  while (at < line_end && wordlike(line.after(at))) at = line.next(at);
  return at;
}

bool has_word_starting_with(std::string_view text, std::string_view prefix) {
  line_reader line(text, 0, text.size());
  for (std::uint64_t p = 0; p < text.size(); p = line.next(p)) {
    if (wordlike(line.after(p)) && !within_word(line, p) && starts_with_folded(text, p, prefix)) {
      return true;
    }
  }
  return false;
}

std::uint64_t reference_point(std::string_view text, std::uint64_t line_start,
                              std::uint64_t line_end, std::uint64_t at) {
  line_reader line(text, line_start, line_end);
  if (at > line_start && at < line_end && within_word(line, at)) {
    at = line.next(at);
    while (at < line_end && within_word(line, at)) at = line.next(at);
  }
  // Past every bracketed number it stands before: a new mark goes after the marks there.
  for (std::uint64_t past; (past = past_bracketed_digits(text, line_start, line_end, at)) != at;) {
    at = past;
  }
  return at;
}

}  // namespace fnrenum::lsp
