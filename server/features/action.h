// The shape every action has: its kinds, what a request for actions asks, and what an action
// offers (its title, kind, the diagnostics it fixes, whether it waits and why) with its edit
// when asked.
#ifndef FNRENUM_LSP_ACTION_H
#define FNRENUM_LSP_ACTION_H

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis.h"
#include "view.h"
#include "warnings.h"

namespace fnrenum::lsp {

enum class action_kind {
  add_definition,    // a quick fix
  make_marker,       // a quick fix
  remove_unused,     // a quick fix: a note that nothing cites
  remove_again,      // a quick fix: one of a number's definitions
  definition_lines,  // a quick fix: definition lines for a section that has none
  remove,            // a refactoring that removes a citation, or a note with its only one
  insert,            // a refactoring that inserts
  renumber,          // a source action that fixes all
  sort,              // a source action that sorts the notes; the last
};

// A set of action kinds.
using action_kinds = unsigned;
inline constexpr action_kinds kind_bit(action_kind k) {
  return 1u << static_cast<unsigned>(k);
}
inline constexpr action_kinds all_kinds = kind_bit(action_kind::sort) * 2 - 1;  // the last kind
// The fixes of warnings.
inline constexpr action_kinds quick_fix_kinds =
    kind_bit(action_kind::add_definition) | kind_bit(action_kind::make_marker) |
    kind_bit(action_kind::remove_unused) | kind_bit(action_kind::remove_again) |
    kind_bit(action_kind::definition_lines);

// The most "Add a definition" fixes offered for one range.
inline constexpr std::size_t most_definition_fixes = 32;

// A diagnostic the client sends back with a request for actions: its warning, when its code
// names one, and its message.
struct reported_diagnostic {
  std::optional<warning::kind> what;
  std::string message;
};

// What a request for actions asks about.
struct action_request {
  byte_span range;
  action_kinds wanted;
  std::vector<reported_diagnostic> reported;
  // Whether the edits are made now: a client that resolves an action asks for its edit only
  // once the writer chooses it, and the offer costs no engine run.
  bool with_edits = true;
  // Whether an action that must wait is offered, disabled with its reason, or left out.
  bool disabled_offered = false;
};

struct code_action {
  code_action(std::string t, action_kind k, std::vector<byte_edit> e)
      : title(std::move(t)), kind(k), edits(std::move(e)) {}

  std::string title;
  action_kind kind;
  std::vector<byte_edit> edits;  // in document order; inserts at one offset keep their order
  bool preferred = false;
  std::vector<std::size_t> fixes;          // the places in `reported` of the diagnostics it fixes
  std::optional<place_after_edit> cursor;  // where the writer writes what it added
  std::optional<std::string> disabled;     // why it waits, when it does
};

// What a reference's diagnostic adds when the actions that would make it name a note are left
// out: its warning's words stay first.
inline constexpr const char* waiting_actions =
    "; Insert, Remove and the sort wait for its definition";

// The places in `reported` of the client's diagnostics of warnings of kind `what` whose
// message is `words`, perhaps with more after them.
std::vector<std::size_t> reports_of(const action_request& req, warning::kind what,
                                    const std::string& words);

// An offer of one action. Its edits are moved in: a braced list would copy them.
inline std::vector<code_action> offer_of(code_action a) {
  std::vector<code_action> offers;
  offers.push_back(std::move(a));
  return offers;
}

// What every action is given: the document, the engine to run on a changed text, whether
// renumbering would change the document, and the request.
struct action_input {
  const document_view& d;
  analyser& a;
  bool renumbering_changes;
  const action_request& req;
};

// An action: what it offers for the request, each with its edits when the request asks for
// them. Every action has this shape and is listed once, with its kinds, in actions.cc.
using action_offer = std::vector<code_action> (*)(const action_input&);

}  // namespace fnrenum::lsp

#endif
