// "Insert a footnote here" and "Add a definition" in Markdown.
#include "markdown_changes.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "edits.h"
#include "markdown_notes.h"
#include "placement.h"
#include "placing.h"
#include "words.h"

namespace fnrenum::lsp::md {

using markdown::no_note;

std::string container_prefix(std::string_view text, const markdown::note_definition& def) {
  std::string prefix(text.substr(def.line, def.open - def.line));
  for (char& c : prefix) {
    if (c != '>' && c != ' ' && c != '\t') c = ' ';
  }
  return prefix;
}

slot slot_for(const document& doc, const markdown_findings& m, std::uint64_t at) {
  const std::string& text = doc.text();
  const std::string eol = line_end_style(text);
  std::uint32_t last = shown_before(m, at);
  const markdown::note_definition* after = nullptr;
  if (last != 0) {
    const markdown::note& note =
        *std::find_if(m.notes.list.begin(), m.notes.list.end(),
                      [last](const markdown::note& n) { return n.shown == last; });
    after = &m.read.definitions[note.definition];
  }
  // An empty definition in a list item reads to the renderer as a blank line there, which
  // makes the list loose: the new one goes at the end of the text then.
  if (after == nullptr || after->in_item) {
    // After a blank line, unless the last line is one, or code open at the end would take it.
    std::string le = line_end_between(text, text.size(), eol);
    bool no_blank = m.read.takes_blank_at_end;
    if (!ends_with_line_end(text)) {
      no_blank = no_blank || blank_line(text, doc.line_of(text.size()).start, false);
      return {text.size(), no_blank ? le : le + le, ""};
    }
    no_blank = no_blank || blank_line(text, last_line_start(doc), false);
    return {text.size(), no_blank ? "" : le, le};
  }
  const markdown::note_definition& def = *after;
  slot s{def.end, container_prefix(text, def), ""};
  if (def.end == text.size() && !ends_with_line_end(text)) {
    s.before = line_end_between(text, def.end, eol) + s.before;
  } else {
    s.after = line_end_between(text, def.end, eol);
  }
  return s;
}

place_after_edit after_label(std::uint64_t from, const std::string& written, std::size_t at) {
  std::uint64_t down = 0;
  std::size_t line = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if (written[i] == '\n' || (written[i] == '\r' && (i + 1 == at || written[i + 1] != '\n'))) {
      ++down;
      line = i + 1;
    }
  }
  return {from, down, at - line};
}

