// Where a new reference goes for a place the writer points at in a line of prose: at the end of
// the word the place is inside, and past any bracketed number it is inside or at the start of,
// as a word processor puts a footnote mark.
#ifndef FNRENUM_LSP_WORDS_H
#define FNRENUM_LSP_WORDS_H

#include <cstdint>
#include <string_view>

namespace fnrenum::lsp {

// The offset where a reference goes for the place `at` on the line [line_start, line_end) of
// UTF-8 text. Words follow Unicode's default word boundaries this far: letters, numbers and
// marks make words, punctuation, symbols and spaces end them; an apostrophe, U+2019 or a full
// stop between letters, and a full stop or comma between digits, stay inside a word; each
// ideograph, hiragana or katakana is a word of its own.
std::uint64_t reference_point(std::string_view text, std::uint64_t line_start,
                              std::uint64_t line_end, std::uint64_t at);

// The start of the run of letters, digits and combining marks that ends at `at`, on the line
// that starts at line_start.
std::uint64_t word_start(std::string_view text, std::uint64_t line_start, std::uint64_t at);
// The end of the run that starts at `at`, before line_end.
std::uint64_t word_end(std::string_view text, std::uint64_t line_end, std::uint64_t at);

// Whether a word of `text` starts with `prefix`, letters compared without regard to case.
bool has_word_starting_with(std::string_view text, std::string_view prefix);

}  // namespace fnrenum::lsp

#endif
