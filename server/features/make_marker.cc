// "Make this the marker line" on a line that looks like the marker in a document that has none:
// the line becomes exactly the marker, its line end kept.
#include "actions.h"

namespace fnrenum::lsp {

std::vector<code_action> make_marker_line(const action_input& in) {
  const document_view& d = in.d;
  for (const warning& w : d.warnings) {
    if (w.what != warning::marker_lookalike) continue;
    std::uint64_t start = d.doc.line_start(w.line - 1), end = d.doc.line_end(start);
    if (in.req.range.to < start || in.req.range.from > end) return {};
    code_action a{
        "Make this the marker line", action_kind::make_marker, {{start, end, "@footnote:"}}};
    a.preferred = true;
    a.fixes = reports_of(in.req, w.what, message(w));
    return offer_of(std::move(a));
  }
  return {};
}

}  // namespace fnrenum::lsp
