// The edits and code actions that change a document's footnotes: renumbering them, adding a
// definition for a reference that names none, and inserting a new footnote in reading order.
#ifndef FNRENUM_LSP_ACTIONS_H
#define FNRENUM_LSP_ACTIONS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "action.h"
#include "analysis.h"
#include "view.h"

namespace fnrenum::lsp {

// The edits that renumber a document: one per changed reference, over its digits.
std::vector<byte_edit> renumber_edits(const document_view& d);

// What renumbering does that the writer should hear of: the references that named no footnote
// and come to name one ("[3] on line 3, [9] on line 12"). Nothing when there are none.
std::optional<std::string> renumbering_claims(const document_view& d);

// The actions that apply to the range, of the kinds wanted, with their edits where asked.
// `renumbering_changes` is whether renumbering would change the document; `a` runs the engine
// on a changed text. An action that would make a reference that names no footnote name one is
// disabled, or left out where disabled actions are not offered.
std::vector<code_action> code_actions(const document_view& d, analyser& a, bool renumbering_changes,
                                      const action_request& req);

}  // namespace fnrenum::lsp

#endif
