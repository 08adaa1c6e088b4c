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

std::uint32_t shown_before(const markdown_findings& m, std::uint64_t at) {
  std::uint32_t last = 0;
  const auto& refs = m.read.references;
  for (std::size_t i = 0; i < refs.size() && refs[i].open < at; ++i) {
    if (m.notes.cited[i] != no_note) last = std::max(last, m.notes.list[m.notes.cited[i]].shown);
  }
  return last;
}

bool blank_line(std::string_view text, std::uint64_t start, bool quotes) {
  for (std::uint64_t i = start; i < text.size() && text[i] != '\n' && text[i] != '\r'; ++i) {
    if (text[i] != ' ' && text[i] != '\t' && !(quotes && text[i] == '>')) return false;
  }
  return true;
}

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

std::uint64_t last_line_start(const document& doc) {
  const std::string& text = doc.text();
  std::uint64_t e =
      text.size() - (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0 ? 2 : 1);
  return doc.line_of(e).start;
}

std::optional<std::string> taken_reason(const document& doc, const markdown_findings& m,
                                        const std::unordered_set<std::uint64_t>& numbers) {
  std::uint32_t i = markdown::taken_by(doc.text(), m.read, m.notes.cited, numbers);
  if (i == no_note) return std::nullopt;
  const markdown::note_reference& r = m.read.references[i];
  return label_text(doc.text(), r.open, r.close()) + " on line " +
         std::to_string(doc.line_of(r.open).line + 1) +
         " names no footnote; it would come to name note " +
         std::string(markdown::label_of(doc.text(), r.open, r.close()));
}

namespace {

// The edits, on the text as it was, that make `changes` and then the renumbering of the text
// they make: a label inside a change is written into it, and one outside is moved back to where
// it stood. False when one crosses the edge of a change.
bool taken_back(std::vector<byte_edit> changes, const std::vector<byte_edit>& renumbering,
                std::vector<byte_edit>* out) {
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
  std::vector<std::pair<std::size_t, const byte_edit*>> inside_changes;
  out->clear();
  std::size_t c = 0;
  for (const byte_edit& r : renumbering) {
    while (c < changes.size() && in_made[c].to <= r.from) ++c;
    if (c < changes.size() && in_made[c].from <= r.from && r.to <= in_made[c].to) {
      inside_changes.push_back({c, &r});
    } else if (c < changes.size() && in_made[c].from < r.to) {
      return false;
    } else {
      std::int64_t shift = c == 0 ? 0 : added[c - 1];
      out->push_back({static_cast<std::uint64_t>(static_cast<std::int64_t>(r.from) - shift),
                      static_cast<std::uint64_t>(static_cast<std::int64_t>(r.to) - shift), r.text});
    }
  }
  // From the last, so that each one's place in its change still holds.
  for (auto p = inside_changes.rbegin(); p != inside_changes.rend(); ++p) {
    const byte_edit& r = *p->second;
    changes[p->first].text.replace(r.from - in_made[p->first].from, r.to - r.from, r.text);
  }
  out->insert(out->begin(), changes.begin(), changes.end());
  std::stable_sort(out->begin(), out->end(),
                   [](const byte_edit& a, const byte_edit& b) { return a.from < b.from; });
  return true;
}

}  // namespace

bool renumbered(const std::string& text, std::vector<byte_edit> changes, markdown::depth what,
                renumbered_text* out) {
  out->made = applied(text, changes);
  // Its warnings are not asked for.
  read_markdown(out->made, 0, what, &out->after);
  std::vector<byte_edit> renumbering;
  markdown::each_renumbering(out->made, out->after.read, out->after.notes,
                             [&](std::uint64_t from, std::uint64_t to, std::string_view number) {
                               renumbering.push_back({from, to, std::string(number)});
                             });
  return taken_back(std::move(changes), renumbering, &out->edits);
}

std::optional<std::string> renumbering_waits(const renumbered_text& r) {
  if (r.after.notes.renumbering_safe()) return std::nullopt;
  return markdown_refusal(document(r.made, 0), r.after);
}

namespace {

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

}  // namespace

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

}  // namespace fnrenum::lsp::md
