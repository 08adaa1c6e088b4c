// "Add a definition for [N]" for each number that references in the range name and no
// definition carries: its line where reading order puts it, taken at its first citation.
#include <algorithm>

#include "actions.h"
#include "edits.h"
#include "placement.h"

namespace fnrenum::lsp {

namespace {

using reference = footnote_index::reference;

// The numbers, first few in document order, that references in the range name and no
// definition carries: a range over a whole manuscript would list them all, and a menu shows a
// few.
std::vector<std::uint32_t> undefined_numbers(const document_view& d, byte_span range) {
  std::vector<std::uint32_t> numbers;
  auto consider = [&](const reference& r) {
    if (r.footnote == footnote_index::none &&
        std::find(numbers.begin(), numbers.end(), r.number) == numbers.end()) {
      numbers.push_back(r.number);
    }
  };
  if (const reference* r = d.notes.at(d.doc.text(), range.from)) consider(*r);
  const auto& refs = d.notes.references();
  auto it = std::upper_bound(refs.begin(), refs.end(), range.from,
                             [](std::uint64_t o, const reference& r) { return o < r.offset; });
  for (; it != refs.end() && it->offset <= range.to && numbers.size() < most_definition_fixes;
       ++it) {
    consider(*it);
  }
  return numbers;
}

// Each number's first citation in the body, or the body's end when it is cited only in the
// section: one walk for them all.
std::vector<std::uint64_t> first_citations(const document_view& d,
                                           const std::vector<std::uint32_t>& numbers) {
  std::uint64_t end = body_end(d);
  std::vector<std::uint64_t> first(numbers.size(), end);
  std::size_t left = numbers.size();
  for (const reference& r : d.notes.references()) {
    if (r.offset >= end || left == 0) break;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      if (first[i] == end && numbers[i] == r.number) {
        first[i] = r.offset;
        --left;
      }
    }
  }
  return first;
}

}  // namespace

std::vector<code_action> add_definitions(const action_input& in) {
  const document_view& d = in.d;
  if (!d.notes.has_section()) return {};
  std::vector<std::uint32_t> numbers = undefined_numbers(d, in.req.range);
  std::vector<std::optional<std::uint32_t>> after =
      last_cited_before(d, first_citations(d, numbers));
  const std::string eol = line_end_style(d.doc.text());
  std::vector<code_action> out;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    std::string mark = reference_text(numbers[i]);
    definition_spot spot = definition_spot_after(d, after[i], mark, eol);
    code_action a{"Add a definition for " + mark, action_kind::add_definition, {}};
    a.cursor = end_of_definition(spot.offset, spot.lines, spot.lines.find(mark));
    a.edits.push_back({spot.offset, spot.offset, std::move(spot.lines)});
    a.preferred = true;
    a.fixes = reports_of(in.req, warning::names_no_footnote,
                         message(warning::names_no_footnote, numbers[i]));
    out.push_back(std::move(a));
  }
  return out;
}

}  // namespace fnrenum::lsp
