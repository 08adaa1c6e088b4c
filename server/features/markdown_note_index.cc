/*
 * Answers which footnote a byte offset is on, where else that note stands, what a definition says
 * and which label is being typed. All but the last start from the findings, whose cited and
 * defined arrays run parallel to the references and definitions and hold each one's note. That
 * note's index is the key that at hands out and each_place_of takes.
 */
#include "markdown_note_index.h"

#include <algorithm>

#include "footnotes.h"
#include "line_index.h"
#include "markdown_notes.h"

namespace fnrenum::lsp {

std::optional<note_index::place> markdown_note_index::at(std::uint64_t offset) const {
  std::optional<markdown_place> p = markdown_place_at(m_, offset);
  if (!p) return std::nullopt;
  const std::string& text = doc().text();
  std::string_view label = markdown::label_of(text, p->open, p->close);
  place found{{p->open, p->close + 1}, bracketed(std::string(label)), {}, none, none};
  // A reference that names no note is still a place, with its span and label but no key.
  if (p->note == markdown::no_note) return found;
  const markdown::note& note = m_.notes.list[p->note];
  found.definition = note.definition;
  found.key = p->note;
  // The label is compared as text: for a note with number 2, "5" is relabeled "[^2]" and "2" is
  // left as it is. Number 0 gives no new label.
  if (note.number != 0 && label != std::to_string(note.number)) {
    found.relabeled = bracketed(std::to_string(note.number));
  }
  return found;
}

void markdown_note_index::each_place_of(std::uint32_t key, const place_taker& take) const {
  // References and definitions each stand in document order, and are walked together.
  const auto& refs = m_.read.references;
  const auto& defs = m_.read.definitions;
  std::size_t d = 0;
  // As d is kept between calls, each definition is passed once. With references at 10 and 50 and
  // definitions at 30 and 70, all of one note, the places come as 10, 30, 50, 70, the last from
  // the call after the loop.
  auto definitions_before = [&](std::uint64_t at) {
    for (; d < defs.size() && defs[d].open < at; ++d) {
      if (m_.notes.defined[d] == key) take({defs[d].open, defs[d].close + 1}, true);
    }
  };
  for (std::size_t i = 0; i < refs.size(); ++i) {
    if (m_.notes.cited[i] != key) continue;
    definitions_before(refs[i].open);
    take({refs[i].open, refs[i].close() + 1}, false);
  }
  definitions_before(UINT64_MAX);
}

std::string markdown_note_index::name(std::uint32_t d) const {
  const markdown::note_definition& def = m_.read.definitions[d];
  return std::string(markdown::label_of(doc().text(), def.open, def.close));
}

std::vector<std::string_view> markdown_note_index::note_lines(std::uint32_t d) const {
  // The note's text starts after "]:", and each later line without the block quote marks of
  // the definition's container.
  std::string_view text = doc().text();
  const markdown::note_definition& def = m_.read.definitions[d];
  std::vector<std::string_view> lines;
  // For "> > [^a]: x" this is 2, so up to two marks are dropped from each later line and a third
  // stays as the note's own text.
  auto quotes = static_cast<std::size_t>(
      std::count(text.begin() + static_cast<std::ptrdiff_t>(def.line),
                 text.begin() + static_cast<std::ptrdiff_t>(def.open), '>'));
  const char* end = text.data() + def.end;
  line_end_finder ends(text.data() + text.size());
  const char* s = text.data() + def.close + 2;
  bool first = true;
  while (s < end && lines.size() < footnote_index::note_line_limit) {
    const char* e = std::min(ends.next(s), end);
    const char* from = s;
    for (std::size_t q = 0; !first && from < e;) {
      if (*from == '>' && q < quotes) {
        ++q;
      } else if (*from != ' ' && *from != '\t') {
        break;
      }
      ++from;
    }
    first = false;
    std::string_view line = trimmed(std::string_view(from, static_cast<std::size_t>(e - from)));
    if (!line.empty()) lines.push_back(line);
    s = e + line_end_at(e, text.data() + text.size());
    if (e == end) break;
  }
  return lines;
}

namespace {

// Whether a byte may stand in a label that completion finds: not a space, a bracket or a line
// end.
bool label_byte(char c) {
  return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '[' && c != ']';
}

}  // namespace

std::optional<byte_span> markdown_note_index::label_written_at(std::uint64_t offset) const {
  const std::string& text = doc().text();
  std::uint64_t start = doc().line_of(offset).start, end = doc().line_end(start);
  std::uint64_t from = offset;
  while (from > start && label_byte(text[from - 1]) && text[from - 1] != '^') --from;
  // The bound on from keeps both reads before it inside the cursor's line.
  if (from < start + 2 || text[from - 1] != '^' || text[from - 2] != '[') return std::nullopt;
  // What follows the cursor up to a "]" is the rest of what is being written.
  std::uint64_t to = offset;
  while (to < end && label_byte(text[to])) ++to;
  // With the cursor after "ab" in "[^abc]" the span is "abc]". In "[^abc d" no bracket closes the
  // label, so the span ends at the cursor and "c" is left out.
  to = to < end && text[to] == ']' ? to + 1 : offset;
  return byte_span{from, to};
}

}  // namespace fnrenum::lsp
