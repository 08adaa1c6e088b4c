#include "diagnostics.h"

#include "action.h"
#include "document.h"
#include "footnotes.h"

namespace fnrenum::lsp {

namespace {

// The span of the reference that opens byte `column` (from 1) of line `line` (from 1), or of
// that whole line; `lines` finds the line's start.
byte_span warning_span(const document& doc, position_cursor& lines, std::uint64_t line,
                       std::uint64_t column, bool whole_line) {
  std::uint64_t start = lines.line_start(line - 1);
  if (whole_line) return {start, doc.line_end(start)};
  std::uint64_t open = start + column - 1;
  return {open, footnote_index::end_at(doc.text(), open)};
}

}  // namespace

std::vector<diagnostic> diagnostics(const document_view& d, bool disabled_offered) {
  std::vector<diagnostic> out;
  out.reserve(d.warnings.size());
  // The first definitions are found by a cursor of their own, so that each cursor goes on from
  // the line it was last on.
  position_cursor lines(d.doc, encoding::utf8), first_lines(d.doc, encoding::utf8);
  std::size_t definitions = d.notes.definitions().size();
  for (const warning& w : d.warnings) {
    bool whole_line = w.what == warning::marker_lookalike || w.what == warning::no_definition_line;
    diagnostic g{warning_span(d.doc, lines, w.line, w.column, whole_line), w.what, message(w), {}};
    if (w.what == warning::names_no_footnote && !disabled_offered && w.number >= 1 &&
        w.number <= definitions + 1) {
      g.message += waiting_actions;
    }
    if (w.what == warning::defined_again) {
      g.points_to = diagnostic::related{warning_span(d.doc, first_lines, w.detail, 1, false),
                                        "first definition of footnote " + reference_text(w.number)};
    }
    out.push_back(std::move(g));
  }
  return out;
}

std::optional<std::uint64_t> first_replacement_line(const document& doc) {
  std::size_t at = doc.text().find(replacement_character);
  if (at == std::string::npos) return std::nullopt;
  return doc.line_of(at).line;
}

}  // namespace fnrenum::lsp
