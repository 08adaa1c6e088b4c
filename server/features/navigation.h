// The footnote features that read a document, in any format: hover, go to definition, find
// references, the outline and completion, each answering for a byte offset with spans and texts.
#ifndef FNRENUM_LSP_NAVIGATION_H
#define FNRENUM_LSP_NAVIGATION_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "note_index.h"

namespace fnrenum::lsp {

// What hover shows for a reference: a heading line (its label, or a warning), the note's
// lines, or both with a paragraph between.
struct hover_text {
  byte_span reference;
  std::string heading;  // empty when the note's lines say all
  std::vector<std::string_view> lines;
};

// The note of the reference at `offset`, or nothing when it is on none.
std::optional<hover_text> hover(const note_index& n, std::uint64_t offset);

// The label of the definition that the reference at `offset` names.
std::optional<byte_span> definition(const note_index& n, std::uint64_t offset);

// Every reference of the note of the one at `offset`, in document order, with the definitions'
// own labels when `declarations`; nothing when `offset` is on none, or on one with no key.
std::optional<std::vector<byte_span>> references(const note_index& n, std::uint64_t offset,
                                                 bool declarations);

// An entry of the outline: one per definition.
struct outline_entry {
  std::string name;  // its label and the start of the note's text
  byte_span line;
  byte_span number;  // its label
};

// The first most_outline_entries definitions, then, for a document of more, one entry at
// the next that says how many more there are: an editor reads and lays out the whole outline at
// every change, and one of 100,000 notes is 25 MB of JSON, which no one reads as an outline.
std::vector<outline_entry> outline(const note_index& n);
inline constexpr std::size_t most_outline_entries = 10000;

// Whether every byte of s is an ASCII digit (so the empty string is).
bool all_digits(std::string_view s);
// A note's text on one line, its lines joined by spaces.
std::string one_line(const std::vector<std::string_view>& lines);
// At most `limit` characters of UTF-8 text, the last of them "…" when it is cut.
std::string cut(std::string s, std::size_t limit);

// The characters of an outline entry's text at most.
inline constexpr std::size_t symbol_text_limit = 60;

struct completion_item {
  std::string label;    // what choosing it writes before "]"
  std::uint32_t order;  // its place among the definitions
  std::string detail;   // the note's opening words
  std::vector<std::string_view> lines;
};

// The notes to choose from, what was typed of a label to find them, and the bytes that choosing
// one writes its label's name and "]" over.
struct completion_list {
  byte_span replaced;
  std::string typed;
  bool by_word;  // what was typed is a word, not digits: the items write over the word
  std::vector<completion_item> items;
};

// The characters of a completion item's detail at most.
inline constexpr std::size_t detail_limit = 40;
// The items of a completion at most: the list is marked incomplete, so that typing on asks
// again and narrows it.
inline constexpr std::size_t completion_limit = 200;

// Where a label is being written (after "[" in the plain format, "[^" in Markdown), with
// nothing, digits or a word typed: the notes that references name, in the order of their
// definitions, whose label starts with what was typed, or, for a word, one of whose words does,
// without regard to case, the first completion_limit of them. Nothing elsewhere.
std::optional<completion_list> completion(const note_index& n, std::uint64_t offset);

}  // namespace fnrenum::lsp

#endif
