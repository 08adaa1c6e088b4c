#include "judge.h"

#include <algorithm>
#include <cstring>

#include "actions.h"
#include "document.h"
#include "edits.h"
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

void judge_markdown(std::string_view text, verdict* v) {
  markdown_notes m;
  read_markdown(text, &m);
  // The plain format's findings do not hold for Markdown.
  v->warnings.clear();
  v->lookalike = false;
  v->markdown = true;
  v->footnotes = !m.read.references.empty() || !m.read.definitions.empty();
  v->renumbered = m.edits.size();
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
