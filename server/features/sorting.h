// "Sort footnotes by first citation": the note blocks trade places so that the notes stand in
// the order the body first cites them, and the document is renumbered in the same edit.
#ifndef FNRENUM_LSP_SORTING_H
#define FNRENUM_LSP_SORTING_H

#include <optional>
#include <vector>

#include "view.h"

namespace fnrenum::lsp {

// The edits, in document order, that put the notes in this order: those cited in the body, by
// their first citation there; then those cited only from other notes; then those never cited;
// each of the last two groups in its old order. Every line that belongs to no block stays
// where it is. Nothing when a number is defined twice (moving its definitions would change the
// note its references name) or when the document is in that order already.
std::optional<std::vector<byte_edit>> sort_by_first_citation(const document_view& d);

// Whether the sort is offered: no number is defined twice, and it would change the text (the
// notes' order, or with `renumbering_changes` their numbers). Costs no edit.
bool sorting_changes(const document_view& d, bool renumbering_changes);

}  // namespace fnrenum::lsp

#endif
