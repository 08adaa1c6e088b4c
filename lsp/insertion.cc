#include "insertion.h"

#include <string>
#include <utility>

#include "edits.h"

namespace fnrenum::lsp {

namespace {

using reference = footnote_index::reference;

// A footnote put in: its reference at `at`, written first with a number no other reference
// has, and `lines` (its definition line, with the marker line or a line end where needed) at
// `place`.
struct insertion {
  std::uint64_t at;
  std::uint64_t place;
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

// Whether a new reference can go at `at`: in the body, and not between a reference's brackets.
bool insertable_at(const document_view& d, std::uint64_t at) {
  const std::string& text = d.doc.text();
  std::uint64_t body_end = d.notes.has_section() ? d.notes.marker() : text.size() + 1;
  if (at >= body_end) return false;
  const reference* on = d.notes.at(text, at);
  return on == nullptr || on->offset >= at || at >= footnote_index::end_of(text, *on);
}

// Where the new note goes: before the definition of the first defined footnote referenced
// after `at` in the body, else at the end of the document, with the marker line where there is
// none.
insertion placed(const document_view& d, std::uint64_t at) {
  const std::string& text = d.doc.text();
  const footnote_index& notes = d.notes;
  std::uint64_t body_end = notes.has_section() ? notes.marker() : text.size() + 1;
  const std::string eol = line_end_style(text);
  insertion ins{at, text.size(), reference_text(unused_number(notes)), {}};
  if (const reference* next = notes.next_defined(at, body_end)) {
    ins.place = notes.definitions()[next->footnote].offset;
    ins.lines = ins.mark + " " + eol;
    return ins;
  }
  std::string added = notes.has_section() ? ins.mark + " " : "@footnote:" + eol + ins.mark + " ";
  ins.lines = ends_with_line_end(text) ? added + eol : eol + added;
  return ins;
}

std::string with_insertion(const std::string& text, const insertion& ins) {
  std::string changed;
  changed.reserve(text.size() + ins.mark.size() + ins.lines.size());
  changed.append(text, 0, ins.at);
  changed += ins.mark;
  changed.append(text, ins.at, ins.place - ins.at);
  changed += ins.lines;
  changed.append(text, ins.place, std::string::npos);
  return changed;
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
void add_new_note(insertion& ins, std::uint64_t number, std::vector<byte_edit>& edits) {
  std::string final_mark = reference_text(number);
  ins.lines.replace(ins.lines.find(ins.mark), ins.mark.size(), final_mark);
  // At the end of a document without notes the two meet: one edit, as clients may order two
  // inserts at one place either way.
  if (ins.at == ins.place) {
    edits.push_back({ins.at, ins.at, final_mark + ins.lines});
  } else {
    edits.push_back({ins.at, ins.at, final_mark});
    edits.push_back({ins.place, ins.place, std::move(ins.lines)});
  }
}

}  // namespace

std::optional<std::vector<byte_edit>> insert_footnote(const document_view& d, analyser& a,
                                                      std::uint64_t at) {
  if (!insertable_at(d, at)) return std::nullopt;
  insertion ins = placed(d, at);
  footnote_index renumbered;
  bool indexed = false;
  if (a.index(with_insertion(d.doc.text(), ins), new_references(ins), &renumbered, &indexed).what !=
          outcome::ok ||
      !indexed) {
    return std::nullopt;
  }
  std::vector<byte_edit> edits;
  std::optional<std::uint64_t> number = renumber_around(d, renumbered, edits);
  if (!number) return std::nullopt;
  add_new_note(ins, *number, edits);
  in_document_order(edits);
  return edits;
}

}  // namespace fnrenum::lsp
