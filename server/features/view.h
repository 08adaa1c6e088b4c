// An open document as the footnote features read it, and the plain values they answer with:
// spans and edits by byte offset in its text, which the protocol layer turns into positions.
#ifndef FNRENUM_LSP_VIEW_H
#define FNRENUM_LSP_VIEW_H

#include <cstdint>
#include <string>
#include <vector>

#include "document.h"
#include "footnotes.h"
#include "warnings.h"

namespace fnrenum::lsp {

struct document_view {
  const document& doc;
  const footnote_index& notes;
  const std::vector<warning>& warnings;  // in line order
};

// A place in the text as it is once an action's edits are made: `lines_down` lines below the
// line that holds byte `from` of the text as it stands, at byte `column` of that line.
struct place_after_edit {
  std::uint64_t from;
  std::uint64_t lines_down;
  std::uint64_t column;
};

}  // namespace fnrenum::lsp

#endif
