// "Insert a footnote here": a new reference at a place in the body and its definition line
// where reading order puts it, with the whole document renumbered around them.
#ifndef FNRENUM_LSP_INSERTION_H
#define FNRENUM_LSP_INSERTION_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis.h"
#include "view.h"

namespace fnrenum::lsp {

// The edits, in document order, that insert a footnote for the place `at`, the end of its
// definition line once they are made, and why it waits when a reference that names no footnote
// would come to name one; nothing when the reference would not go in the body, or the
// renumbered text would not hold the new reference. Without `with_edits` the edits are left
// out, and the engine is not run.
struct inserted_note {
  std::vector<byte_edit> edits;
  place_after_edit cursor;
  std::optional<std::string> disabled;
};
std::optional<inserted_note> insert_footnote(const document_view& d, analyser& a, std::uint64_t at,
                                             bool with_edits = true);

}  // namespace fnrenum::lsp

#endif
