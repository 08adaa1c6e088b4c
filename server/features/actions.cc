#include "actions.h"

#include <algorithm>
#include <utility>

#include "claims.h"
#include "edits.h"
#include "insertion.h"
#include "line_index.h"
#include "placement.h"
#include "removal.h"
#include "sorting.h"

namespace fnrenum::lsp {

namespace {

using reference = footnote_index::reference;

bool wants(const action_request& req, action_kind k) {
  return (req.wanted & kind_bit(k)) != 0;
}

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

std::vector<std::size_t> reports_of_missing(const action_request& req, std::uint32_t n) {
  warning missing{};
  missing.what = warning::names_no_footnote;
  missing.number = n;
  return reports_of(req, missing);
}

// "Make this the marker line" on a line that looks like the marker in a document that has
// none: the line becomes exactly the marker, its line end kept.
void make_marker(const document_view& d, const action_request& req, std::vector<code_action>& out) {
  for (const warning& w : d.warnings) {
    if (w.what != warning::marker_lookalike) continue;
    std::uint64_t start = d.doc.line_start(w.line - 1), end = d.doc.line_end(start);
    if (req.range.to < start || req.range.from > end) return;
    code_action a{
        "Make this the marker line", action_kind::make_marker, {{start, end, "@footnote:"}}};
    a.preferred = true;
    a.fixes = reports_of(req, w);
    out.push_back(std::move(a));
    return;
  }
}

// For each number, the last note, in section order, cited in the body before the number's
// first citation there (or before the body's end when it is cited only in the section): one
// walk over the references for them all.
std::vector<std::optional<std::uint32_t>> last_cited_before_each(
    const document_view& d, const std::vector<std::uint32_t>& numbers) {
  std::vector<std::optional<std::uint32_t>> found(numbers.size());
  std::vector<bool> done(numbers.size(), false);
  std::optional<std::uint32_t> last;
  std::uint64_t end = body_end(d);
  std::size_t left = numbers.size();
  for (const reference& r : d.notes.references()) {
    if (r.offset >= end || left == 0) break;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      if (!done[i] && numbers[i] == r.number) {
        found[i] = last;
        done[i] = true;
        --left;
      }
    }
    if (r.footnote != footnote_index::none && (!last || r.footnote > *last)) last = r.footnote;
  }
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (!done[i]) found[i] = last;
  }
  return found;
}

// "Add a definition for [N]" for each number that references in the range name and no
// definition carries: its line where reading order puts it, taken at its first citation.
void add_definitions(const document_view& d, const action_request& req,
                     std::vector<code_action>& out) {
  if (!d.notes.has_section()) return;
  std::vector<std::uint32_t> numbers = undefined_numbers(d, req.range);
  std::vector<std::optional<std::uint32_t>> after = last_cited_before_each(d, numbers);
  const std::string eol = line_end_style(d.doc.text());
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    std::uint32_t n = numbers[i];
    definition_spot spot = definition_spot_after(d, after[i], reference_text(n), eol);
    code_action a{"Add a definition for " + reference_text(n), action_kind::add_definition, {}};
    a.cursor = end_of_definition(spot.offset, spot.lines, spot.lines.find(reference_text(n)));
    a.edits.push_back({spot.offset, spot.offset, std::move(spot.lines)});
    a.preferred = true;
    a.fixes = reports_of_missing(req, n);
    out.push_back(std::move(a));
  }
}

// Where "Insert a footnote here" puts the note for a range: at its end, but for a range that
// ends where a line starts, as one of whole lines does (Kate's, when nothing is selected), at
// the end of the text of the line before.
std::uint64_t insertion_point(const document_view& d, byte_span range) {
  if (range.to == range.from || d.doc.line_of(range.to).start != range.to) return range.to;
  return d.doc.line_end(d.doc.line_of(range.to - 1).start);
}

}  // namespace

std::vector<std::size_t> reports_of(const action_request& req, const warning& w) {
  const std::string words = message(w);
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < req.reported.size(); ++i) {
    const reported_diagnostic& r = req.reported[i];
    if (r.what == w.what && r.message.compare(0, words.size(), words) == 0) found.push_back(i);
  }
  return found;
}

std::vector<byte_edit> renumber_edits(const document_view& d) {
  std::vector<byte_edit> edits;
  for (const reference& r : d.notes.references()) {
    renumber_edit(d.doc.text(), r, d.notes.written(r), edits);
  }
  return edits;
}

std::optional<std::string> renumbering_claims(const document_view& d) {
  constexpr std::size_t most = 10;
  std::vector<const reference*> found = claiming_references(d, definition_numbers(d), {}, most + 1);
  if (found.empty()) return std::nullopt;
  std::string said;
  for (std::size_t i = 0; i < found.size() && i < most; ++i) {
    said += (i > 0 ? ", " : "") + reference_and_line(d, *found[i]);
  }
  return said + (found.size() > most ? " and more" : "");
}

std::vector<code_action> code_actions(const document_view& d, analyser& a, bool renumbering_changes,
                                      const action_request& req) {
  std::vector<code_action> out;
  if (wants(req, action_kind::add_definition)) add_definitions(d, req, out);
  if (wants(req, action_kind::make_marker)) make_marker(d, req, out);
  if (wants(req, action_kind::remove) || wants(req, action_kind::remove_unused)) {
    removals(d, a, req, out);
  }
  if (wants(req, action_kind::insert)) {
    if (std::optional<inserted_note> note =
            insert_footnote(d, a, insertion_point(d, req.range), req.with_edits)) {
      out.push_back({"Insert a footnote here", action_kind::insert, std::move(note->edits)});
      out.back().cursor = note->cursor;
      out.back().disabled = std::move(note->disabled);
    }
  }
  if (wants(req, action_kind::sort) && sorting_changes(d, renumbering_changes)) {
    code_action sort{"Sort footnotes by first citation", action_kind::sort, {}};
    sort.disabled = claim_reason(d, definition_numbers(d));
    if (req.with_edits) {
      if (std::optional<std::vector<byte_edit>> edits = sort_by_first_citation(d)) {
        sort.edits = std::move(*edits);
        out.push_back(std::move(sort));
      }
    } else {
      out.push_back(std::move(sort));
    }
  }
  if (renumbering_changes && wants(req, action_kind::renumber)) {
    out.push_back({"Renumber footnotes", action_kind::renumber,
                   req.with_edits ? renumber_edits(d) : std::vector<byte_edit>()});
  }
  if (!req.disabled_offered) {
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](const code_action& c) { return c.disabled.has_value(); }),
              out.end());
  }
  return out;
}

}  // namespace fnrenum::lsp