namespace {

// A label of digits that no label of the text is: more zeros than the longest one has bytes.
std::string unused_label(std::string_view text, const markdown_findings& m) {
  std::size_t longest = 0;
  for (const markdown::note_definition& d : m.read.definitions) {
    longest = std::max(longest, markdown::label_of(text, d.open, d.close).size());
  }
  return std::string(longest + 1, '0');
}

// A new note's reference `mark` at `at` and its definition at the slot, as changes in document
// order; where they stand in the text made, and where the writer goes on.
struct placed_note {
  std::vector<byte_edit> changes;
  std::uint64_t reference;
  std::uint64_t definition;
  place_after_edit cursor;
};

placed_note placed(std::uint64_t at, const slot& s, const std::string& mark) {
  std::string lines = s.before + mark + ": " + s.after;
  std::size_t label_at = s.before.size();  // in the edit that holds the definition
  placed_note p{{}, at, s.offset + label_at, {}};
  if (at == s.offset) {
    // One edit, as clients may order two inserts at one place either way: the reference first
    // when the lines start on a line of their own.
    bool own_line = !s.before.empty() && (s.before[0] == '\n' || s.before[0] == '\r');
    p.changes.push_back({at, at, own_line ? mark + lines : lines + mark});
    if (own_line) {
      p.definition += mark.size();
      label_at += mark.size();
    } else {
      p.reference += lines.size();
    }
  } else if (at < s.offset) {
    p.changes.push_back({at, at, mark});
    p.changes.push_back({s.offset, s.offset, lines});
    p.definition += mark.size();
  } else {
    p.changes.push_back({s.offset, s.offset, lines});
    p.changes.push_back({at, at, mark});
    p.reference += lines.size();
  }
  const byte_edit& def = at < s.offset ? p.changes.back() : p.changes.front();
  p.cursor = after_label(def.from, def.text, label_at + mark.size() + 2);
  return p;
}

// Where a reference goes for the range the writer points at: after a reference it is on, at
// the end of the word, out of the blanks that end a line; nothing where its brackets would
// change another inline.
std::optional<std::uint64_t> reference_at(const document& doc, const markdown_findings& m,
                                          byte_span range) {
  const std::string& text = doc.text();
  std::uint64_t at = pointed_at(doc, range);
  if (std::optional<markdown_place> p = markdown_place_at(m, at); p && !p->definition) {
    at = p->close + 1;
  }
  std::uint64_t start = doc.line_of(at).start, end = doc.line_end(start);
  at = markdown::reference_place(text, m.placed(text),
                                 reference_point(text, start, end, std::min(at, end)));
  if (!markdown::reference_fits(text, m.placed(text), at)) return std::nullopt;
  return at;
}

// The numbers the notes of digits take once a note is put in after the one shown `last`.
std::unordered_set<std::uint64_t> numbers_with_one_more(const markdown_findings& m,
                                                        std::uint32_t last) {
  std::unordered_set<std::uint64_t> numbers{last + 1};
  for (const markdown::note& n : m.notes.list) {
    if (n.number != 0) numbers.insert(n.number + (n.number > last ? 1 : 0));
  }
  return numbers;
}

// Whether the text made holds the new reference at `reference`, naming the definition at
// `definition`, which renumbering gives `number`.
bool holds_new_note(const markdown_findings& after, std::uint64_t reference,
                    std::uint64_t definition, std::uint64_t number) {
  const auto& refs = after.read.references;
  auto ref = std::find_if(refs.begin(), refs.end(), [reference](const markdown::note_reference& x) {
    return x.open == reference;
  });
  if (ref == refs.end()) return false;
  std::uint32_t note = after.notes.cited[static_cast<std::size_t>(ref - refs.begin())];
  return note != no_note &&
         after.read.definitions[after.notes.list[note].definition].open == definition &&
         after.notes.list[note].number == number;
}

}  // namespace

std::vector<code_action> insert_here(const document& doc, const markdown_findings& m,
                                     const action_request& req) {
  std::optional<std::uint64_t> at = reference_at(doc, m, req.range);
  if (!at) return {};
  std::uint32_t last = shown_before(m, *at);
  const std::uint64_t number = last + 1;
  slot s = slot_for(doc, m, *at);
  code_action a{"Insert a footnote here", action_kind::insert, {}};
  a.cursor = placed(*at, s, "[^" + std::to_string(number) + "]").cursor;
  a.disabled = taken_reason(doc, m, numbers_with_one_more(m, last));
  if (!req.with_edits) return offer_of(std::move(a));
  // Put in first with a label no other has, so that it names the new definition alone; the
  // renumbering then writes its number.
  placed_note first = placed(*at, s, "[^" + unused_label(doc.text(), m) + "]");
  renumbered_text r;
  if (!renumbered(doc.text(), first.changes, markdown::depth::notes, &r) ||
      !holds_new_note(r.after, first.reference, first.definition, number)) {
    return {};
  }
  if (!a.disabled) a.disabled = renumbering_waits(r);
  a.edits = std::move(r.edits);
  return offer_of(std::move(a));
}

code_action add_definition(const document& doc, const markdown_findings& m,
                           const markdown_warning& w) {
  std::string name = label_text(doc.text(), w.offset, w.close);
  slot s = slot_for(doc, m, w.offset);
  std::string lines = s.before + name + ": " + s.after;
  code_action a{
      "Add a definition for " + name, action_kind::add_definition, {{s.offset, s.offset, lines}}};
  a.cursor = after_label(s.offset, lines, s.before.size() + name.size() + 2);
  return a;
}

}  // namespace fnrenum::lsp::md
