/*
 * Classifies and case-folds code points by binary search in sorted tables, with a shortcut for
 * ASCII, and decodes UTF-8 one character at a time.
 */
#include "unicode.h"

#include <algorithm>
#include <array>

namespace fnrenum::lsp {

namespace {

char_class looked_up(char32_t c) {
  const char_run* end = unicode_data::class_runs + unicode_data::class_run_count;
  // Finds the first run that starts past c, so the run before it holds c: with runs from 10 and
  // 20, 15 finds 20 and steps back to 10.
  const char_run* r =
      std::upper_bound(unicode_data::class_runs, end, c,
                       [](char32_t x, const char_run& run) { return x < run.first; });
  return r == unicode_data::class_runs ? char_class::other : (r - 1)->what;
}

}  // namespace

char_class class_of(char32_t c) {
  // Prose is mostly ASCII: its classes are looked up once.
  static const std::array<char_class, 128> ascii = [] {
    std::array<char_class, 128> a{};
    for (char32_t i = 0; i < 128; ++i) a[i] = looked_up(i);
    return a;
  }();
  return c < 128 ? ascii[c] : looked_up(c);
}

char32_t folded(char32_t c) {
  if (c < 128) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
  const folding* end = unicode_data::foldings + unicode_data::folding_count;
  const folding* f = std::lower_bound(unicode_data::foldings, end, c,
                                      [](const folding& x, char32_t y) { return x.from < y; });
  return f != end && f->from == c ? f->to : c;
}

char32_t decode_utf8(std::string_view s, std::size_t p, std::size_t* next) {
  // Needs p < s.size(); a character cut short by the end yields only the bytes there.
  std::size_t length = std::min(utf8_length(s[p]), s.size() - p);
  auto b = static_cast<unsigned char>(s[p]);
  // The mask drops the lead byte's length bits: for C3 A9, C3 & 1F is 3, and 3 << 6 | 29 gives E9.
  char32_t c = length == 1 ? b : b & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) c = c << 6 | (s[p + i] & 0x3F);
  *next = p + length;
  return c;
}

}  // namespace fnrenum::lsp
