// The first pass of the Markdown reader: the text's blocks, line by line, as CommonMark builds
// them, kept only as far as footnotes need. It gives the inline text of each paragraph and
// heading as the pieces of lines it is made of, the labels of the link reference definitions,
// and the footnote definitions.
#ifndef FNRENUM_MARKDOWN_BLOCKS_H
#define FNRENUM_MARKDOWN_BLOCKS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "reading.h"

namespace fnrenum::markdown {

struct piece {
  std::uint64_t from;  // bytes of one line, without its line end, or of lines joined by "\n"
  std::uint64_t to;
};

// The inline text of one paragraph or heading: pieces [first, last) of the list.
struct inline_block {
  std::size_t first;
  std::size_t last;
  bool paragraph;           // a paragraph can open with link reference definitions, until read
  std::size_t skip;         // the bytes of its inline text that link reference definitions take
  std::uint32_t container;  // the block quote, list item or note it stands in; 0 for none
};

struct block_reading {
  std::vector<piece> pieces;
  std::vector<inline_block> blocks;  // in document order
  std::vector<note_definition> definitions;
  std::unordered_set<std::string> link_labels;  // each as normal_label gives it
  std::vector<std::uint64_t> containers;        // each block quote's and list item's marker
  std::vector<text_span> kept_titles;           // as the reading has them
  bool takes_blank_at_end = false;
};

// Where `places` is true, the containers' markers are listed, and each line of a block is a
// piece of its own.
void read_blocks(std::string_view text, bool places, block_reading* out);

// A link label as the renderer looks it up: spaces, tabs and line ends run together as one
// space, trimmed, ASCII letters in lower case (a form feed is no space there).
std::string normal_label(std::string_view raw);

// The footnote references of each block's inline text, in document order, and where `places`
// is true, where the text is prose and where literal.
void read_inlines(std::string_view text, const block_reading& blocks, bool places, reading* out);

}  // namespace fnrenum::markdown

#endif
