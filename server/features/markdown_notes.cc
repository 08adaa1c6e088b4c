#include "markdown_notes.h"

#include <algorithm>
#include <cstring>

#include "edits.h"
#include "footnotes.h"
#include "line_index.h"
#include "words.h"

namespace fnrenum::lsp {

namespace {

// Whether a label could name a note: one with a space or a tab in it never does.
bool could_be_a_label(std::string_view label) {
  return !label.empty() && label.find_first_of(" \t") == std::string_view::npos;
}

std::vector<std::string_view> definition_text(std::string_view text,
                                              const markdown::note_definition& def) {
  std::vector<std::string_view> lines;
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

}  // namespace

std::string label_text(std::string_view text, std::uint64_t open, std::uint64_t close) {
  return "[^" + std::string(markdown::label_of(text, open, close)) + "]";
}

std::optional<markdown_place> markdown_place_at(const markdown_findings& m, std::uint64_t offset) {
  const auto& refs = m.read.references;
  auto it = std::upper_bound(
      refs.begin(), refs.end(), offset,
      [](std::uint64_t o, const markdown::note_reference& r) { return o < r.open; });
  if (it != refs.begin()) {
    const markdown::note_reference& r = *(it - 1);
    if (offset <= r.close() + 1) {
      return markdown_place{r.open, r.close(),
                            m.notes.cited[static_cast<std::size_t>(it - 1 - refs.begin())], false};
    }
  }
  const auto& defs = m.read.definitions;
  auto d = std::upper_bound(
      defs.begin(), defs.end(), offset,
      [](std::uint64_t o, const markdown::note_definition& def) { return o < def.open; });
  if (d != defs.begin()) {
    const markdown::note_definition& def = *(d - 1);
    if (offset <= def.close + 1) {
      return markdown_place{def.open, def.close,
                            m.notes.defined[static_cast<std::size_t>(d - 1 - defs.begin())], true};
    }
  }
  return std::nullopt;
}

bool has_marker_line(std::string_view text) {
  constexpr std::string_view marker = "@footnote:";
  for (std::size_t at = text.find(marker); at != std::string_view::npos;
       at = text.find(marker, at + 1)) {
    bool starts = at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r';
    std::size_t after = at + marker.size();
    bool ends = after == text.size() || text[after] == '\n' || text[after] == '\r';
    if (starts && ends) return true;
  }
  return false;
}

const markdown::reading& markdown_findings::placed(std::string_view text) const {
  if (read.placed) return read;
  if (!read_again) markdown::read(text, &read_again.emplace(), markdown::depth::places);
  return *read_again;
}

void read_markdown(std::string_view text, std::size_t kept, markdown::depth what,
                   markdown_findings* out) {
  markdown::read(text, &out->read, what);
  out->read_again.reset();
  markdown::resolve(text, out->read, &out->notes);
  out->relabelled = markdown::relabelled(text, out->read, out->notes);
  const markdown::reading& r = out->read;
  const markdown::notes& n = out->notes;
  std::vector<markdown_warning>& found = out->warnings;
  found.clear();
  // References and definitions each stand in document order: the two are walked together, and
  // only the first warnings are kept, as a text dense with references can hold one a reference.
  std::size_t i = 0;
  std::uint32_t d = 0;
  auto next_reference = [&] {
    for (; i < r.references.size(); ++i) {
      const markdown::note_reference& ref = r.references[i];
      if (n.cited[i] == markdown::no_note && ref.one_line &&
          could_be_a_label(markdown::label_of(text, ref.open, ref.close()))) {
        return;
      }
    }
  };
  auto next_definition = [&] {
    for (; d < r.definitions.size(); ++d) {
      const markdown::note& note = n.list[n.defined[d]];
      if (note.definition != d || note.shown == 0) return;
    }
  };
  next_reference();
  next_definition();
  out->warning_count = 0;
  for (; i < r.references.size() || d < r.definitions.size(); ++out->warning_count) {
    bool keep = found.size() < kept;
    if (d == r.definitions.size() ||
        (i < r.references.size() && r.references[i].open < r.definitions[d].open)) {
      const markdown::note_reference& ref = r.references[i++];
      if (keep) {
        found.push_back(
            {ref.open, ref.close(), warning::names_no_footnote,
             "reference " + label_text(text, ref.open, ref.close()) + " names no footnote",
             std::nullopt});
      }
      next_reference();
      continue;
    }
    const markdown::note_definition& def = r.definitions[d];
    const markdown::note& note = n.list[n.defined[d++]];
    if (keep) {
      bool again = note.definition != d - 1;
      std::optional<std::uint64_t> shown;
      if (again) shown = r.definitions[note.definition].open;
      found.push_back({def.open, def.close,
                       again ? warning::defined_again : warning::never_referenced,
                       "footnote " + label_text(text, def.open, def.close) +
                           (again ? " is defined again" : " is never referenced"),
                       shown});
    }
    next_definition();
  }
}

std::vector<diagnostic> markdown_diagnostics(const document& doc, const markdown_findings& m,
                                             std::size_t limit) {
  std::vector<diagnostic> out;
  for (const markdown_warning& w : m.warnings) {
    if (out.size() == limit) break;
    diagnostic g{{w.offset, w.close + 1}, w.what, w.message, {}};
    if (w.shown) {
      std::uint64_t close = doc.text().find(']', *w.shown);
      g.points_to = diagnostic::related{{*w.shown, close + 1}, "the definition the page shows"};
    }
    out.push_back(std::move(g));
  }
  return out;
}

std::vector<byte_edit> markdown_renumber_edits(std::string_view text, const markdown_findings& m) {
  edits_in_order edits(text);
  markdown::each_renumbering(text, m.read, m.notes,
                             [&](std::uint64_t from, std::uint64_t to, std::string_view number) {
                               edits.push_back({from, to, std::string(number)});
                             });
  return std::move(edits).take();
}

std::optional<std::string> markdown_refusal(const document& doc, const markdown_findings& m) {
  const markdown::notes& n = m.notes;
  if (n.renumbering_safe()) return std::nullopt;
  std::uint32_t i = n.taken_literal != markdown::no_note ? n.taken_literal
                    : n.taken_link != markdown::no_note  ? n.taken_link
                                                         : n.in_kept_title;
  const markdown::note_reference& ref = m.read.references[i];
  std::string shown = doc.text().substr(ref.open, ref.close() + 1 - ref.open);
  std::string where = shown + " on line " + std::to_string(doc.line_of(ref.open).line + 1);
  if (i == n.taken_literal) {
    return "renumbering would make " + where +
           ", which names no footnote, name a note (define it, or write it \\" + shown + ")";
  }
  if (i == n.taken_link) {
    return "renumbering would make " + where +
           " a link, as a link reference definition has the label it would take (give that "
           "definition another label)";
  }
  return "renumbering would change " + where +
         " in a link's title too, as the page shows that text as the title of a link reference "
         "definition before it and again as text (start the text after that title on a line of "
         "its own)";
}

std::optional<hover_text> markdown_hover(const document& doc, const markdown_findings& m,
                                         std::uint64_t offset) {
  std::optional<markdown_place> p = markdown_place_at(m, offset);
  if (!p) return std::nullopt;
  const std::string& text = doc.text();
  hover_text h{{p->open, p->close + 1}, {}, {}};
  if (p->note == markdown::no_note) {
    h.heading = "reference " + label_text(text, p->open, p->close) + " names no footnote";
    return h;
  }
  const markdown::note& note = m.notes.list[p->note];
  const markdown::note_definition& def = m.read.definitions[note.definition];
  if (note.number != 0 &&
      markdown::label_of(text, p->open, p->close) != std::to_string(note.number)) {
    h.heading = "footnote " + label_text(text, p->open, p->close) + ", [^" +
                std::to_string(note.number) + "] once renumbered";
  }
  h.lines = definition_text(text, def);
  return h;
}

std::optional<byte_span> markdown_definition(const document& doc, const markdown_findings& m,
                                             std::uint64_t offset) {
  static_cast<void>(doc);
  std::optional<markdown_place> p = markdown_place_at(m, offset);
  if (!p || p->note == markdown::no_note) return std::nullopt;
  const markdown::note_definition& def = m.read.definitions[m.notes.list[p->note].definition];
  return byte_span{def.open, def.close + 1};
}

std::optional<std::vector<byte_span>> markdown_references(const document& doc,
                                                          const markdown_findings& m,
                                                          std::uint64_t offset, bool declarations) {
  static_cast<void>(doc);
  std::optional<markdown_place> p = markdown_place_at(m, offset);
  if (!p || p->note == markdown::no_note) return std::nullopt;
  std::vector<byte_span> out;
  std::size_t d = 0;
  const auto& defs = m.read.definitions;
  auto definitions_before = [&](std::uint64_t at) {
    for (; d < defs.size() && defs[d].open < at; ++d) {
      if (declarations && m.notes.defined[d] == p->note) {
        out.push_back({defs[d].open, defs[d].close + 1});
      }
    }
  };
  for (std::size_t i = 0; i < m.read.references.size(); ++i) {
    const markdown::note_reference& r = m.read.references[i];
    definitions_before(r.open);
    if (m.notes.cited[i] == p->note) out.push_back({r.open, r.close() + 1});
  }
  definitions_before(UINT64_MAX);
  return out;
}

std::vector<outline_entry> markdown_outline(const document& doc, const markdown_findings& m) {
  const std::string& text = doc.text();
  const auto& defs = m.read.definitions;
  std::vector<outline_entry> entries;
  std::size_t listed = std::min(defs.size(), most_outline_entries);
  entries.reserve(listed + 1);
  auto entry = [&](const markdown::note_definition& def, std::string name) {
    entries.push_back(
        {std::move(name), {def.open, doc.line_end(def.open)}, {def.open, def.close + 1}});
  };
  for (std::size_t i = 0; i < listed; ++i) {
    std::string name = label_text(text, defs[i].open, defs[i].close);
    std::string note = one_line(definition_text(text, defs[i]));
    if (!note.empty()) name += " " + cut(std::move(note), symbol_text_limit);
    entry(defs[i], std::move(name));
  }
  if (listed < defs.size()) {
    const markdown::note_definition& next = defs[listed];
    entry(next, "\u2026 " + std::to_string(defs.size() - listed) + " more notes, from " +
                    label_text(text, next.open, next.close));
  }
  return entries;
}

namespace {

// Whether a byte may stand in a label that completion finds: not a space, a bracket or a line
// end.
bool label_byte(char c) {
  return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '[' && c != ']';
}

}  // namespace

std::optional<completion_list> markdown_completion(const document& doc, const markdown_findings& m,
                                                   std::uint64_t offset) {
  const std::string& text = doc.text();
  std::uint64_t start = doc.line_of(offset).start, end = doc.line_end(start);
  std::uint64_t from = offset;
  while (from > start && label_byte(text[from - 1]) && text[from - 1] != '^') --from;
  if (from < start + 2 || text[from - 1] != '^' || text[from - 2] != '[') return std::nullopt;
  // What follows the cursor up to a "]" is the rest of what is being written.
  std::uint64_t to = offset;
  while (to < end && label_byte(text[to])) ++to;
  to = to < end && text[to] == ']' ? to + 1 : offset;

  completion_list list{{from, to}, text.substr(from, offset - from), false, {}};
  list.by_word = !all_digits(list.typed);
  const auto& defs = m.read.definitions;
  for (const markdown::note& note : m.notes.list) {
    if (list.items.size() == completion_limit) break;
    const markdown::note_definition& def = defs[note.definition];
    std::string label(markdown::label_of(text, def.open, def.close));
    std::vector<std::string_view> lines = definition_text(text, def);
    std::string joined = one_line(lines);
    bool found = label.compare(0, list.typed.size(), list.typed) == 0 ||
                 (list.by_word && has_word_starting_with(joined, list.typed));
    if (!found) continue;
    list.items.push_back({std::move(label), note.definition, cut(std::move(joined), detail_limit),
                          std::move(lines)});
  }
  return list;
}

}  // namespace fnrenum::lsp
