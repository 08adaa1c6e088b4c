/*
 * Answers a request for actions by walking one table of functions in menu order and gathering what
 * they offer. A row's kinds decide whether its function is called at all, so unwanted kinds cost
 * no work.
 */
#include "actions.h"

#include <algorithm>
#include <utility>

namespace fnrenum::lsp {

namespace {

// Every action, with the kinds it offers, in the order a menu shows them.
struct action_row {
  action_kinds kinds;
  action_offer offer;
};
const action_row action_table[] = {
    {kind_bit(action_kind::add_definition), add_definitions},
    {kind_bit(action_kind::make_marker), make_marker_line},
    {kind_bit(action_kind::remove) | kind_bit(action_kind::remove_unused), remove_footnote},
    {kind_bit(action_kind::remove_again), remove_definition_again},
    {kind_bit(action_kind::definition_lines), give_definition_lines},
    {kind_bit(action_kind::insert), insert_footnote_here},
    {kind_bit(action_kind::sort), sort_footnotes},
    {kind_bit(action_kind::renumber), renumber_footnotes},
};

}  // namespace

std::vector<std::size_t> reports_of(const action_request& req, warning::kind what,
                                    const std::string& words) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < req.reported.size(); ++i) {
    const reported_diagnostic& r = req.reported[i];
    // A diagnostic with no `what` matches no kind. Only the first words.size() bytes are compared,
    // so a message with waiting_actions after its words still matches.
    if (r.what == what && r.message.compare(0, words.size(), words) == 0) found.push_back(i);
  }
  return found;
}

std::vector<code_action> code_actions(const action_input& in) {
  std::vector<code_action> out;
  for (const action_row& row : action_table) {
    // One shared kind is enough: remove_footnote runs for remove or remove_unused, and its offers
    // are not filtered by kind here.
    if ((in.req.wanted & row.kinds) == 0) continue;
    for (code_action& a : row.offer(in)) {
      if (!a.disabled || in.req.disabled_offered) out.push_back(std::move(a));
    }
  }
  return out;
}

}  // namespace fnrenum::lsp
