// What the word rules read of a character, and the case folding words are compared by, from
// tables written from the Unicode Character Database (server/features/unicode_tables.cc, by
// scripts/unicode-tables); and the one reader of UTF-8 that they and the positions share.
#ifndef FNRENUM_LSP_UNICODE_H
#define FNRENUM_LSP_UNICODE_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fnrenum::lsp {

enum class char_class : std::uint8_t {
  other,              // punctuation, symbols, spaces, controls: no part of a word
  letter,             // general category L, and numbers other than decimal digits
  digit,              // a decimal digit, Nd
  mark,               // a combining mark, M, or a format character, Cf
  ideograph,          // a Han, hiragana or katakana letter: each a word alone
  mid_letter,         // inside a word between letters: an apostrophe, a colon
  mid_number,         // inside a number between digits: a comma
  mid_number_letter,  // either: a full stop, U+2019
};

struct char_run {
  char32_t first;  // the class holds from here to the next run's first
  char_class what;
};

struct folding {
  char32_t from;
  char32_t to;
};

namespace unicode_data {
extern const char_run class_runs[];
extern const std::size_t class_run_count;
extern const folding foldings[];  // by `from`
extern const std::size_t folding_count;
}  // namespace unicode_data

char_class class_of(char32_t c);
// The simple case folding of c: c itself for most.
char32_t folded(char32_t c);

// Whether the byte is not the first of a UTF-8 character.
inline bool continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
// The bytes of the UTF-8 character that a byte leads, from 1 to 4.
inline std::size_t utf8_length(char lead) {
  auto b = static_cast<unsigned char>(lead);
  return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}
// The code point at p, and where the next starts, in UTF-8 cut short at the string's end.
char32_t decode_utf8(std::string_view s, std::size_t p, std::size_t* next);

}  // namespace fnrenum::lsp

#endif
