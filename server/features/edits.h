// What the actions that change a document share: its line ends, the edit that renumbers one
// reference, and edits put in document order.
#ifndef FNRENUM_LSP_EDITS_H
#define FNRENUM_LSP_EDITS_H

#include <cstdint>
#include <optional>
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
// where it does not already, to a list of edits or to edits_in_order.
template <typename Edits>
void renumber_edit(std::string_view text, const footnote_index::reference& r, std::uint64_t n,
                   Edits& edits) {
  if (footnote_index::stands_as(text, r, n)) return;
  edits.push_back({r.offset + 1, footnote_index::end_of(text, r) - 1, std::to_string(n)});
}

// Edits, in document order, to send to an editor: as they are when they are few, and where
// they are many, one edit from the first change to the last. VS Code turns more than a thousand
// edits into that one edit itself, after reading and diffing them all, and applies a few large
// edits of many lines in time that grows with the lines after each; one edit costs it least,
// and any editor applies it in one step. Marks before the first change and after the last
// keep their place.
std::vector<byte_edit> in_few_edits(std::string_view text, const std::vector<byte_edit>& edits);
inline constexpr std::size_t few_edits = 2000;

// Edits made one by one in document order, not overlapping, kept as in_few_edits sends them:
// past few_edits, the one edit grows as each comes, so that a renumbering of millions of
// references never holds millions of edits.
class edits_in_order {
 public:
  explicit edits_in_order(std::string_view text) : text_(text) {}
  void push_back(byte_edit e);
  std::vector<byte_edit> take() && { return std::move(edits_); }

 private:
  std::string_view text_;
  std::vector<byte_edit> edits_;
  bool joined_ = false;
};

// Lines inserted at the end of a text that ends with a line end, and end with it themselves,
// inserted instead just before that line end, which makes the same text: Neovim 0.10 adds an
// empty line after lines inserted past the last. Nothing when the edits have no such insertion
// or another edit reaches the last line end.
std::optional<std::vector<byte_edit>> before_the_last_line_end(std::string_view text,
                                                               const std::vector<byte_edit>& edits);

// Puts edits in document order; inserts at one offset keep their order.
void in_document_order(std::vector<byte_edit>& edits);

}  // namespace fnrenum::lsp

#endif
