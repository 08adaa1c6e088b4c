// The code actions that change a document's footnotes, each one function of one shape, and the
// renumbering edits that several of them and formatting share.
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

// The actions, each in its own file.
// add_definition.cc: "Add a definition for [N]" for each reference in the range that names no
// footnote, its line where reading order puts it.
std::vector<code_action> add_definitions(const action_input& in);
// make_marker.cc: "Make this the marker line" on a line that only looks like the marker.
std::vector<code_action> make_marker_line(const action_input& in);
// removal.cc: "Remove footnote [N]" (its only citation with its block, or a block that nothing
// cites) and "Remove this citation of [N]", the document renumbered in the same edit.
std::vector<code_action> remove_footnote(const action_input& in);
// removal.cc: "Remove this definition of [N]" on either line of a number defined again, the
// document renumbered in the same edit.
std::vector<code_action> remove_definition_again(const action_input& in);
// definition_lines.cc: for a section with no definition line, the spaces before its indented
// "[N]" lines taken away (preferred), else a definition line for each number the text cites.
std::vector<code_action> give_definition_lines(const action_input& in);
// insertion.cc: "Insert a footnote here", the new reference after the word at the range's end
// and its definition line where reading order puts it, the document renumbered around them.
std::vector<code_action> insert_footnote_here(const action_input& in);
// sorting.cc: "Sort footnotes by first citation".
std::vector<code_action> sort_footnotes(const action_input& in);
// renumbering.cc: "Renumber footnotes", as the command line renumbers.
std::vector<code_action> renumber_footnotes(const action_input& in);

// The edits that renumber a document: one per changed reference, over its digits.
std::vector<byte_edit> renumber_edits(const document_view& d);

// What renumbering does that the writer should hear of: the references that named no footnote
// and come to name one ("[3] on line 3, [9] on line 12"). Nothing when there are none.
std::optional<std::string> renumbering_claims(const document_view& d);

// The actions of the kinds the request wants, in the table's order. An action that would make
// a reference that names no footnote name one is disabled, or left out where disabled actions
// are not offered.
std::vector<code_action> code_actions(const action_input& in);

}  // namespace fnrenum::lsp

#endif
