// "Sort footnotes by first citation" in Markdown.
#include "markdown_changes.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "markdown_notes.h"

namespace fnrenum::lsp::md {

using markdown::no_note;

namespace {

// The notes' labels in the order the page numbers them.
std::vector<std::string_view> shown_order(std::string_view text, const markdown_findings& m) {
  std::vector<const markdown::note*> cited;
  for (const markdown::note& n : m.notes.list) {
    if (n.shown != 0) cited.push_back(&n);
  }
  std::sort(cited.begin(), cited.end(),
            [](const markdown::note* a, const markdown::note* b) { return a->shown < b->shown; });
  std::vector<std::string_view> labels;
  for (const markdown::note* n : cited) {
    const markdown::note_definition& d = m.read.definitions[n->definition];
    labels.push_back(markdown::label_of(text, d.open, d.close));
  }
  return labels;
}

// A block's lines put in another's place, after the prefix of that place's first line: the
// change, and where the lines came from.
struct block_move {
  byte_edit change;
  std::uint64_t source;      // the block's "[", the first byte it writes of it
  std::uint64_t written_at;  // where the change's text has that byte
};

// A definition's block from its "[" to its last line end, and that line end.
std::pair<std::string_view, std::string_view> block_text(std::string_view text,
                                                         const markdown::note_definition& d) {
  std::uint64_t ends = 0;
  if (d.end > d.open && text[d.end - 1] == '\n') ++ends;
  if (d.end - ends > d.open && text[d.end - ends - 1] == '\r') ++ends;
  return {text.substr(d.open, d.end - ends - d.open), text.substr(d.end - ends, ends)};
}

// The moves that put the definitions in `slots`, one container's, in the order the page
// numbers their notes, those never cited last: false where one in a list item would move, as
// an empty definition there reads as a blank line and could make the list tight or loose.
bool moves_within(std::string_view text, const markdown_findings& m,
                  const std::vector<std::uint32_t>& slots, std::vector<block_move>* out) {
  const auto& defs = m.read.definitions;
  auto key = [&](std::uint32_t d) {
    std::uint32_t shown = m.notes.list[m.notes.defined[d]].shown;
    return std::pair<std::uint32_t, std::uint32_t>(shown == 0 ? UINT32_MAX : shown, d);
  };
  std::vector<std::uint32_t> order = slots;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (order[i] == slots[i]) continue;
    const markdown::note_definition& slot = defs[slots[i]];
    if (slot.in_item) return false;
    std::string prefix(text.substr(slot.line, slot.open - slot.line));
    std::string lines = prefix + std::string(block_text(text, defs[order[i]]).first) +
                        std::string(block_text(text, slot).second);
    out->push_back({{slot.line, slot.end, std::move(lines)}, defs[order[i]].open, prefix.size()});
  }
  return true;
}

// The changes that put the definitions of each container in the order the page numbers their
// notes, those never cited after them in the order they stand: each block's lines go to the
// place of another's, with that place's line end. Nothing to change, or nothing when a label is
// defined twice or a block holds another.

std::optional<std::vector<block_move>> sorted_blocks(const document& doc,
                                                     const markdown_findings& m) {
  const auto& defs = m.read.definitions;
  if (m.notes.list.size() != defs.size()) return std::nullopt;
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> containers;
  for (std::uint32_t d = 0; d < defs.size(); ++d) {
    if (d + 1 < defs.size() && defs[d + 1].line < defs[d].end) return std::nullopt;
    containers[defs[d].container].push_back(d);
  }
  std::vector<block_move> moves;
  for (const auto& [container, slots] : containers) {
    if (!moves_within(doc.text(), m, slots, &moves)) return std::nullopt;
  }
  if (moves.empty()) return std::nullopt;
  std::sort(moves.begin(), moves.end(),
            [](const block_move& x, const block_move& y) { return x.change.from < y.change.from; });
  return moves;
}

// The "[" of the definition whose block starts at `line`.
std::uint64_t definition_start(const markdown::reading& r, std::uint64_t line) {
  auto d = std::lower_bound(
      r.definitions.begin(), r.definitions.end(), line,
      [](const markdown::note_definition& x, std::uint64_t o) { return x.line < o; });
  return d->open;
}

// Whether each definition stands in a container as the one whose place it took did: the same
// ones together, and in a list item where that one was.
bool same_containers(const markdown::reading& was, const markdown::reading& is) {
  if (was.definitions.size() != is.definitions.size()) return false;
  std::unordered_map<std::uint32_t, std::uint32_t> paired, back;
  for (std::size_t i = 0; i < was.definitions.size(); ++i) {
    const markdown::note_definition &a = was.definitions[i], &b = is.definitions[i];
    if (paired.emplace(a.container, b.container).first->second != b.container ||
        back.emplace(b.container, a.container).first->second != a.container ||
        a.in_item != b.in_item) {
      return false;
    }
  }
  return true;
}

// Where a byte of the text stands once the moves are made: in a block that moved, where its
// lines went; elsewhere, shifted by what the moves before it added.
class offsets_moved {
 public:
  offsets_moved(const markdown::reading& was, const std::vector<block_move>& moves)
      : was_(was), moves_(moves) {
    std::int64_t grown = 0;
    for (std::size_t i = 0; i < moves.size(); ++i) {
      const byte_edit& c = moves[i].change;
      placed_.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(c.from) + grown));
      grown += static_cast<std::int64_t>(c.text.size()) - static_cast<std::int64_t>(c.to - c.from);
      grown_.push_back(grown);
      went_to_[moves[i].source] = i;
    }
  }

  std::uint64_t operator()(std::uint64_t o) const {
    auto at =
        std::upper_bound(moves_.begin(), moves_.end(), o,
                         [](std::uint64_t x, const block_move& mv) { return x < mv.change.from; });
    auto k = static_cast<std::size_t>(at - moves_.begin());
    if (k > 0 && o < moves_[k - 1].change.to) {
      std::uint64_t start = definition_start(was_, moves_[k - 1].change.from);
      auto went = went_to_.find(start);
      if (went != went_to_.end()) {
        return placed_[went->second] + moves_[went->second].written_at + (o - start);
      }
    }
    std::int64_t shift = k == 0 ? 0 : grown_[k - 1];
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(o) + shift);
  }

 private:
  const markdown::reading& was_;
  const std::vector<block_move>& moves_;
  std::vector<std::uint64_t> placed_;
  std::vector<std::int64_t> grown_;
  std::unordered_map<std::uint64_t, std::size_t> went_to_;  // a block's "[", its move
};

