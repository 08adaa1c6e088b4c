// The footnotes of a Markdown text as GitHub Flavored Markdown renders them: every reference
// "[^label]" that the inline parser forms, and every definition "[^label]:" that opens a
// block, by byte offset, read in one pass over the text's blocks and then over the inline text
// of each paragraph and heading.
#ifndef FNRENUM_MARKDOWN_READING_H
#define FNRENUM_MARKDOWN_READING_H

#include <cstdint>
#include <string_view>
#include <vector>

namespace fnrenum::markdown {

// "[^label]": the offsets of its "[" and of its "]". One that spans lines is formed as a
// reference by the renderer but names no note, whatever its label.
// Kept in 16 bytes, as a text can hold one every four bytes: a reference longer than 4 GiB is
// not kept.
struct note_reference {
  std::uint64_t open;
  std::uint32_t length;  // from its "[" to its "]"
  bool one_line;

  std::uint64_t close() const { return open + length; }
};

// "[^label]:" opening a block, and the lines the block holds.
struct note_definition {
  std::uint64_t open;   // its "["
  std::uint64_t close;  // its "]"
  std::uint64_t line;   // the start of the line it opens
  std::uint64_t end;    // past the line end of the last line with text that the block holds
  // The container it stands in: 0 for the document, and the same number for every
  // definition of one block quote, list item or note.
  std::uint32_t container;
  bool in_item;  // that container is a list item
};

// Bytes [from, to) of the text.
struct text_span {
  std::uint64_t from;
  std::uint64_t to;
};

// Where a reference may be written: a line's part of a paragraph's or heading's inline text,
// without its container's marks or its line end.
struct prose_line {
  std::uint64_t from;
  std::uint64_t to;
  bool first;  // its paragraph's or heading's first line
  // The block quote, list item or note its paragraph stands in, numbered as definitions'
  // containers are; 0 for the document.
  std::uint32_t container;
};

using prose_list = std::vector<prose_line>;

struct reading {
  std::vector<note_reference> references;    // in document order
  std::vector<note_definition> definitions;  // in document order
  prose_list prose;
  // What inline text holds that is no text a reference may be written into: code spans, HTML,
  // autolinks, and a link's destination, title or label, in document order.
  std::vector<text_span> literals;
  // The numbers N of link reference definitions labelled "^N", as the renderer folds a label,
  // and of those labelled "^ N", which a reference written "[^ N]" takes.
  std::vector<std::uint64_t> caret_links;
  std::vector<std::uint64_t> spaced_caret_links;
  // Titles of link reference definitions that the renderer gives their links though the
  // definition ends before them, and reads again as text: the first definition of each label's.
  std::vector<text_span> kept_titles;
  // Where each block quote and list item opens: its marker, in document order.
  std::vector<std::uint64_t> containers;
  // Whether a blank line added at the end of the text would be code or HTML of a block open
  // there, which a line that opens no such block ends.
  bool takes_blank_at_end = false;
  // Whether prose, literals and containers were read: only the actions need them.
  bool placed = false;
};

// How much of a text to read: its notes alone, as checking it needs, or also where its prose,
// its literal text and its containers stand.
enum class depth { notes, places };

// Reads a text; every line end, "\n", "\r\n" or a lone "\r", ends a line.
void read(std::string_view text, reading* out, depth what = depth::places);

// The bytes of a label, between "[^" and "]", trimmed of the spaces and tabs a reference may
// hold around it.
std::string_view label_of(std::string_view text, std::uint64_t open, std::uint64_t close);

}  // namespace fnrenum::markdown

#endif
