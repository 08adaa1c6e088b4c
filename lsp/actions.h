// The edits and code actions that change a document's footnotes: renumbering them, adding a
// definition for a reference that names none, and inserting a new footnote in reading order.
#ifndef FNRENUM_LSP_ACTIONS_H
#define FNRENUM_LSP_ACTIONS_H

#include <cstdint>

#include "analysis.h"
#include "navigation.h"
#include "protocol.h"

namespace fnrenum::lsp {

inline constexpr const char* fix_all_kind = "source.fixAll.fnrenum";
inline constexpr const char* quickfix_kind = "quickfix";
inline constexpr const char* insert_kind = "refactor.insert.fnrenum";

// The most "Add a definition" fixes offered for one range.
inline constexpr std::size_t most_definition_fixes = 32;

// The TextEdits that renumber a document, as a JSON array: one per changed reference, over its
// digits.
std::string renumber_edits(const document_view& d, const client_options& c);

// What a codeAction request asks about.
struct action_request {
  std::uint64_t from;  // the offsets of its range
  std::uint64_t to;
  const json* context;  // its context, or null
};

// The code actions that apply to the range, of the kinds that context.only asks for (all when
// it asks for none), as a JSON array. `renumbering_changes` is whether renumbering would change
// the document.
std::string code_actions(const document_view& d, const client_options& c, analyser& a,
                         bool renumbering_changes, const action_request& req);

}  // namespace fnrenum::lsp

#endif
