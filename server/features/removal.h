// Removing a footnote: its only citation with its block, a citation alone when the note is
// cited elsewhere too, or the block of a note that nothing cites; the document renumbered in the
// same edit.
#ifndef FNRENUM_LSP_REMOVAL_H
#define FNRENUM_LSP_REMOVAL_H

#include <vector>

#include "action.h"
#include "analysis.h"
#include "view.h"

namespace fnrenum::lsp {

// The removal that applies at the start of the range, if any, of the kinds the request wants.
void removals(const document_view& d, analyser& a, const action_request& req,
              std::vector<code_action>& out);

}  // namespace fnrenum::lsp

#endif
