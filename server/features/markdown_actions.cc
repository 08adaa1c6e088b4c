// A Markdown document's actions. Each is made as changes to the text as it stands; where it
// adds or takes away a note, the text those changes make is read again and renumbered, and that
// renumbering goes into the action's edits, so that the labels stay tidy in the same step.
#include "markdown_actions.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "edits.h"
#include "line_index.h"
#include "markdown_notes.h"
#include "placement.h"
#include "placing.h"
#include "words.h"

namespace fnrenum::lsp {

namespace {

using markdown::no_note;

// The shown number of the last note cited before `at`, in the order the page numbers them: 0
// when none is.
std::uint32_t shown_before(const markdown_findings& m, std::uint64_t at) {
  std::uint32_t last = 0;
  const auto& refs = m.read.references;
  for (std::size_t i = 0; i < refs.size() && refs[i].open < at; ++i) {
    if (m.notes.cited[i] != no_note) last = std::max(last, m.notes.list[m.notes.cited[i]].shown);
  }
  return last;
}

// Whether the line that starts at `start` holds only spaces and tabs, and block quote marks
// when `quotes` is set.
bool blank_line(std::string_view text, std::uint64_t start, bool quotes) {
  for (std::uint64_t i = start; i < text.size() && text[i] != '\n' && text[i] != '\r'; ++i) {
    if (text[i] != ' ' && text[i] != '\t' && !(quotes && text[i] == '>')) return false;
  }
  return true;
}

// Whether the line that starts at `start` is a blank line of a container inside `quotes` block
// quotes: that many quote marks, and spaces and tabs.
bool blank_in(std::string_view text, std::uint64_t start, std::ptrdiff_t quotes) {
  std::ptrdiff_t marks = 0;
  for (std::uint64_t i = start; i < text.size() && text[i] != '\n' && text[i] != '\r'; ++i) {
    if (text[i] == '>') {
      ++marks;
    } else if (text[i] != ' ' && text[i] != '\t') {
      return false;
    }
  }
  return marks == quotes;
}

// The start of the line after the one that starts at `start`, or the text's end.
std::uint64_t next_line(std::string_view text, std::uint64_t start) {
  const char* end = text.data() + text.size();
  const char* e = line_end_finder(end).next(text.data() + start);
  return static_cast<std::uint64_t>(e - text.data()) + line_end_at(e, end);
}

// The start of the last line, which ends with the text's last line end.
std::uint64_t last_line_start(const document& doc) {
  const std::string& text = doc.text();
  std::uint64_t e =
      text.size() - (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0 ? 2 : 1);
  return doc.line_of(e).start;
}

// Where a new definition goes for a reference at `at`: after the block of the last note cited
// before it, in that block's container, or at the end of the text after a blank line when no
// note is cited before. The lines written there are `before`, "[^label]: ", `after`.
struct slot {
  std::uint64_t offset;
  std::string before;  // line ends where they are needed, and the container's prefix
  std::string after;
};

// The prefix of a line in the container a definition stands in: its own line's up to its "[",
// with block quote marks and indent kept and a list item's marker as spaces.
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

// Where the writer goes on after "]: " of a definition line written `at` bytes into an edit's
// text that starts at `from`, a line start when the text holds no line end before it.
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

// Why an action that numbers the notes with `numbers` waits: the first reference of digits that
// names no note and whose number a note would take, which would make its text a note.
std::optional<std::string> taken_reason(const document& doc, const markdown_findings& m,
                                        const std::unordered_set<std::uint64_t>& numbers) {
  const std::string& text = doc.text();
  for (std::size_t i = 0; i < m.read.references.size(); ++i) {
    const markdown::note_reference& r = m.read.references[i];
    std::string_view label = markdown::label_of(text, r.open, r.close);
    if (m.notes.cited[i] != no_note || !markdown::digits_label(label) || label.size() > 19 ||
        (label.size() > 1 && label[0] == '0')) {
      continue;
    }
    std::uint64_t n = std::stoull(std::string(label));
    if (numbers.count(n) == 0) continue;
    return label_text(text, r.open, r.close) + " on line " +
           std::to_string(doc.line_of(r.open).line + 1) +
           " names no footnote; it would come to name note " + std::to_string(n);
  }
  return std::nullopt;
}

// A text changed and then renumbered: the edits that make both, the text the changes make and
// what it holds.
struct renumbered_text {
  std::vector<byte_edit> edits;
  std::string made;
  markdown_findings after;
};

// The edits that make `changes` (in document order, apart) and then renumber the text they
// make: false when a label that renumbering rewrites crosses the edge of a change.
bool renumbered(const std::string& text, std::vector<byte_edit> changes, renumbered_text* out) {
  out->made = applied(text, changes);
  markdown_findings* after = &out->after;
  read_markdown(out->made, after);
  // Each change's bytes in the text made, and what the changes up to it add to offsets.
  std::vector<byte_span> in_made;
  std::vector<std::int64_t> added;
  std::int64_t grown = 0;
  for (const byte_edit& c : changes) {
    auto from = static_cast<std::uint64_t>(static_cast<std::int64_t>(c.from) + grown);
    in_made.push_back({from, from + c.text.size()});
    grown += static_cast<std::int64_t>(c.text.size()) - static_cast<std::int64_t>(c.to - c.from);
    added.push_back(grown);
  }
  struct patch {
    std::size_t change;
    std::uint64_t at;
    std::uint64_t length;
    std::string text;
  };
  std::vector<patch> patches;
  std::vector<byte_edit>& edits = out->edits;
  edits.clear();
  std::size_t c = 0;
  for (const markdown::label_edit& r :
       markdown::renumbering(out->made, after->read, after->notes)) {
    while (c < changes.size() && in_made[c].to <= r.from) ++c;
    std::int64_t shift = c == 0 ? 0 : added[c - 1];
    if (c < changes.size() && in_made[c].from <= r.from && r.to <= in_made[c].to) {
      patches.push_back({c, r.from - in_made[c].from, r.to - r.from, r.text});
    } else if (c < changes.size() && in_made[c].from < r.to) {
      return false;
    } else {
      edits.push_back({static_cast<std::uint64_t>(static_cast<std::int64_t>(r.from) - shift),
                       static_cast<std::uint64_t>(static_cast<std::int64_t>(r.to) - shift),
                       r.text});
    }
  }
  for (auto p = patches.rbegin(); p != patches.rend(); ++p) {
    changes[p->change].text.replace(p->at, p->length, p->text);
  }
  edits.insert(edits.begin(), changes.begin(), changes.end());
  std::stable_sort(edits.begin(), edits.end(),
                   [](const byte_edit& a, const byte_edit& b) { return a.from < b.from; });
  return true;
}

// Why the text made would not be renumbered: a reference of digits that names no note would
// become one.
std::optional<std::string> renumbering_waits(const renumbered_text& r) {
  if (r.after.notes.renumbering_safe()) return std::nullopt;
  return markdown_refusal(document(r.made, 0), r.after);
}

// Insert a footnote here.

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

std::vector<code_action> insert_here(const document& doc, const markdown_findings& m,
                                     const action_request& req) {
  const std::string& text = doc.text();
  std::uint64_t at = pointed_at(doc, req.range);
  // On a reference, the new one goes after it.
  if (std::optional<markdown_place> p = markdown_place_at(m, at); p && !p->definition) {
    at = p->close + 1;
  }
  std::uint64_t start = doc.line_of(at).start, end = doc.line_end(start);
  at =
      markdown::reference_place(text, m.read, reference_point(text, start, end, std::min(at, end)));
  if (!markdown::reference_fits(text, m.read, at)) return {};

  std::uint32_t last = shown_before(m, at);
  const std::uint64_t number = last + 1;
  std::unordered_set<std::uint64_t> numbers{number};
  for (const markdown::note& n : m.notes.list) {
    if (n.number != 0) numbers.insert(n.number + (n.number > last ? 1 : 0));
  }
  std::optional<std::string> disabled = taken_reason(doc, m, numbers);

  const std::string mark = "[^" + std::to_string(number) + "]";
  slot s = slot_for(doc, m, at);
  place_after_edit cursor = placed(at, s, mark).cursor;

  std::vector<byte_edit> edits;
  if (req.with_edits) {
    // Put in first with a label no other has, so that it names the new definition alone; the
    // renumbering then writes its number.
    placed_note first = placed(at, s, "[^" + unused_label(text, m) + "]");
    std::uint64_t new_ref = first.reference, new_def = first.definition;
    renumbered_text r;
    if (!renumbered(text, first.changes, &r)) return {};
    // The text made must hold the new reference, naming the new definition with its number.
    const markdown::reading& read = r.after.read;
    auto ref =
        std::find_if(read.references.begin(), read.references.end(),
                     [new_ref](const markdown::note_reference& x) { return x.open == new_ref; });
    if (ref == read.references.end()) return {};
    std::uint32_t note =
        r.after.notes.cited[static_cast<std::size_t>(ref - read.references.begin())];
    if (note == no_note || read.definitions[r.after.notes.list[note].definition].open != new_def ||
        r.after.notes.list[note].number != number) {
      return {};
    }
    if (!disabled) disabled = renumbering_waits(r);
    edits = std::move(r.edits);
  }
  code_action a{"Insert a footnote here", action_kind::insert, std::move(edits)};
  a.cursor = cursor;
  a.disabled = std::move(disabled);
  return offer_of(std::move(a));
}

// Remove, and the fixes of the warnings.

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
  auto p =
      std::lower_bound(m.read.prose.begin(), m.read.prose.end(), start,
                       [](const markdown::prose_line& l, std::uint64_t o) { return l.to < o; });
  if (p != m.read.prose.end() && p->from <= end) return neighbour::prose;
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
    for (std::uint64_t l = def.end; l < text.size(); l = next_line(text, l)) {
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
    cut.to = next_line(text, def.end);
  } else if (blank_before && def.end == text.size() && def.line > 0) {
    cut.from = doc.line_of(def.line - 1).start;
  } else if (!blank_before && def.end < text.size() &&
             prose_ends_at(m.read, doc.line_end(doc.line_of(def.line - 1).start)) &&
             paragraph_starts_on(doc, m.read, def.end)) {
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
  auto line =
      std::upper_bound(m.read.prose.begin(), m.read.prose.end(), open,
                       [](std::uint64_t o, const markdown::prose_line& l) { return o < l.from; });
  if (line != m.read.prose.begin()) {
    std::string_view prose =
        trimmed(std::string_view(text).substr((line - 1)->from, (line - 1)->to - (line - 1)->from));
    std::uint64_t start = doc.line_of(open).start;
    bool only_marks = text.find_first_not_of("> \t", start) >= (line - 1)->from;
    if (prose.size() == close + 1 - open && only_marks) {
      return {start, next_line(text, start), ""};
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

// Whether the text the edits made reads as the text did outside them: the same lines of prose,
// each paragraph's first the same, and the same literal inline text, where the edits moved
// them. A cut can join what stood around it into something new: two paragraphs, a line that
// opens an HTML block, or an autolink.
class offsets_after {
 public:
  explicit offsets_after(const std::vector<byte_edit>& edits) : edits_(edits) {}
  // Where `o` stands once the edits are made; inside a cut, where the cut was. Asked in order.
  std::uint64_t operator()(std::uint64_t o) {
    while (next_ < edits_.size() && edits_[next_].to <= o) {
      const byte_edit& e = edits_[next_++];
      grown_ += static_cast<std::int64_t>(e.text.size()) - static_cast<std::int64_t>(e.to - e.from);
    }
    if (next_ < edits_.size() && edits_[next_].from < o) o = edits_[next_].from;
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(o) + grown_);
  }

 private:
  const std::vector<byte_edit>& edits_;
  std::size_t next_ = 0;
  std::int64_t grown_ = 0;
};

bool inside(const std::vector<byte_edit>& edits, std::uint64_t from, std::uint64_t to) {
  auto e = std::upper_bound(edits.begin(), edits.end(), from,
                            [](std::uint64_t o, const byte_edit& x) { return o < x.from; });
  return e != edits.begin() && (e - 1)->from <= from && to <= (e - 1)->to && from < (e - 1)->to;
}

// Whether the lines of prose are where they were expected, each in a container that stands
// for the one it was in: one container for each, and each for one.
bool same_prose(const std::vector<markdown::prose_line>& expected,
                const std::vector<markdown::prose_line>& is) {
  if (expected.size() != is.size()) return false;
  std::unordered_map<std::uint32_t, std::uint32_t> paired, back;
  for (std::size_t i = 0; i < is.size(); ++i) {
    const markdown::prose_line &a = expected[i], &b = is[i];
    if (a.from != b.from || a.to != b.to || a.first != b.first ||
        paired.emplace(a.container, b.container).first->second != b.container ||
        back.emplace(b.container, a.container).first->second != a.container) {
      return false;
    }
  }
  return true;
}

bool same_spans(const std::vector<markdown::text_span>& expected,
                const std::vector<markdown::text_span>& is) {
  return std::equal(expected.begin(), expected.end(), is.begin(), is.end(),
                    [](const markdown::text_span& a, const markdown::text_span& b) {
                      return a.from == b.from && a.to == b.to;
                    });
}

bool reads_the_same(const markdown::reading& was, const std::vector<byte_edit>& edits,
                    const markdown::reading& is) {
  std::vector<markdown::prose_line> prose;
  offsets_after moved(edits);
  for (const markdown::prose_line& l : was.prose) {
    if (inside(edits, l.from, l.to)) continue;
    std::uint64_t from = moved(l.from);
    prose.push_back({from, moved(l.to), l.first, l.container});
  }
  if (!same_prose(prose, is.prose)) return false;
  std::vector<markdown::text_span> literals;
  offsets_after moved_literal(edits);
  for (const markdown::text_span& l : was.literals) {
    if (inside(edits, l.from, l.to)) continue;
    std::uint64_t from = moved_literal(l.from);
    literals.push_back({from, moved_literal(l.to)});
  }
  std::vector<std::uint64_t> containers;
  offsets_after moved_container(edits);
  for (std::uint64_t c : was.containers) {
    if (!inside(edits, c, c + 1)) containers.push_back(moved_container(c));
  }
  return containers == is.containers && same_spans(literals, is.literals);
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
  if (!renumbered(doc.text(), apart, &r) || !reads_the_same(m.read, apart, r.after.read)) return {};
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

// At a reference that names a note: "Remove this citation of [^x]", or when it is the note's
// only one "Remove footnote [^x]", which takes its definitions away too.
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

// The definition whose "[" is at `open`.
std::uint32_t definition_at(const markdown_findings& m, std::uint64_t open) {
  const auto& defs = m.read.definitions;
  auto it = std::lower_bound(
      defs.begin(), defs.end(), open,
      [](const markdown::note_definition& d, std::uint64_t o) { return d.open < o; });
  return static_cast<std::uint32_t>(it - defs.begin());
}

// "Add a definition for [^x]" for a reference that names no note: "[^x]: " where Insert puts a
// definition, with the writer on it.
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

// Sort footnotes by first citation.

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

// The changes that put the definitions of each container in the order the page numbers their
// notes, those never cited after them in the order they stand: each block's lines go to the
// place of another's, with that place's line end. Nothing to change, or nothing when a label is
// defined twice or a block holds another.
// A block's lines put in another's place, after the prefix of that place's first line: the
// change, and where the lines came from.
struct block_move {
  byte_edit change;
  std::uint64_t source;      // the block's "[", the first byte it writes of it
  std::uint64_t written_at;  // where the change's text has that byte
};

std::optional<std::vector<block_move>> sorted_blocks(const document& doc,
                                                     const markdown_findings& m) {
  const std::string& text = doc.text();
  const auto& defs = m.read.definitions;
  if (m.notes.list.size() != defs.size()) return std::nullopt;
  auto key = [&](std::uint32_t d) {
    std::uint32_t shown = m.notes.list[m.notes.defined[d]].shown;
    return std::pair<std::uint32_t, std::uint32_t>(shown == 0 ? UINT32_MAX : shown, d);
  };
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> containers;
  for (std::uint32_t d = 0; d < defs.size(); ++d) {
    if (d + 1 < defs.size() && defs[d + 1].line < defs[d].end) return std::nullopt;
    containers[defs[d].container].push_back(d);
  }
  // A block from its "[" to its last line end, and that line end.
  auto body = [&](std::uint32_t d) {
    std::uint64_t end = defs[d].end;
    std::uint64_t ends = 0;
    if (end > defs[d].open && text[end - 1] == '\n') ++ends;
    if (end - ends > defs[d].open && text[end - ends - 1] == '\r') ++ends;
    return std::pair<std::string_view, std::string_view>(
        std::string_view(text).substr(defs[d].open, end - ends - defs[d].open),
        std::string_view(text).substr(end - ends, ends));
  };
  std::vector<block_move> changes;
  for (auto& [container, slots] : containers) {
    std::vector<std::uint32_t> order = slots;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (order[i] == slots[i]) continue;
      std::uint32_t slot = slots[i];
      // In a list item, an empty definition reads as a blank line: moved, it could make the
      // list tight or loose.
      if (defs[slot].in_item) return std::nullopt;
      std::string prefix = text.substr(defs[slot].line, defs[slot].open - defs[slot].line);
      changes.push_back(
          {{defs[slot].line, defs[slot].end,
            prefix + std::string(body(order[i]).first) + std::string(body(slot).second)},
           defs[order[i]].open,
           prefix.size()});
    }
  }
  if (changes.empty()) return std::nullopt;
  std::sort(changes.begin(), changes.end(),
            [](const block_move& a, const block_move& b) { return a.change.from < b.change.from; });
  return changes;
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

// Whether the text the moves made reads as the text did, each block's prose and literal text
// where its lines went and the rest where the moves shifted it: no block, moved, joined what
// came after it or was taken into what came before.
bool reads_as_moved(const markdown::reading& was, const std::vector<block_move>& moves,
                    const markdown::reading& is) {
  // Each move's place in the text made, and where each block's lines went.
  std::vector<std::uint64_t> placed;
  std::int64_t grown = 0;
  for (const block_move& mv : moves) {
    placed.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(mv.change.from) + grown));
    grown += static_cast<std::int64_t>(mv.change.text.size()) -
             static_cast<std::int64_t>(mv.change.to - mv.change.from);
  }
  auto to_made = [&](std::uint64_t o) {
    auto at =
        std::upper_bound(moves.begin(), moves.end(), o,
                         [](std::uint64_t x, const block_move& mv) { return x < mv.change.from; });
    if (at != moves.begin() && o < (at - 1)->change.to) {
      // In a block that moved: where its lines went.
      std::uint64_t start = definition_start(was, (at - 1)->change.from);
      for (std::size_t i = 0; i < moves.size(); ++i) {
        if (moves[i].source == start) return placed[i] + moves[i].written_at + (o - start);
      }
    }
    std::int64_t shift = 0;
    for (auto it = moves.begin(); it != at; ++it) {
      shift += static_cast<std::int64_t>(it->change.text.size()) -
               static_cast<std::int64_t>(it->change.to - it->change.from);
    }
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(o) + shift);
  };
  std::vector<markdown::prose_line> prose;
  for (const markdown::prose_line& l : was.prose) {
    prose.push_back({to_made(l.from), to_made(l.from) + (l.to - l.from), l.first, l.container});
  }
  std::sort(
      prose.begin(), prose.end(),
      [](const markdown::prose_line& a, const markdown::prose_line& b) { return a.from < b.from; });
  std::vector<markdown::text_span> literals;
  for (const markdown::text_span& l : was.literals) {
    literals.push_back({to_made(l.from), to_made(l.from) + (l.to - l.from)});
  }
  std::sort(
      literals.begin(), literals.end(),
      [](const markdown::text_span& a, const markdown::text_span& b) { return a.from < b.from; });
  std::vector<std::uint64_t> containers;
  for (std::uint64_t c : was.containers) containers.push_back(to_made(c));
  std::sort(containers.begin(), containers.end());
  return containers == is.containers && same_prose(prose, is.prose) &&
         same_spans(literals, is.literals);
}

std::vector<code_action> sort_notes(const document& doc, const markdown_findings& m,
                                    const action_request& req) {
  std::optional<std::vector<block_move>> moves = sorted_blocks(doc, m);
  if (!moves) return {};
  std::vector<byte_edit> changes;
  for (const block_move& mv : *moves) changes.push_back(mv.change);
  renumbered_text r;
  if (!renumbered(doc.text(), changes, &r)) return {};
  // Moving a block that cites a note moves where the page first cites it: the sort is made only
  // where the page numbers the notes as it did, and every block reads as it did where it went.
  if (shown_order(doc.text(), m) != shown_order(r.made, r.after) ||
      !same_containers(m.read, r.after.read) || !reads_as_moved(m.read, *moves, r.after.read) ||
      sorted_blocks(document(r.made, 0), r.after)) {
    return {};
  }
  code_action a{"Sort footnotes by first citation", action_kind::sort,
                req.with_edits ? std::move(r.edits) : std::vector<byte_edit>()};
  a.disabled = renumbering_waits(r);
  return offer_of(std::move(a));
}

}  // namespace

std::vector<code_action> markdown_code_actions(const document& doc, const markdown_findings& m,
                                               const action_request& req) {
  std::vector<code_action> out = warning_fixes(doc, m, req);
  if ((req.wanted & kind_bit(action_kind::remove)) != 0) {
    for (code_action& a : remove_at(doc, m, req)) out.push_back(std::move(a));
  }
  if ((req.wanted & kind_bit(action_kind::insert)) != 0) {
    for (code_action& a : insert_here(doc, m, req)) out.push_back(std::move(a));
  }
  if ((req.wanted & kind_bit(action_kind::sort)) != 0) {
    for (code_action& a : sort_notes(doc, m, req)) out.push_back(std::move(a));
  }
  if ((req.wanted & kind_bit(action_kind::renumber)) != 0 && m.relabelled != 0 &&
      m.notes.renumbering_safe()) {
    out.push_back(
        {"Renumber footnotes", action_kind::renumber,
         req.with_edits ? markdown_renumber_edits(doc.text(), m) : std::vector<byte_edit>()});
  }
  if (!req.disabled_offered) {
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](const code_action& a) { return a.disabled.has_value(); }),
              out.end());
  }
  return out;
}

}  // namespace fnrenum::lsp
