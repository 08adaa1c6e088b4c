#include "judge.h"

#include <algorithm>
#include <cstring>

#include "actions.h"
#include "document.h"
#include "edits.h"
#include "line_index.h"
#include "notes.h"
#include "reading.h"
#include "scan.h"

namespace fnrenum::check {

namespace {

// Counts the references renumbering writes otherwise than they stand, "[007]" as "[7]" among
// them, and notes the marker line.
class change_counter : public reference_listener {
 public:
  void marker(std::uint64_t) override { marker_ = true; }
  bool wants_places() const override { return false; }
  void take(const reference_written& r) override {
    if (r.written != r.number || r.length != decimal_digits(r.written) + 2) ++changed_;
  }
  bool marker_ = false;
  std::uint64_t changed_ = 0;
};

}  // namespace

source_error by_lines::read(char* buf, std::size_t n, std::size_t* got) {
  for (;;) {
    std::size_t raw = 0;
    if (source_error err = in_.read(buf, n, &raw)) return err;
    // The line ends are made "\n" in place; a "\n" after a "\r" that ended the last read goes.
    std::size_t w = 0, r = after_cr_ && raw > 0 && buf[0] == '\n' ? 1 : 0;
    after_cr_ = false;
    while (r < raw) {
      const void* cr = std::memchr(buf + r, '\r', raw - r);
      std::size_t run = cr != nullptr
                            ? static_cast<std::size_t>(static_cast<const char*>(cr) - (buf + r))
                            : raw - r;
      if (w != r) std::memmove(buf + w, buf + r, run);
      w += run;
      r += run;
      if (cr == nullptr) break;
      saw_cr_ = true;
      buf[w++] = '\n';
      ++r;
      if (r == raw) {
        after_cr_ = true;
      } else if (buf[r] == '\n') {
        ++r;
      }
    }
    // A read of only the "\n" of a "\r\n" gives nothing: read on, unless the input has ended.
    if (w > 0 || raw == 0) {
      *got = w;
      return {};
    }
  }
}

source_error by_lines::rewind() {
  after_cr_ = false;
  return in_.rewind();
}

outcome judge(std::string_view text, engine& e, verdict* v) {
  memory_source in(text);
  return judge(in, e, v);
}

outcome judge(source& raw, engine& e, verdict* v) {
  by_lines in(raw);
  v->warnings.clear();
  discard_sink out;
  change_counter counter;
  outcome o = e.renumber(in, out, &v->warnings, &counter);
  v->by_lines = in.saw_cr();
  v->marker = counter.marker_;
  v->renumbered = counter.marker_ ? counter.changed_ : 0;
  v->lookalike = false;
  for (const warning& w : v->warnings.shown()) {
    if (w.what == warning::marker_lookalike) v->lookalike = true;
  }
  return o;
}

renumbering put_in_order(std::string_view text, const verdict& v, lsp::analyser& a) {
  renumbering r;
  for (const warning& w : v.warnings.shown()) {
    if (w.what == warning::defined_again) {
      r.refused = message(w) + ", which renumbering does not mend";
      return r;
    }
  }
  lsp::document doc{std::string(text), 1};
  lsp::findings f;
  if (a.check(doc.text(), &f).what != outcome::ok || !f.indexed) {
    r.refused = "there was not memory enough to renumber it";
    return r;
  }
  lsp::document_view view{doc, f.notes, f.warnings};
  if (std::optional<std::string> claims = lsp::renumbering_claims(view)) {
    r.refused = "renumbering would make " + *claims + " name a note";
    return r;
  }
  r.text = lsp::applied(doc.text(), lsp::renumber_edits(view));
  return r;
}

namespace {

struct markdown_notes {
  markdown::reading read;
  markdown::notes notes;
  std::vector<markdown::label_edit> edits;
};

void read_markdown(std::string_view text, markdown_notes* m) {
  markdown::read(text, &m->read);
  markdown::resolve(text, m->read, &m->notes);
  m->edits = markdown::renumbering(text, m->read, m->notes);
}

}  // namespace

namespace {

// Turns offsets, asked for in order, into lines and byte columns from 1: each line end is
// found once.
class line_counter {
 public:
  explicit line_counter(std::string_view text) : text_(text), ends_(text.data() + text.size()) {}
  said at(std::uint64_t offset, std::string code, std::string message) {
    const char* p = text_.data() + offset;
    for (;;) {
      const char* e = ends_.next(start_);
      if (e >= p || e == text_.data() + text_.size()) break;
      start_ = e + lsp::line_end_at(e, text_.data() + text_.size());
      ++line_;
    }
    return {line_, static_cast<std::uint64_t>(p - start_) + 1, std::move(code), std::move(message)};
  }

