// "Renumber footnotes": the document renumbered as the command line renumbers it, one edit per
// reference whose number changes.
#include "actions.h"
#include "claims.h"
#include "edits.h"

namespace fnrenum::lsp {

using reference = footnote_index::reference;

std::vector<byte_edit> renumber_edits(const document_view& d) {
  edits_in_order edits(d.doc.text());
  for (const reference& r : d.notes.references()) {
    renumber_edit(d.doc.text(), r, d.notes.written(r), edits);
  }
  return std::move(edits).take();
}

std::optional<std::string> renumbering_claims(const document_view& d) {
  // The search asks for one reference more than the ten it names, which is how it knows that the
  // list is cut short: 11 found gives ten and " and more", while exactly 10 gives the ten alone.
  constexpr std::size_t most = 10;
  std::vector<const reference*> found = claiming_references(d, definition_numbers(d), {}, most + 1);
  if (found.empty()) return std::nullopt;
  std::string said;
  for (std::size_t i = 0; i < found.size() && i < most; ++i) {
    said += (i > 0 ? ", " : "") + reference_and_line(d, *found[i]);
  }
  return said + (found.size() > most ? " and more" : "");
}

std::vector<code_action> renumber_footnotes(const action_input& in) {
  if (!in.renumbering_changes) return {};
  // Without `with_edits` the action is still offered, with its title and an empty edit list, so
  // that the references are walked only when the request wants the edits themselves.
  return offer_of({"Renumber footnotes", action_kind::renumber,
                   in.req.with_edits ? renumber_edits(in.d) : std::vector<byte_edit>()});
}

}  // namespace fnrenum::lsp
