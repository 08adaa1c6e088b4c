// Removing a footnote: its only citation with its block, a citation alone when the note is
// cited elsewhere too, or the block of a note that nothing cites; the document renumbered in the
// same edit.
#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "actions.h"
#include "claims.h"
#include "edits.h"
#include "line_index.h"
#include "placement.h"

namespace fnrenum::lsp {

namespace {

using reference = footnote_index::reference;

// The references that cite note `def`: every one that names it but the definition lines' own.
std::size_t citations(const document_view& d, std::uint32_t def) {
  std::size_t n = 0;
  for (const reference& r : d.notes.references()) {
    if (r.footnote == def && d.notes.leading(r) == footnote_index::none) ++n;
  }
  return n;
}

// The definition line that holds `offset`, if any.
std::optional<std::uint32_t> definition_at(const document_view& d, std::uint64_t offset) {
  const auto& defs = d.notes.definitions();
  auto it = std::upper_bound(
      defs.begin(), defs.end(), offset,
      [](std::uint64_t o, const footnote_index::definition& def) { return o < def.offset; });
  if (it == defs.begin()) return std::nullopt;
  --it;
  if (offset > d.doc.line_end(it->offset)) return std::nullopt;
  return static_cast<std::uint32_t>(it - defs.begin());
}

// Whether the line that starts at `start` is blank.
bool blank_line_at(const document_view& d, std::uint64_t start) {
  return blank_line(std::string_view(d.doc.text()).substr(start, d.doc.line_end(start) - start));
}

// The bytes of note def's block, with the blank line that set it off: the one after it where
// the next note or the text's end follows that line, else the one before it where that sets it
// off from the note before. A blank line before a line that belongs to no note stays, so that
// the line does not join the note before; and a block that runs straight on from the note
// before has no blank line of its own: the one after it sets them both off from what follows.
byte_span block_with_its_blank(const document_view& d, std::uint32_t def) {
  const std::string& text = d.doc.text();
  const auto& defs = d.notes.definitions();
  byte_span s{defs[def].offset, block_end(d, def)};
  if (def > 0 && !set_off(d, def - 1)) return s;
  std::uint64_t next = def + 1 < defs.size() ? defs[def + 1].offset : text.size();
  if (s.to < text.size() && blank_line_at(d, s.to)) {
    std::uint64_t after = skip_lines(text, s.to, 1);
    if (after == next || after == text.size()) {
      s.to = after;
      return s;
    }
  }
  if (def > 0 && set_off(d, def - 1)) {
    std::uint64_t before = d.doc.line_of(s.from - 1).start;
    if (blank_line_at(d, before)) s.from = before;
  }
  return s;
}

// The edits that make the cuts, in document order. A cut between a lone "\r" and an empty line
// that ends with "\n" would join the two into one "\r\n": that line's end becomes "\r".
std::vector<byte_edit> cut_edits(std::string_view text, const std::vector<byte_span>& cuts) {
  std::vector<byte_edit> edits;
  for (const byte_span& c : cuts) {
    if (joins_line_ends(text, c.from, c.to, "")) {
      edits.push_back({c.from, c.to + 1, "\r"});
    } else {
      edits.push_back({c.from, c.to, ""});
    }
  }
  return edits;
}

// Puts the cuts in document order, one cut for spans that overlap or touch: a note's only citation
// may stand in its own block.
void in_order(std::vector<byte_span>& cuts) {
  std::sort(cuts.begin(), cuts.end(),
            [](const byte_span& x, const byte_span& y) { return x.from < y.from; });
  std::vector<byte_span> merged;
  for (const byte_span& c : cuts) {
    if (!merged.empty() && c.from <= merged.back().to) {
      merged.back().to = std::max(merged.back().to, c.to);
    } else {
      merged.push_back(c);
    }
  }
  cuts = std::move(merged);
}

// When what the cuts, in order, leave of the footnote section is blank lines, the marker line
// goes with them. The cuts there take whole lines.
void with_the_marker(const document_view& d, std::vector<byte_span>& cuts) {
  const std::string& text = d.doc.text();
  std::size_t k = 0;
  for (std::uint64_t p = d.notes.section(); p < text.size();) {
    while (k < cuts.size() && cuts[k].to <= p) ++k;
    if (k < cuts.size() && cuts[k].from <= p) {
      p = cuts[k].to;
      continue;
    }
    if (!blank_line_at(d, p)) return;
    p = skip_lines(text, p, 1);
  }
  std::uint64_t from = d.notes.marker();
  cuts.erase(
      std::remove_if(cuts.begin(), cuts.end(), [&](const byte_span& c) { return c.from >= from; }),
      cuts.end());
  cuts.push_back({from, text.size()});
}

// The places the definitions take in the text without the cuts: none for those cut.
std::vector<std::uint32_t> places_after(const document_view& d,
                                        const std::vector<byte_span>& cuts) {
  const auto& defs = d.notes.definitions();
  std::vector<std::uint32_t> moved(defs.size(), footnote_index::none);
  std::uint32_t n = 0;
  std::size_t k = 0;
  for (std::uint32_t i = 0; i < defs.size(); ++i) {
    while (k < cuts.size() && cuts[k].to <= defs[i].offset) ++k;
    if (k == cuts.size() || cuts[k].from > defs[i].offset) moved[i] = n++;
  }
  return moved;
}

// The definition numbers left once the cuts are made, in section order.
std::vector<std::uint32_t> numbers_left(const document_view& d,
                                        const std::vector<byte_span>& cuts) {
  std::vector<std::uint32_t> moved = places_after(d, cuts), numbers;
  for (std::uint32_t i = 0; i < moved.size(); ++i) {
    if (moved[i] != footnote_index::none) numbers.push_back(d.notes.definitions()[i].number);
  }
  return numbers;
}

// The edits that cut the spans, in document order, and renumber every reference left as the
// engine numbers the text without them, read off that text's definition lines; nothing when
// the two texts' footnotes do not pair up.
std::optional<std::vector<byte_edit>> cut_and_renumber(const document_view& d, analyser& a,
                                                       const std::vector<byte_span>& cuts) {
  const std::string& text = d.doc.text();
  std::vector<byte_edit> cut = cut_edits(text, cuts);
  footnote_index after;
  bool indexed = false;
  if (a.index(applied(text, cut), {}, &after, &indexed).what != outcome::ok || !indexed) {
    return std::nullopt;
  }
  std::vector<std::uint32_t> moved = places_after(d, cuts);
  auto left = std::count_if(moved.begin(), moved.end(),
                            [](std::uint32_t m) { return m != footnote_index::none; });
  if (static_cast<std::size_t>(left) != after.definitions().size()) return std::nullopt;
  // A number defined again that loses its last definition belongs to the last one left.
  const auto& defs = d.notes.definitions();
  for (std::uint32_t gone = 0; gone < defs.size(); ++gone) {
    if (defs[gone].last != gone || moved[gone] != footnote_index::none) continue;
    for (std::uint32_t i = gone; i-- > 0;) {
      if (defs[i].number == defs[gone].number && moved[i] != footnote_index::none) {
        moved[gone] = moved[i];
        break;
      }
    }
  }
  const auto& now = after.definitions();
  std::vector<byte_edit> edits;
  std::uint64_t kept = 0;
  std::size_t k = 0;
  for (const reference& r : d.notes.references()) {
    while (k < cuts.size() && cuts[k].to <= r.offset) ++k;
    if (k < cuts.size() && cuts[k].from <= r.offset) continue;
    ++kept;
    // A definition line's own number goes with its line; a citation with the note it names.
    std::uint32_t own = d.notes.leading(r);
    std::uint32_t def = own != footnote_index::none ? own : r.footnote;
    if (def != footnote_index::none &&
        (moved[def] == footnote_index::none || moved[def] >= now.size())) {
      return std::nullopt;
    }
    renumber_edit(text, r, def == footnote_index::none ? r.number : now[moved[def]].written, edits);
  }
  if (kept != after.reference_count()) return std::nullopt;
  edits.insert(edits.end(), std::make_move_iterator(cut.begin()),
               std::make_move_iterator(cut.end()));
  in_document_order(edits);
  return edits;
}

// How many lines note def's block has, in a title, when it has more than one.
std::string lines_said(const document_view& d, std::uint32_t def) {
  std::uint64_t lines = 0, end = block_end(d, def);
  for (std::uint64_t p = d.notes.definitions()[def].offset; p < end;
       p = skip_lines(d.doc.text(), p, 1)) {
    ++lines;
  }
  return lines > 1 ? " (" + std::to_string(lines) + " lines)" : "";
}

// The removal that makes the cuts, titled; nothing when the text without them cannot be
// renumbered to pair up with this one.
std::vector<code_action> offer(const action_input& in, action_kind kind, std::string title,
                               std::vector<byte_span> cuts, std::vector<std::size_t> fixes = {}) {
  const document_view& d = in.d;
  in_order(cuts);
  if (d.notes.has_section()) with_the_marker(d, cuts);
  code_action act{std::move(title), kind, {}};
  act.disabled = claim_reason(d, numbers_left(d, cuts), cuts);
  if (in.req.with_edits) {
    std::optional<std::vector<byte_edit>> edits = cut_and_renumber(d, in.a, cuts);
    if (!edits) return {};
    act.edits = std::move(*edits);
  }
  act.fixes = std::move(fixes);
  return offer_of(std::move(act));
}

// The citations in the range of the first few notes they cite, in document order, each note's
// first: the one the range starts in, then those that start inside it. A client that sends a
// whole line when nothing is selected (Kate) gets the removals of the line's citations.
std::vector<const reference*> citations_in(const document_view& d, byte_span range) {
  constexpr std::size_t most = 4;
  std::vector<const reference*> found;
  auto consider = [&](const reference& r) {
    auto same = [&](const reference* f) { return f->footnote == r.footnote; };
    if (r.footnote != footnote_index::none && d.notes.leading(r) == footnote_index::none &&
        found.size() < most && std::none_of(found.begin(), found.end(), same)) {
      found.push_back(&r);
    }
  };
  const reference* first = d.notes.at(d.doc.text(), range.from);
  if (first != nullptr) consider(*first);
  const auto& refs = d.notes.references();
  auto it = std::upper_bound(refs.begin(), refs.end(), range.from,
                             [](std::uint64_t o, const reference& r) { return o < r.offset; });
  for (; it != refs.end() && it->offset < range.to && found.size() < most; ++it) {
    if (&*it != first) consider(*it);
  }
  return found;
}

// The removal of citation r of a note: the citation alone when the note is cited elsewhere too,
// else with the note's block.
std::vector<code_action> remove_citation(const action_input& in, const reference& r) {
  const document_view& d = in.d;
  byte_span cited{r.offset, footnote_index::end_of(d.doc.text(), r)};
  std::string n = reference_text(r.number);
  if (citations(d, r.footnote) > 1) {
    return offer(in, action_kind::remove, "Remove this citation of " + n, {cited});
  }
  return offer(in, action_kind::remove, "Remove footnote " + n + lines_said(d, r.footnote),
               {cited, block_with_its_blank(d, r.footnote)});
}

}  // namespace

std::vector<code_action> remove_footnote(const action_input& in) {
  const document_view& d = in.d;
  const reference* at = d.notes.at(d.doc.text(), in.req.range.from);
  bool on_citation = at != nullptr && d.notes.leading(*at) == footnote_index::none;
  std::vector<code_action> out;
  // A removal runs the engine on the text without it: only where one is asked for.
  if ((in.req.wanted & kind_bit(action_kind::remove)) != 0) {
    for (const reference* r : citations_in(d, in.req.range)) {
      for (code_action& a : remove_citation(in, *r)) out.push_back(std::move(a));
    }
  }
  if (on_citation || (in.req.wanted & kind_bit(action_kind::remove_unused)) == 0) return out;
  std::optional<std::uint32_t> def = definition_at(d, in.req.range.from);
  if (!def || d.notes.definitions()[*def].last != *def || citations(d, *def) > 0) return out;
  std::uint32_t number = d.notes.definitions()[*def].number;
  for (code_action& a : offer(in, action_kind::remove_unused,
                              "Remove footnote " + reference_text(number) + lines_said(d, *def),
                              {block_with_its_blank(d, *def)},
                              reports_of(in.req, warning::never_referenced,
                                         message(warning::never_referenced, number)))) {
    out.push_back(std::move(a));
  }
  return out;
}

std::vector<code_action> remove_definition_again(const action_input& in) {
  const document_view& d = in.d;
  std::optional<std::uint32_t> def = definition_at(d, in.req.range.from);
  if (!def) return {};
  const auto& defs = d.notes.definitions();
  std::uint32_t number = defs[*def].number;
  // The warnings this removal mends: its own line's, or the one of a number defined twice.
  std::vector<const warning*> again;
  for (const warning& w : d.warnings) {
    if (w.what == warning::defined_again && w.number == number) again.push_back(&w);
  }
  if (again.empty()) return {};
  std::uint64_t line = d.doc.line_of(defs[*def].offset).line + 1;
  std::vector<std::size_t> fixes;
  for (const warning* w : again) {
    if (w->line == line || (again.size() == 1 && w->detail == line)) {
      for (std::size_t i : reports_of(in.req, w->what, message(*w))) fixes.push_back(i);
    }
  }
  return offer(in, action_kind::remove_again,
               "Remove this definition of " + reference_text(number) + lines_said(d, *def),
               {block_with_its_blank(d, *def)}, std::move(fixes));
}

}  // namespace fnrenum::lsp
