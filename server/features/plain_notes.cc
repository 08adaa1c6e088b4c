/*
 * Answers a note_index's questions for the plain format, from the references and definitions in
 * notes_ and the document's text. The offsets in notes_ are read against that text, so the two
 * must belong together. A place's key is its reference's number, which each_place_of compares
 * again to find the others.
 */
#include "plain_notes.h"

#include "line_index.h"
#include "words.h"

namespace fnrenum::lsp {

std::optional<note_index::place> plain_notes::at(std::uint64_t offset) const {
  const std::string& text = doc().text();
  const footnote_index::reference* r = notes_.at(text, offset);
  if (r == nullptr) return std::nullopt;
  // A definition's own leading reference shows that definition, even where a later one of its
  // number overrides it.
  std::uint32_t own = notes_.leading(*r);
  std::uint64_t written = notes_.written(*r);
  // The key is set even when no definition has the number, so references to a missing note can
  // still be found together.
  return place{{r->offset, footnote_index::end_of(text, *r)},
               reference_text(r->number),
               written != r->number ? reference_text(written) : std::string(),
               own != footnote_index::none ? own : r->footnote,
               r->number};
}

void plain_notes::each_place_of(std::uint32_t key, const place_taker& take) const {
  const std::string& text = doc().text();
  for (const footnote_index::reference& r : notes_.references()) {
    if (r.number != key) continue;
    take({r.offset, footnote_index::end_of(text, r)}, notes_.leading(r) != footnote_index::none);
  }
}

byte_span plain_notes::label_span(std::uint32_t d) const {
  std::uint64_t open = notes_.definitions()[d].offset;
  return {open, footnote_index::end_at(doc().text(), open)};
}

std::vector<std::string_view> plain_notes::note_lines(std::uint32_t d) const {
  std::vector<std::string_view> lines;
  for (std::string_view line : notes_.note_lines(doc().text(), d)) {
    line = trimmed(line);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::optional<byte_span> plain_notes::label_written_at(std::uint64_t offset) const {
  const std::string& text = doc().text();
  std::uint64_t start = doc().line_of(offset).start, end = doc().line_end(start);
  std::uint64_t from = word_start(text, start, offset);
  // The first test also keeps from - 1 from wrapping at the start of the text.
  if (from == start || text[from - 1] != '[') return std::nullopt;
  // What follows the cursor up to a "]" is the rest of what is being written.
  std::uint64_t to = word_end(text, end, offset);
  // In "see [12]" with the cursor between the digits, the span is 5 to 8, "]" included. Without
  // the "]" it ends at the cursor, 6, and what follows is kept.
  to = to < text.size() && text[to] == ']' ? to + 1 : offset;
  return byte_span{from, to};
}

}  // namespace fnrenum::lsp
