// Remove in Markdown, and the fixes of the warnings: a citation, a note with its definitions, a
// definition defined again.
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
#include "line_index.h"
#include "markdown_notes.h"

namespace fnrenum::lsp::md {

using markdown::no_note;

namespace {

// Whether a line of prose ends at `at` or starts a paragraph at `at`.
bool prose_ends_at(const markdown::reading& r, std::uint64_t at) {
  auto p =
      std::lower_bound(r.prose.begin(), r.prose.end(), at,
                       [](const markdown::prose_line& l, std::uint64_t o) { return l.to < o; });
  return p != r.prose.end() && p->to == at;
}
bool paragraph_starts_on(const document& doc, const markdown::reading& r, std::uint64_t line) {
  std::uint64_t end = doc.line_end(line);
  auto p =
      std::lower_bound(r.prose.begin(), r.prose.end(), line,
                       [](const markdown::prose_line& l, std::uint64_t o) { return l.from < o; });
  return p != r.prose.end() && p->from <= end && p->first;
}

// What a line next to a definition's block is: a line of prose, a line of another definition's
// block, or something else (code, a list item, a block quote's other blocks, HTML).
enum class neighbour { none, prose, note, other };

// Whether a line, read in the container a definition stands in, is a paragraph's or a
// definition's line of that container itself: it has the same block quote marks, and after
// them no more than the definition's indent, and neither a list marker nor a block quote mark.
bool in_same_container(std::string_view text, std::uint64_t start,
                       const markdown::note_definition& def) {
  std::string_view prefix = text.substr(def.line, def.open - def.line);
  auto quotes = std::count(prefix.begin(), prefix.end(), '>');
  std::size_t indent = prefix.size() - (prefix.find_last_of('>') + 1);
  std::uint64_t i = start;
  for (long q = 0; q < quotes; ++q) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size() || text[i] != '>') return false;
    ++i;
  }
  std::uint64_t from = i;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i - from > indent + 3 || i >= text.size()) return false;
  char c = text[i];
  if (c == '>' || c == '\t') return false;
  bool bullet = (c == '-' || c == '+' || c == '*') && i + 1 < text.size() &&
                (text[i + 1] == ' ' || text[i + 1] == '\t');
  std::uint64_t d = i;
  while (d < text.size() && d - i < 10 && text[d] >= '0' && text[d] <= '9') ++d;
  bool ordered = d > i && d < text.size() && (text[d] == '.' || text[d] == ')');
  return !bullet && !ordered;
}

neighbour kind_of_line(const document& doc, const markdown_findings& m, std::uint64_t start,
                       const markdown::note_definition& self) {
  if (!in_same_container(doc.text(), start, self)) return neighbour::other;
  std::uint64_t end = doc.line_end(start);
  const markdown::prose_list& prose = m.placed(doc.text()).prose;
  auto p =
      std::lower_bound(prose.begin(), prose.end(), start,
                       [](const markdown::prose_line& l, std::uint64_t o) { return l.to < o; });
  if (p != prose.end() && p->from <= end) return neighbour::prose;
  for (const markdown::note_definition& d : m.read.definitions) {
    if (&d != &self && d.line <= start && start < d.end) return neighbour::note;
  }
  return neighbour::other;
}

// The nearest line before the block, or after it, that is not blank.
neighbour beside(const document& doc, const markdown_findings& m,
                 const markdown::note_definition& def, bool after) {
  const std::string& text = doc.text();
  if (after) {
    for (std::uint64_t l = def.end; l < text.size(); l = skip_lines(text, l, 1)) {
      if (!blank_line(text, l, true)) return kind_of_line(doc, m, l, def);
    }
    return neighbour::none;
  }
  for (std::uint64_t l = def.line; l > 0;) {
    l = doc.line_of(l - 1).start;
    if (!blank_line(text, l, true)) return kind_of_line(doc, m, l, def);
  }
  return neighbour::none;
}

