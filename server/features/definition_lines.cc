// The fixes of a footnote section with no definition line: where its notes are indented, as in
// RFC-style notes, the spaces before them taken away (preferred); else a definition line for
// each number the text cites, in the order of first citation. Nothing is renumbered.
#include <algorithm>
#include <unordered_set>

#include "actions.h"
#include "edits.h"
#include "placement.h"

namespace fnrenum::lsp {

namespace {

using reference = footnote_index::reference;

// The edits that take away the spaces and tabs before each reference of the section that
// follows only them on its line.
std::vector<byte_edit> unindented(const document_view& d) {
  const std::string& text = d.doc.text();
  std::vector<byte_edit> edits;
  for (const reference& r : d.notes.references()) {
    if (r.offset < d.notes.section()) continue;
    std::uint64_t start = d.doc.line_of(r.offset).start;
    if (start == r.offset || (!edits.empty() && edits.back().from == start)) continue;
    std::string_view before(text.data() + start, r.offset - start);
    if (before.find_first_not_of(" \t") == std::string_view::npos) {
      edits.push_back({start, r.offset, ""});
    }
  }
  return edits;
}

// The numbers the references name, each once, in the order of their first citation.
std::vector<std::uint32_t> cited_numbers(const document_view& d) {
  std::vector<std::uint32_t> numbers;
  std::unordered_set<std::uint32_t> seen;
  for (const reference& r : d.notes.references()) {
    if (seen.insert(r.number).second) numbers.push_back(r.number);
  }
  return numbers;
}

}  // namespace

std::vector<code_action> give_definition_lines(const action_input& in) {
  const document_view& d = in.d;
  if (!d.notes.has_section() || !d.notes.definitions().empty()) return {};
  std::uint64_t marker = d.notes.marker(), marker_end = d.doc.line_end(marker);
  if (in.req.range.to < marker || in.req.range.from > marker_end) return {};
  std::vector<std::size_t> fixes =
      reports_of(in.req, warning::no_definition_line, message(warning::no_definition_line, 0));
  std::vector<byte_edit> unindent = unindented(d);
  if (!unindent.empty()) {
    code_action a{"Move the " + counted(unindent.size(), "indented note", "indented notes") +
                      " to the first column",
                  action_kind::definition_lines, std::move(unindent)};
    a.preferred = true;
    a.fixes = std::move(fixes);
    return offer_of(std::move(a));
  }
  std::vector<std::uint32_t> numbers = cited_numbers(d);
  if (numbers.empty()) return {};
  code_action a{numbers.size() == 1 ? "Add a definition for " + reference_text(numbers.front())
                                    : "Add definitions for the " + std::to_string(numbers.size()) +
                                          " numbers cited",
                action_kind::definition_lines,
                {}};
  const std::string eol = line_end_style(d.doc.text());
  std::string first = reference_text(numbers.front());
  definition_spot spot = definition_spot_after(d, std::nullopt, first, eol);
  // The other lines go right after the first, in its layout and line end.
  std::size_t mark = spot.lines.find(first), end = spot.lines.find_first_of("\r\n", mark);
  std::size_t end_size = end == std::string::npos                  ? 0
                         : spot.lines.compare(end, 2, "\r\n") == 0 ? 2
                                                                   : 1;
  std::string line_end = end_size == 0 ? eol : spot.lines.substr(end, end_size);
  std::string separator = spot.lines.substr(mark + first.size(),
                                            std::min(end, spot.lines.size()) - mark - first.size());
  std::string more;
  for (std::size_t i = 1; i < numbers.size(); ++i) {
    std::string line = reference_text(numbers[i]) + separator;
    more += end_size == 0 ? line_end + line : line + line_end;
  }
  spot.lines.insert(end_size == 0 ? spot.lines.size() : end + end_size, more);
  a.cursor = end_of_definition(spot.offset, spot.lines, mark);
  a.edits.push_back({spot.offset, spot.offset, std::move(spot.lines)});
  a.fixes = std::move(fixes);
  return offer_of(std::move(a));
}

}  // namespace fnrenum::lsp
