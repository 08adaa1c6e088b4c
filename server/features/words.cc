#include "words.h"

#include "scan.h"
#include "unicode.h"

namespace fnrenum::lsp {

namespace {

bool wordlike(char_class c) {
  return c == char_class::letter || c == char_class::digit || c == char_class::mark;
}

// A letter, or a mark on one, on either side of a character that joins letters.
bool letter_side(char_class c) {
  return c == char_class::letter || c == char_class::mark;
}

bool joins_letters(char_class c) {
  return c == char_class::mid_letter || c == char_class::mid_number_letter;
}

bool joins_digits(char_class c) {
  return c == char_class::mid_number || c == char_class::mid_number_letter;
}

// The characters of a line, read either way from a place in it.
class line_reader {
 public:
  line_reader(std::string_view text, std::uint64_t start, std::uint64_t end)
      : text_(text), start_(start), end_(end) {}

  // The class of the character that starts at p, and its end; `other` at the line's end.
  char_class after(std::uint64_t p, std::uint64_t* next = nullptr) const {
    if (p >= end_) return char_class::other;
    std::size_t n;
    char_class c = class_of(decode_utf8(text_.substr(0, end_), p, &n));
    if (next != nullptr) *next = n;
    return c;
  }
  // The class of the character that ends at p.
  char_class before(std::uint64_t p) const {
    return p <= start_ ? char_class::other : after(previous(p));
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
    while (q > start_ && continuation(text_[q])) --q;
    return q;
  }

 private:
  std::string_view text_;
  std::uint64_t start_;
  std::uint64_t end_;
};

// Whether p, between two characters of a line, is no word boundary: between two characters of
// words, or at either side of a character that joins letters between letters, or digits between
// digits; never beside an ideograph.
bool within_word(const line_reader& line, std::uint64_t p) {
  char_class l = line.before(p), r = line.after(p);
  if (l == char_class::ideograph || r == char_class::ideograph) return false;
  if (wordlike(l) && wordlike(r)) return true;
  if (letter_side(l) && joins_letters(r) && letter_side(line.after(line.next(p)))) return true;
  if (joins_letters(l) && letter_side(r) && letter_side(line.before(line.previous(p)))) return true;
  if (l == char_class::digit && joins_digits(r)) {
    return line.after(line.next(p)) == char_class::digit;
  }
  if (joins_digits(l) && r == char_class::digit) {
    return line.before(line.previous(p)) == char_class::digit;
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

bool starts_with_folded(std::string_view s, std::size_t at, std::string_view prefix) {
  std::size_t i = at, j = 0;
  while (j < prefix.size()) {
    if (i >= s.size()) return false;
    std::size_t ni, nj;
    if (folded(decode_utf8(s, i, &ni)) != folded(decode_utf8(prefix, j, &nj))) return false;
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