// The edit that takes a definition's block away: its lines, with a blank line that set them
// off, the one after them when one stands before them too, or at the end of the text the one
// before. Where a paragraph ends on the line before and another starts on the line after, which
// would join it, a blank line in the block's container stays. Nothing for a block that opens a
// list item, whose marker would go with it, one in a list item, or one between two blocks that
// are no paragraphs or notes of its own container.
std::optional<byte_edit> block_cut(const document& doc, const markdown_findings& m,
                                   const markdown::note_definition& def) {
  const std::string& text = doc.text();
  std::string prefix(text.substr(def.line, def.open - def.line));
  if (prefix.find_first_not_of("> \t") != std::string::npos) return std::nullopt;
  // In a list item, the blank line it may take or leave makes the list tight or loose; and
  // between two blocks that are not paragraphs or notes of its container, two lists, block
  // quotes or code blocks could become one.
  if (def.in_item || (beside(doc, m, def, false) == neighbour::other &&
                      beside(doc, m, def, true) == neighbour::other)) {
    return std::nullopt;
  }
  byte_edit cut{def.line, def.end, ""};
  auto quotes = std::count(prefix.begin(), prefix.end(), '>');
  bool blank_before = def.line == 0 || blank_in(text, doc.line_of(def.line - 1).start, quotes);
  if (blank_before && def.end < text.size() && blank_in(text, def.end, quotes)) {
    cut.to = skip_lines(text, def.end, 1);
  } else if (blank_before && def.end == text.size() && def.line > 0) {
    cut.from = doc.line_of(def.line - 1).start;
  } else if (!blank_before && def.end < text.size() &&
             prose_ends_at(m.placed(text), doc.line_end(doc.line_of(def.line - 1).start)) &&
             paragraph_starts_on(doc, m.placed(text), def.end)) {
    prefix.erase(prefix.find_last_not_of(" \t") + 1);
    cut.text = prefix + line_end_between(text, def.end, line_end_style(text));
  }
  return cut;
}

// "[^x]" taken out of its line, with a space after it where a space or the line's start is
// before it, or the blanks before it at the line's end; the
// whole line, where the reference is all the line's prose, so that no blank line ends its
// paragraph.
byte_edit citation_cut(const document& doc, const markdown_findings& m, std::uint64_t open,
                       std::uint64_t close) {
  const std::string& text = doc.text();
  byte_edit cut{open, close + 1, ""};
  const markdown::prose_list& lines = m.placed(text).prose;
  auto line =
      std::upper_bound(lines.begin(), lines.end(), open,
                       [](std::uint64_t o, const markdown::prose_line& l) { return o < l.from; });
  if (line != lines.begin()) {
    std::string_view prose =
        trimmed(std::string_view(text).substr((line - 1)->from, (line - 1)->to - (line - 1)->from));
    std::uint64_t start = doc.line_of(open).start;
    bool only_marks = text.find_first_not_of("> \t", start) >= (line - 1)->from;
    if (prose.size() == close + 1 - open && only_marks) {
      return {start, skip_lines(text, start, 1), ""};
    }
  }
  char after = close + 1 < text.size() ? text[close + 1] : '\n';
  char before = open > 0 ? text[open - 1] : '\n';
  if (after == ' ' &&
      (before == ' ' || before == '\t' || before == '\n' || before == '\r' || before == '>')) {
    ++cut.to;
  } else if (after == '\n' || after == '\r') {
    // At the line's end, the blanks before it go too, which could otherwise end the line as
    // a hard break; not after a backslash, which would make one.
    std::uint64_t from = open;
    while (from > 0 && (text[from - 1] == ' ' || text[from - 1] == '\t')) --from;
    if (from == 0 || text[from - 1] != '\\') cut.from = from;
  }
  return cut;
}

// " (N lines)", for a block of more than one line.
std::string lines_said(const document& doc, const markdown::note_definition& def) {
  std::uint64_t lines = doc.line_of(def.end).line - doc.line_of(def.line).line;
  if (def.end == doc.text().size() && !ends_with_line_end(doc.text())) ++lines;
  return lines > 1 ? " (" + std::to_string(lines) + " lines)" : "";
}

// The action that makes the cuts and renumbers what is left, titled; nothing when what is left
// cannot be renumbered around them, or a cut would join two paragraphs.
// The numbers the notes with labels of digits take once note `gone` is taken away (none, for
// no_note): each later one's a place lower.
std::unordered_set<std::uint64_t> numbers_without(const markdown_findings& m, std::uint32_t gone) {
  std::uint64_t place = gone == no_note ? UINT64_MAX : 0;
  std::uint32_t next = m.notes.shown;
  for (std::uint32_t n = 0; n < m.notes.list.size() && gone != no_note; ++n) {
    std::uint64_t p = m.notes.list[n].shown != 0 ? m.notes.list[n].shown : ++next;
    if (n == gone) place = p;
  }
  std::unordered_set<std::uint64_t> numbers;
  for (std::uint32_t n = 0; n < m.notes.list.size(); ++n) {
    std::uint64_t number = m.notes.list[n].number;
    if (n == gone || number == 0) continue;
    numbers.insert(number - (number > place ? 1 : 0));
  }
  return numbers;
}

