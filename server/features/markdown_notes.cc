/*
 * Turns what the Markdown reader found into warnings, diagnostics, renumbering edits and the note
 * at an offset. read_markdown comes first: it reads the text, resolves references to notes, then
 * merges references and definitions by offset into one list of warnings. The other functions that
 * take the findings need them to be of the same text, as they hold offsets into it.
 */
#include "markdown_notes.h"

#include <algorithm>

#include "edits.h"

namespace fnrenum::lsp {

namespace {

// Whether a label could name a note: one with a space or a tab in it never does.
bool could_be_a_label(std::string_view label) {
  return !label.empty() && label.find_first_of(" \t") == std::string_view::npos;
}

}  // namespace

std::string label_text(std::string_view text, std::uint64_t open, std::uint64_t close) {
  return "[^" + std::string(markdown::label_of(text, open, close)) + "]";
}

std::optional<markdown_place> markdown_place_at(const markdown_findings& m, std::uint64_t offset) {
  const auto& refs = m.read.references;
  // Finds the first reference that opens after the offset, so the one before it is the only
  // candidate. This needs the references sorted by where they open.
  auto it = std::upper_bound(
      refs.begin(), refs.end(), offset,
      [](std::uint64_t o, const markdown::note_reference& r) { return o < r.open; });
  if (it != refs.begin()) {
    const markdown::note_reference& r = *(it - 1);
    // The offset just after the "]" counts too: "[^a]" from 10 to 13 is matched by 10 to 14. In
    // "[^a][^b]" offset 14 goes to the second, which opens there.
    if (offset <= r.close() + 1) {
      return markdown_place{r.open, r.close(),
                            m.notes.cited[static_cast<std::size_t>(it - 1 - refs.begin())], false};
    }
  }
  // Definitions are searched the same way, but only for an offset that no reference has taken.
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
    // The marker has to fill its line: a blank on either side makes it plain text. The text's
    // start and end count as line ends, and testing them first keeps the reads in bounds.
    bool starts = at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r';
    std::size_t after = at + marker.size();
    bool ends = after == text.size() || text[after] == '\n' || text[after] == '\r';
    if (starts && ends) return true;
  }
  return false;
}

const markdown::reading& markdown_findings::placed(std::string_view text) const {
  if (read.placed) return read;
  // A reading without places is made again at that depth on the first call, then kept for later
  // ones. The text is not compared with the one kept, so it must be the one the findings were read
  // from.
  if (!read_again) markdown::read(text, &read_again.emplace(), markdown::depth::places);
  return *read_again;
}

void read_markdown(std::string_view text, std::size_t kept, markdown::depth what,
                   markdown_findings* out) {
  markdown::read(text, &out->read, what);
  // Drops the deeper reading of an earlier text, which placed would otherwise go on returning when
  // the findings are filled again.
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
  // Moves i to the next reference to warn about, and leaves it alone if it is on one already, so
  // the loop below must step past a reference before it calls this again.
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
      // Stops at a definition that is not the one its note shows, or whose note has no place among
      // those shown.
      if (note.definition != d || note.shown == 0) return;
    }
  };
  next_reference();
  next_definition();
  out->warning_count = 0;
  // The count goes on after the kept warnings are full, so it tells how many there are in all
  // while messages are built for the first ones only. The continue below still passes through the
  // increment.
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
      // d has already moved on, so d - 1 is this definition. A repeated definition of a note that
      // is never referenced is reported as defined again, so it gets one warning and not two.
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
      // The warning keeps only where the shown definition opens, so the end of its label is looked
      // up in the text again.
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
                               // The number arrives as a view, so the edit gets a string of its
                               // own.
                               edits.push_back({from, to, std::string(number)});
                             });
  return std::move(edits).take();
}

std::optional<std::string> markdown_refusal(const document& doc, const markdown_findings& m) {
  const markdown::notes& n = m.notes;
  if (n.renumbering_safe()) return std::nullopt;
  // Only one reason is told, a literal reference before a link and a link before a title. The last
  // is taken without a test, which relies on renumbering_safe being true when none of the three is
  // set.
  std::uint32_t i = n.taken_literal != markdown::no_note ? n.taken_literal
                    : n.taken_link != markdown::no_note  ? n.taken_link
                                                         : n.in_kept_title;
  const markdown::note_reference& ref = m.read.references[i];
  // The closing bracket is part of what is shown: "[^12]" opening at 20 closes at 24, which gives
  // a length of 5.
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

}  // namespace fnrenum::lsp
