// What the actions that change a document share: its line ends, the edit that renumbers one
// reference, and edits put in document order.
#ifndef FNRENUM_LSP_EDITS_H
#define FNRENUM_LSP_EDITS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "view.h"

namespace fnrenum::lsp {

// The line end the text's first line ends with, "\n" when it has none.
std::string line_end_style(std::string_view text);

bool ends_with_line_end(std::string_view text);

// The line end to write for lines put in at `at`, a line start or the text's end: `eol`, but
// after a lone "\r" not "\n", and before a "\n" not a lone "\r", which would join with it into
// one "\r\n" and take a line away.
std::string line_end_between(std::string_view text, std::uint64_t at, const std::string& eol);

// Appends the edit, over its digits, that makes r read as renumbering writes it with number n,
// where it does not already.
void renumber_edit(std::string_view text, const footnote_index::reference& r, std::uint64_t n,
                   std::vector<byte_edit>& edits);

// Edits, in document order, to send to an editor: as they are when they are few, and where
// they are many, each run of them close together (a few lines of renumbered references) as one
// edit of the text between, so that an editor applies thousands, not hundreds of thousands.
// The cursor and marks keep their place outside those runs.
std::vector<byte_edit> in_few_edits(std::string_view text, const std::vector<byte_edit>& edits);
inline constexpr std::size_t few_edits = 2000;

// Puts edits in document order; inserts at one offset keep their order.
void in_document_order(std::vector<byte_edit>& edits);

}  // namespace fnrenum::lsp

#endif
