// A Markdown document's actions, in the order a menu shows them: the fixes of the warnings,
// Remove, Insert, the sort and renumbering.
#include "markdown_actions.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "markdown_changes.h"
#include "markdown_notes.h"

namespace fnrenum::lsp {

// Collects candidates from the md:: helpers into one list, testing the wanted bits before each
// call except the warning fixes, which get the whole request. Actions that carry a reason for
// waiting are then dropped unless the request takes disabled ones.
std::vector<code_action> markdown_code_actions(const document& doc, const markdown_findings& m,
                                               const action_request& req) {
  std::vector<code_action> out = md::warning_fixes(doc, m, req);
  if ((req.wanted & kind_bit(action_kind::remove)) != 0) {
    for (code_action& a : md::remove_at(doc, m, req)) out.push_back(std::move(a));
  }
  if ((req.wanted & kind_bit(action_kind::insert)) != 0) {
    for (code_action& a : md::insert_here(doc, m, req)) out.push_back(std::move(a));
  }
  if ((req.wanted & kind_bit(action_kind::sort)) != 0) {
    for (code_action& a : md::sort_notes(doc, m, req)) out.push_back(std::move(a));
  }
  // With relabelled at 0 the labels are already tidy, so nothing is offered; an unsafe renumbering
  // is left out rather than shown disabled.
  if ((req.wanted & kind_bit(action_kind::renumber)) != 0 && m.relabelled != 0 &&
      m.notes.renumbering_safe()) {
    out.push_back(
        {"Renumber footnotes", action_kind::renumber,
         req.with_edits ? markdown_renumber_edits(doc.text(), m) : std::vector<byte_edit>()});
  }
  // Runs after every append, so it also catches an Insert that waits; remove_if keeps the menu
  // order of the rest.
  if (!req.disabled_offered) {
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](const code_action& a) { return a.disabled.has_value(); }),
              out.end());
  }
  return out;
}

}  // namespace fnrenum::lsp
