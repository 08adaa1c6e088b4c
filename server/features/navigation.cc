#include "navigation.h"

#include <algorithm>

#include "line_index.h"
#include "scan.h"
#include "unicode.h"
#include "warnings.h"
#include "words.h"

namespace fnrenum::lsp {

namespace {

using reference = footnote_index::reference;

// The lines of a note's text, each trimmed, the empty ones left out.
std::vector<std::string_view> note_text(const document_view& d, std::uint32_t def) {
  std::vector<std::string_view> lines;
  for (std::string_view line : d.notes.note_lines(d.doc.text(), def)) {
    line = trimmed(line);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace

std::string one_line(const std::vector<std::string_view>& lines) {
  std::string s;
  for (std::string_view line : lines) {
    if (!s.empty()) s += ' ';
    s.append(line.data(), line.size());
  }
  return s;
}

bool all_digits(std::string_view s) {
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  return true;
}

std::string cut(std::string s, std::size_t limit) {
  std::size_t chars = 0;
  std::size_t keep = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (continuation(s[i])) continue;
    if (chars == limit - 1) keep = i;
    if (++chars > limit) {
      s.resize(keep);
      return s + "\u2026";
    }
  }
  return s;
}

namespace {

byte_span span_of(const document_view& d, const reference& r) {
  return {r.offset, footnote_index::end_of(d.doc.text(), r)};
}

byte_span leading_span(const document_view& d, const footnote_index::definition& def) {
  return {def.offset, footnote_index::end_at(d.doc.text(), def.offset)};
}

// The definition line that the position on reference r shows: its own when it leads one, else
// the one its number belongs to.
std::uint32_t shown_definition(const document_view& d, const reference& r) {
  std::uint32_t own = d.notes.leading(r);
  return own != footnote_index::none ? own : r.footnote;
}

// The heading of a defined note's hover: its number, and the number it takes once renumbered
// when that differs; none when the note's lines say all.
std::string hover_heading(const reference& r, std::uint64_t written, bool has_lines) {
  if (written == r.number && has_lines) return {};
  std::string head = "footnote " + reference_text(r.number);
  if (written != r.number) head += ", " + reference_text(written) + " once renumbered";
  return head;
}

}  // namespace

std::optional<hover_text> hover(const document_view& d, std::uint64_t offset) {
  const reference* r = d.notes.at(d.doc.text(), offset);
  if (r == nullptr) return std::nullopt;
  hover_text h{span_of(d, *r), {}, {}};
  std::uint32_t def = shown_definition(d, *r);
  if (def == footnote_index::none) {
    h.heading = message(warning::names_no_footnote, r->number);
  } else {
    h.lines = note_text(d, def);
    h.heading = hover_heading(*r, d.notes.written(*r), !h.lines.empty());
  }
  return h;
}

std::optional<byte_span> definition(const document_view& d, std::uint64_t offset) {
  const reference* r = d.notes.at(d.doc.text(), offset);
  if (r == nullptr) return std::nullopt;
  std::uint32_t def = shown_definition(d, *r);
  if (def == footnote_index::none) return std::nullopt;
  return leading_span(d, d.notes.definitions()[def]);
}

std::optional<std::vector<byte_span>> references(const document_view& d, std::uint64_t offset,
                                                 bool declarations) {
  const reference* r = d.notes.at(d.doc.text(), offset);
  if (r == nullptr) return std::nullopt;
  std::vector<byte_span> found;
  for (const reference& other : d.notes.references()) {
    if (other.number != r->number) continue;
    if (!declarations && d.notes.leading(other) != footnote_index::none) continue;
    found.push_back(span_of(d, other));
  }
  return found;
}

std::vector<outline_entry> outline(const document_view& d) {
  std::vector<outline_entry> entries;
  const auto& defs = d.notes.definitions();
  std::size_t shown = std::min(defs.size(), most_outline_entries);
  entries.reserve(shown + 1);
  for (std::uint32_t i = 0; i < shown; ++i) {
    std::string name = reference_text(defs[i].number);
    std::string text = one_line(note_text(d, i));
    if (!text.empty()) name += " " + cut(std::move(text), symbol_text_limit);
    entries.push_back({std::move(name),
                       {defs[i].offset, d.doc.line_end(defs[i].offset)},
                       leading_span(d, defs[i])});
  }
  if (shown < defs.size()) {
    const auto& next = defs[shown];
    entries.push_back({"\u2026 " + std::to_string(defs.size() - shown) + " more notes, from " +
                           reference_text(next.number),
                       {next.offset, d.doc.line_end(next.offset)},
                       leading_span(d, next)});
  }
  return entries;
}

namespace {

// Whether the note, numbered `number` with the text `joined`, is one that the list's typed
// text finds.
bool found_by(const std::string& number, const std::string& joined, const completion_list& l) {
  if (l.by_word) return has_word_starting_with(joined, l.typed);
  return number.compare(0, l.typed.size(), l.typed) == 0;
}

}  // namespace

std::optional<completion_list> completion(const document_view& d, std::uint64_t offset) {
  const std::string& text = d.doc.text();
  std::uint64_t start = d.doc.line_of(offset).start, end = d.doc.line_end(start);
  std::uint64_t from = word_start(text, start, offset);
  if (from == start || text[from - 1] != '[') return std::nullopt;
  // What follows the cursor up to a "]" is the rest of what is being written.
  std::uint64_t to = word_end(text, end, offset);
  to = to < text.size() && text[to] == ']' ? to + 1 : offset;

  completion_list list{{from, to}, text.substr(from, offset - from), false, {}};
  list.by_word = !all_digits(list.typed);
  const auto& defs = d.notes.definitions();
  for (std::uint32_t i = 0; i < defs.size() && list.items.size() < completion_limit; ++i) {
    if (defs[i].last != i) continue;
    std::vector<std::string_view> lines = note_text(d, i);
    std::string joined = one_line(lines);
    if (!found_by(std::to_string(defs[i].number), joined, list)) continue;
    list.items.push_back({std::to_string(defs[i].number), i, cut(std::move(joined), detail_limit),
                          std::move(lines)});
  }
  return list;
}

}  // namespace fnrenum::lsp
