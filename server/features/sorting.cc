// "Sort footnotes by first citation": the note blocks trade places so that the notes stand in
// the order the body first cites them, and the document is renumbered in the same edit.
#include <optional>
#include <vector>

#include <algorithm>
#include <cstdint>
#include <string>

#include "actions.h"
#include "claims.h"
#include "edits.h"
#include "footnotes.h"
#include "line_index.h"
#include "placement.h"

namespace fnrenum::lsp {

namespace {

using reference = footnote_index::reference;

// Where the sort puts each note: its group (0 cited in the body, 1 cited only from other notes,
// 2 never cited) and, in the first, its first citation. The references and the definition
// lines are both in document order, and are walked together.
struct sort_keys {
  std::vector<std::uint64_t> first;  // in the body, or never
  std::vector<unsigned char> group;
};

constexpr std::uint64_t never = UINT64_MAX;

sort_keys keys_of(const document_view& d) {
  const auto& defs = d.notes.definitions();
  sort_keys k{std::vector<std::uint64_t>(defs.size(), never),
              std::vector<unsigned char>(defs.size(), 2)};
  std::uint64_t end = body_end(d);
  std::size_t next_def = 0;
  for (const reference& r : d.notes.references()) {
    while (next_def < defs.size() && defs[next_def].offset < r.offset) ++next_def;
    if (r.footnote == footnote_index::none) continue;
    if (r.offset < end) {
      k.first[r.footnote] = std::min(k.first[r.footnote], r.offset);
      k.group[r.footnote] = 0;
    } else if (next_def == defs.size() || defs[next_def].offset != r.offset) {
      // A citation from another note, not a definition line's own number.
      if (k.group[r.footnote] == 2) k.group[r.footnote] = 1;
    }
  }
  return k;
}

// Whether note a goes before note b.
bool goes_before(const sort_keys& k, std::uint32_t a, std::uint32_t b) {
  if (k.group[a] != k.group[b]) return k.group[a] < k.group[b];
  return k.group[a] == 0 && k.first[a] < k.first[b];
}

// The order the notes take: the definitions' places, new place by new place.
std::vector<std::uint32_t> sorted_order(const document_view& d) {
  sort_keys k = keys_of(d);
  std::vector<std::uint32_t> order(k.group.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return goes_before(k, a, b); });
  return order;
}

// The end of a note's block without the line end that closes it.
std::uint64_t content_end(const document_view& d, std::uint32_t def) {
  const std::string& text = d.doc.text();
  std::uint64_t e = block_end(d, def);
  if (e == text.size() && !ends_with_line_end(text)) return e;
  if (e >= 2 && text[e - 2] == '\r' && text[e - 1] == '\n') return e - 2;
  return e > d.notes.definitions()[def].offset ? e - 1 : e;
}

// Note def's block, up to `to`, its end without its closing line end, with every reference in
// it written with its new number.
std::string renumbered_block(const document_view& d, std::uint32_t def, std::uint64_t to,
                             const std::vector<std::uint32_t>& place) {
  const std::string& text = d.doc.text();
  const auto& refs = d.notes.references();
  std::uint64_t from = d.notes.definitions()[def].offset;
  auto it = std::lower_bound(refs.begin(), refs.end(), from,
                             [](const reference& r, std::uint64_t o) { return r.offset < o; });
  std::string out;
  std::uint64_t at = from;
  for (; it != refs.end() && it->offset < to; ++it) {
    out.append(text, at, it->offset - at);
    out +=
        reference_text(it->footnote != footnote_index::none ? place[it->footnote] + 1 : it->number);
    at = footnote_index::end_of(text, *it);
  }
  out.append(text, at, to - at);
  return out;
}

bool defined_once_each(const document_view& d) {
  const auto& defs = d.notes.definitions();
  for (std::uint32_t i = 0; i < defs.size(); ++i) {
    if (defs[i].last != i) return false;
  }
  return true;
}

// Whether the sort is offered: no number is defined twice, and it would change the text (the
// notes' order, or with `renumbering_changes` their numbers). Costs no edit.
bool sorting_changes(const document_view& d, bool renumbering_changes) {
  if (!defined_once_each(d)) return false;
  if (renumbering_changes) return true;
  // A stable sort leaves the notes as they stand exactly when no note goes before the one
  // before it.
  sort_keys k = keys_of(d);
  for (std::uint32_t i = 1; i < k.group.size(); ++i) {
    if (goes_before(k, i, i - 1)) return true;
  }
  return false;
}

// The edits, in document order, that put the notes in this order: those cited in the body, by
// their first citation there; then those cited only from other notes; then those never cited;
// each of the last two groups in its old order. Every line that belongs to no block stays
// where it is. Nothing when a number is defined twice (moving its definitions would change the
// note its references name) or when the document is in that order already.
std::optional<std::vector<byte_edit>> sort_by_first_citation(const document_view& d) {
  const auto& defs = d.notes.definitions();
  if (!defined_once_each(d)) return std::nullopt;
  std::vector<std::uint32_t> order = sorted_order(d);
  std::vector<std::uint32_t> place(defs.size());
  for (std::uint32_t k = 0; k < order.size(); ++k) place[order[k]] = k;
  const std::string& text = d.doc.text();
  std::vector<std::uint64_t> ends(defs.size());
  for (std::uint32_t k = 0; k < defs.size(); ++k) ends[k] = content_end(d, k);
  std::vector<byte_edit> edits;
  // The blocks that move, each written at its new place with the new numbers.
  for (std::uint32_t k = 0; k < defs.size(); ++k) {
    if (order[k] == k) continue;
    std::uint64_t from = defs[k].offset, to = ends[k];
    edits.push_back({from, to, renumbered_block(d, order[k], ends[order[k]], place)});
  }
  // The references outside them, each renumbered where it stands.
  std::size_t k = 0;
  for (const reference& r : d.notes.references()) {
    while (k < defs.size() && ends[k] < r.offset) ++k;
    if (k < defs.size() && defs[k].offset <= r.offset && order[k] != k) continue;
    std::uint64_t n = r.footnote != footnote_index::none ? place[r.footnote] + 1 : r.number;
    renumber_edit(text, r, n, edits);
  }
  if (edits.empty()) return std::nullopt;
  in_document_order(edits);
  return edits;
}

}  // namespace

std::vector<code_action> sort_footnotes(const action_input& in) {
  const document_view& d = in.d;
  if (!sorting_changes(d, in.renumbering_changes)) return {};
  code_action sort{"Sort footnotes by first citation", action_kind::sort, {}};
  sort.disabled = claim_reason(d, definition_numbers(d));
  if (in.req.with_edits) {
    std::optional<std::vector<byte_edit>> edits = sort_by_first_citation(d);
    if (!edits) return {};
    sort.edits = std::move(*edits);
  }
  return offer_of(std::move(sort));
}

}  // namespace fnrenum::lsp
