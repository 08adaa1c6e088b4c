// The actions of a Markdown document: the fix of each warning, Remove, Insert a footnote here
// and renumbering, each with the shape of the plain format's actions.
#ifndef FNRENUM_LSP_MARKDOWN_ACTIONS_H
#define FNRENUM_LSP_MARKDOWN_ACTIONS_H

#include <vector>

#include "action.h"
#include "document.h"
#include "markdown_findings.h"

namespace fnrenum::lsp {

// The actions of the kinds the request asks for, each with its edits when it asks for them.
// An action that renumbers is not offered where renumbering would turn the text of a reference
// that names no note into a note; Insert, which would do that, waits, and says why.
std::vector<code_action> markdown_code_actions(const document& doc, const markdown_findings& m,
                                               const action_request& req);

}  // namespace fnrenum::lsp

#endif
