// "Insert a footnote here": a new reference at a place in the body and its definition line
// where reading order puts it, with the whole document renumbered around them.
#include <optional>

#include <algorithm>
#include <string>
#include <utility>

#include "actions.h"
#include "claims.h"
#include "edits.h"
#include "placement.h"
#include "words.h"

namespace fnrenum::lsp {

namespace {

using reference = footnote_index::reference;

// A footnote put in: its reference at `at`, written first with a number no other reference
// has, and `lines` (its definition line, with the marker line or a line end where needed) at
// `place`.
struct insertion {
  std::uint64_t at;
  std::uint64_t place;
  std::uint32_t number;  // the one it is written with first
  std::string mark;
  std::string lines;
};

// A footnote number that no reference in the document names: one of the first
// references().size() + 1 numbers from 1 is free.
std::uint32_t unused_number(const footnote_index& notes) {
  std::vector<bool> used(notes.references().size() + 2);
  for (const reference& r : notes.references()) {
    if (r.number < used.size()) used[r.number] = true;
  }
  std::uint32_t n = 1;
  while (used[n]) ++n;
  return n;
}

// The insertion for a place `at` the writer points at: the reference where it goes for that
// place, and its definition line where reading order puts it; none when that is not in the body.
std::optional<insertion> placed(const document_view& d, std::uint64_t at) {
  const std::string& text = d.doc.text();
  if (at >= body_end(d)) return std::nullopt;
  std::uint64_t start = d.doc.line_of(at).start, end = d.doc.line_end(start);
  // A place inside a "\r\n" is its line's end.
  at = reference_point(text, start, end, std::min(at, end));
  if (at >= body_end(d)) return std::nullopt;
  std::uint32_t number = unused_number(d.notes);
  std::string mark = reference_text(number);
  definition_spot spot = definition_spot_for(d, at, mark);
  return insertion{at, spot.offset, number, std::move(mark), std::move(spot.lines)};
}

std::string with_insertion(const std::string& text, const insertion& ins) {
  return applied(text, {{ins.at, ins.at, ins.mark}, {ins.place, ins.place, ins.lines}});
}

// The offsets, in the text with the insertion, of the new reference and of its definition's.
std::vector<std::uint64_t> new_references(const insertion& ins) {
  return {ins.at, ins.place + ins.mark.size() + ins.lines.find(ins.mark)};
}

// The edits that give each old reference the number it has in `renumbered`, the index of the
// text with the insertion that keeps only the new references, and the number the new note
// takes there; nothing when the texts' footnotes do not pair up.
std::optional<std::uint64_t> renumber_around(const document_view& d,
                                             const footnote_index& renumbered,
                                             std::vector<byte_edit>& edits) {
  const auto& defs = d.notes.definitions();
  const auto& new_defs = renumbered.definitions();
  const auto& added = renumbered.references();
  if (renumbered.reference_count() != d.notes.reference_count() + 2 ||
      new_defs.size() != defs.size() + 1 || added.size() != 2) {
    return std::nullopt;
  }
  // The new definition stands where the old ones from `place` on stood: they move one on.
  std::uint32_t note = added[1].footnote;
  if (note == footnote_index::none || new_defs[note].offset != added[1].offset ||
      added[0].footnote != note) {
    return std::nullopt;
  }
  for (const reference& old : d.notes.references()) {
    std::uint64_t n = old.footnote == footnote_index::none
                          ? old.number
                          : new_defs[old.footnote + (old.footnote >= note ? 1 : 0)].written;
    renumber_edit(d.doc.text(), old, n, edits);
  }
  return new_defs[note].written;
}

// The new reference and definition line, written with the number the note takes.
place_after_edit add_new_note(insertion& ins, std::uint64_t number, std::vector<byte_edit>& edits) {
  std::string final_mark = reference_text(number);
  std::size_t mark_at = ins.lines.find(ins.mark);
  ins.lines.replace(mark_at, ins.mark.size(), final_mark);
  place_after_edit cursor = end_of_definition(ins.place, ins.lines, mark_at);
  // At the end of a document without notes the two meet: one edit, as clients may order two
  // inserts at one place either way.
  if (ins.at == ins.place) {
    edits.push_back({ins.at, ins.at, final_mark + ins.lines});
  } else {
    edits.push_back({ins.at, ins.at, final_mark});
    edits.push_back({ins.place, ins.place, std::move(ins.lines)});
  }
  return cursor;
}

// The edits, in document order, that insert a footnote for the place `at`, the end of its
// definition line once they are made, and why it waits when a reference that names no footnote
// would come to name one; nothing when the reference would not go in the body, or the
// renumbered text would not hold the new reference. Without `with_edits` the edits are left
// out, and the engine is not run.
struct inserted_note {
  std::vector<byte_edit> edits;
  place_after_edit cursor;
  std::optional<std::string> disabled;
};
std::optional<inserted_note> insert_footnote(const document_view& d, analyser& a, std::uint64_t at,
                                             bool with_edits) {
  std::optional<insertion> found = placed(d, at);
  if (!found) return std::nullopt;
  insertion& ins = *found;
  // Renumbered, a note takes its definition line's place among them all: the new one's is
  // after every line before where it goes.
  const auto& defs = d.notes.definitions();
  auto before =
      static_cast<std::size_t>(std::lower_bound(defs.begin(), defs.end(), ins.place,
                                                [](const footnote_index::definition& def,
                                                   std::uint64_t o) { return def.offset < o; }) -
                               defs.begin());
  std::vector<std::uint32_t> numbers = definition_numbers(d);
  numbers.insert(numbers.begin() + static_cast<std::ptrdiff_t>(before), ins.number);
  std::optional<std::string> disabled = claim_reason(d, numbers);
  std::vector<byte_edit> edits;
  if (!with_edits) {
    place_after_edit cursor = add_new_note(ins, before + 1, edits);
    return inserted_note{{}, cursor, std::move(disabled)};
  }
  footnote_index renumbered;
  bool indexed = false;
  if (a.index(with_insertion(d.doc.text(), ins), new_references(ins), &renumbered, &indexed).what !=
          outcome::ok ||
      !indexed) {
    return std::nullopt;
  }
  std::optional<std::uint64_t> number = renumber_around(d, renumbered, edits);
  if (!number || *number != before + 1) return std::nullopt;
  place_after_edit cursor = add_new_note(ins, *number, edits);
  in_document_order(edits);
  return inserted_note{std::move(edits), cursor, std::move(disabled)};
}

}  // namespace

std::vector<code_action> insert_footnote_here(const action_input& in) {
  std::optional<inserted_note> note =
      insert_footnote(in.d, in.a, pointed_at(in.d.doc, in.req.range), in.req.with_edits);
  if (!note) return {};
  code_action a{"Insert a footnote here", action_kind::insert, std::move(note->edits)};
  a.cursor = note->cursor;
  a.disabled = std::move(note->disabled);
  return offer_of(std::move(a));
}

}  // namespace fnrenum::lsp