// An offer without its edit is made without reading the text again: whether it waits is told
// by the numbers the notes take once `gone` (a note, or no_note) is taken away, and the rest is
// checked when it is chosen.
std::vector<code_action> removal(const document& doc, const markdown_findings& m,
                                 const action_request& req, action_kind kind, std::string title,
                                 std::vector<std::optional<byte_edit>> cuts, std::uint32_t gone,
                                 std::vector<std::size_t> fixes = {}) {
  std::vector<byte_edit> changes;
  for (std::optional<byte_edit>& c : cuts) {
    if (!c) return {};
    changes.push_back(std::move(*c));
  }
  std::sort(changes.begin(), changes.end(),
            [](const byte_edit& a, const byte_edit& b) { return a.from < b.from; });
  // A cut inside another goes with it.
  std::vector<byte_edit> apart;
  for (byte_edit& c : changes) {
    if (!apart.empty() && c.from < apart.back().to) {
      if (c.to > apart.back().to) return {};
      continue;
    }
    apart.push_back(std::move(c));
  }
  code_action a{std::move(title), kind, {}};
  a.fixes = std::move(fixes);
  if (!req.with_edits) {
    a.disabled = taken_reason(doc, m, numbers_without(m, gone));
    return offer_of(std::move(a));
  }
  renumbered_text r;
  if (!renumbered(doc.text(), apart, markdown::depth::places, &r) ||
      !reads_the_same(m.placed(doc.text()), apart, r.after.read))
    return {};
  a.edits = std::move(r.edits);
  a.disabled = renumbering_waits(r);
  return offer_of(std::move(a));
}

// The blocks of every definition of a note.
std::vector<std::optional<byte_edit>> note_cuts(const document& doc, const markdown_findings& m,
                                                std::uint32_t note) {
  std::vector<std::optional<byte_edit>> cuts;
  for (std::size_t d = 0; d < m.read.definitions.size(); ++d) {
    if (m.notes.defined[d] == note) cuts.push_back(block_cut(doc, m, m.read.definitions[d]));
  }
  return cuts;
}

}  // namespace

std::vector<code_action> remove_at(const document& doc, const markdown_findings& m,
                                   const action_request& req) {
  std::optional<markdown_place> p = markdown_place_at(m, req.range.from);
  if (!p || p->definition || p->note == no_note) return {};
  std::string name = label_text(doc.text(), p->open, p->close);
  auto citations = std::count(m.notes.cited.begin(), m.notes.cited.end(), p->note);
  byte_edit cited = citation_cut(doc, m, p->open, p->close);
  if (citations > 1) {
    return removal(doc, m, req, action_kind::remove, "Remove this citation of " + name, {cited},
                   no_note);
  }
  std::vector<std::optional<byte_edit>> cuts = note_cuts(doc, m, p->note);
  cuts.push_back(cited);
  const markdown::note_definition& def = m.read.definitions[m.notes.list[p->note].definition];
  return removal(doc, m, req, action_kind::remove, "Remove footnote " + name + lines_said(doc, def),
                 std::move(cuts), p->note);
}

namespace {

// The definition whose "[" is at `open`.
std::uint32_t definition_at(const markdown_findings& m, std::uint64_t open) {
  const auto& defs = m.read.definitions;
  auto it = std::lower_bound(
      defs.begin(), defs.end(), open,
      [](const markdown::note_definition& d, std::uint64_t o) { return d.open < o; });
  return static_cast<std::uint32_t>(it - defs.begin());
}

}  // namespace

std::vector<code_action> warning_fixes(const document& doc, const markdown_findings& m,
                                       const action_request& req) {
  std::vector<code_action> out;
  std::unordered_set<std::string> defining;
  for (const markdown_warning& w : m.warnings) {
    if (w.offset > req.range.to) break;
    if (w.close + 1 < req.range.from) continue;
    std::vector<std::size_t> fixes = reports_of(req, w.what, w.message);
    std::string name = label_text(doc.text(), w.offset, w.close);
    if (w.what == warning::names_no_footnote) {
      if ((req.wanted & kind_bit(action_kind::add_definition)) == 0 ||
          defining.size() == most_definition_fixes || !defining.insert(name).second) {
        continue;
      }
      out.push_back(add_definition(doc, m, w));
      out.back().fixes = std::move(fixes);
      continue;
    }
    std::uint32_t d = definition_at(m, w.offset);
    const markdown::note_definition& def = m.read.definitions[d];
    std::vector<code_action> offered;
    if (w.what == warning::never_referenced &&
        (req.wanted & kind_bit(action_kind::remove_unused)) != 0) {
      offered = removal(
          doc, m, req, action_kind::remove_unused, "Remove footnote " + name + lines_said(doc, def),
          note_cuts(doc, m, m.notes.defined[d]), m.notes.defined[d], std::move(fixes));
    } else if (w.what == warning::defined_again &&
               (req.wanted & kind_bit(action_kind::remove_again)) != 0) {
      offered = removal(doc, m, req, action_kind::remove_again,
                        "Remove this definition of " + name + lines_said(doc, def),
                        {block_cut(doc, m, def)}, no_note, std::move(fixes));
    }
    for (code_action& a : offered) out.push_back(std::move(a));
  }
  return out;
}

}  // namespace fnrenum::lsp::md