// Whether the text the moves made reads as the text did, each block's prose and literal text
// where its lines went and the rest where the moves shifted it: no block, moved, joined what
// came after it or was taken into what came before.
bool reads_as_moved(const markdown::reading& was, const std::vector<block_move>& moves,
                    const markdown::reading& is) {
  offsets_moved to_made(was, moves);
  std::vector<markdown::prose_line> prose;
  for (const markdown::prose_line& l : was.prose) {
    std::uint64_t from = to_made(l.from);
    prose.push_back({from, from + (l.to - l.from), l.first, l.container});
  }
  std::sort(prose.begin(), prose.end(),
            [](const auto& x, const auto& y) { return x.from < y.from; });
  std::vector<markdown::text_span> literals;
  for (const markdown::text_span& l : was.literals) {
    std::uint64_t from = to_made(l.from);
    literals.push_back({from, from + (l.to - l.from)});
  }
  std::sort(literals.begin(), literals.end(),
            [](const auto& x, const auto& y) { return x.from < y.from; });
  std::vector<std::uint64_t> containers;
  for (std::uint64_t c : was.containers) containers.push_back(to_made(c));
  std::sort(containers.begin(), containers.end());
  return containers == is.containers && same_prose(prose, is.prose) &&
         same_spans(literals, is.literals);
}

}  // namespace

std::vector<code_action> sort_notes(const document& doc, const markdown_findings& m,
                                    const action_request& req) {
  std::optional<std::vector<block_move>> moves = sorted_blocks(doc, m);
  if (!moves) return {};
  code_action a{"Sort footnotes by first citation", action_kind::sort, {}};
  // Offered without its edit, the text is not read again: moving blocks changes no number, so
  // it waits where renumbering does, and the rest is checked when it is chosen.
  if (!req.with_edits) {
    a.disabled = markdown_refusal(doc, m);
    return offer_of(std::move(a));
  }
  std::vector<byte_edit> changes;
  for (const block_move& mv : *moves) changes.push_back(mv.change);
  renumbered_text r;
  if (!renumbered(doc.text(), changes, markdown::depth::places, &r)) return {};
  // Moving a block that cites a note moves where the page first cites it: the sort is made only
  // where the page numbers the notes as it did, and every block reads as it did where it went.
  if (shown_order(doc.text(), m) != shown_order(r.made, r.after) ||
      !same_containers(m.placed(doc.text()), r.after.read) ||
      !reads_as_moved(m.placed(doc.text()), *moves, r.after.read) ||
      sorted_blocks(document(r.made, 0), r.after)) {
    return {};
  }
  a.edits = std::move(r.edits);
  a.disabled = renumbering_waits(r);
  return offer_of(std::move(a));
}

}  // namespace fnrenum::lsp::md