 private:
  std::string_view text_;
  lsp::line_end_finder ends_;
  const char* start_ = text_.data();
  std::uint64_t line_ = 1;
};

// Whether a label could name a note: one with a space or a tab in it never does.
bool could_be_a_label(std::string_view label) {
  return !label.empty() && label.find_first_of(" \t") == std::string_view::npos;
}

struct found_warning {
  std::uint64_t offset;
  const char* code;
  std::string message;
};

std::vector<found_warning> markdown_warnings(std::string_view text, const markdown_notes& m) {
  const markdown::reading& r = m.read;
  const markdown::notes& n = m.notes;
  auto shown = [&](std::uint64_t open, std::uint64_t close) {
    return "[^" + std::string(markdown::label_of(text, open, close)) + "]";
  };
  // Each definition's line, found in one walk: they stand in document order.
  std::vector<std::uint64_t> lines;
  line_counter counter(text);
  for (const markdown::note_definition& def : r.definitions) {
    lines.push_back(counter.at(def.open, "", "").line);
  }
  std::vector<found_warning> found;
  for (std::size_t i = 0; i < r.references.size(); ++i) {
    const markdown::note_reference& ref = r.references[i];
    if (n.cited[i] != markdown::no_note || !ref.one_line ||
        !could_be_a_label(markdown::label_of(text, ref.open, ref.close))) {
      continue;
    }
    found.push_back({ref.open, warning_code(warning::names_no_footnote),
                     "reference " + shown(ref.open, ref.close) + " names no footnote"});
  }
  for (std::uint32_t d = 0; d < r.definitions.size(); ++d) {
    const markdown::note_definition& def = r.definitions[d];
    const markdown::note& note = n.list[n.defined[d]];
    if (note.definition != d) {
      found.push_back({def.open, warning_code(warning::defined_again),
                       "footnote " + shown(def.open, def.close) +
                           " is defined again; the definition shown is on line " +
                           std::to_string(lines[note.definition])});
    } else if (note.shown == 0) {
      found.push_back({def.open, warning_code(warning::never_referenced),
                       "footnote " + shown(def.open, def.close) + " is never referenced"});
    }
  }
  std::sort(found.begin(), found.end(),
            [](const found_warning& a, const found_warning& b) { return a.offset < b.offset; });
  return found;
}

}  // namespace

std::vector<said> verdict::shown_warnings() const {
  if (markdown) return markdown_warnings;
  std::vector<said> out;
  for (const warning& w : warnings.shown()) {
    out.push_back({w.line, w.column, warning_code(w.what), message(w)});
  }
  return out;
}

void judge_markdown(std::string_view text, verdict* v) {
  markdown_notes m;
  read_markdown(text, &m);
  // The plain format's findings do not hold for Markdown.
  v->warnings.clear();
  v->lookalike = false;
  v->markdown = true;
  v->footnotes = !m.read.references.empty() || !m.read.definitions.empty();
  v->renumbered = m.edits.size();
  std::vector<found_warning> found = markdown_warnings(text, m);
  v->markdown_warning_count = found.size();
  v->markdown_warnings.clear();
  line_counter lines(text);
  for (std::size_t i = 0; i < found.size() && i < warning_list::default_limit; ++i) {
    v->markdown_warnings.push_back(lines.at(found[i].offset, found[i].code, found[i].message));
  }
}

renumbering put_markdown_in_order(std::string_view text) {
  markdown_notes m;
  read_markdown(text, &m);
  renumbering r;
  if (m.notes.taken_literal != markdown::no_note) {
    const markdown::note_reference& ref = m.read.references[m.notes.taken_literal];
    lsp::document doc{std::string(text), 1};
    std::string shown(text.substr(ref.open, ref.close + 1 - ref.open));
    r.refused = "renumbering would make " + shown + " on line " +
                std::to_string(doc.line_of(ref.open).line + 1) +
                ", which names no footnote, name a note (define it, or write it \\" + shown + ")";
    return r;
  }
  r.text = markdown::applied(text, m.edits);
  return r;
}

}  // namespace fnrenum::check
