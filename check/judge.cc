#include "judge.h"

#include <algorithm>
#include <cstring>

#include "actions.h"
#include "document.h"
#include "edits.h"
#include "line_index.h"
#include "markdown_notes.h"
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
  lsp::markdown_findings m;
  lsp::read_markdown(text, warning_list::default_limit, markdown::depth::notes, &m);
  // The plain format's findings do not hold for Markdown.
  v->warnings.clear();
  v->lookalike = false;
  v->markdown = true;
  v->footnotes = !m.read.references.empty() || !m.read.definitions.empty();
  v->renumbered = m.relabelled;
  v->markdown_warning_count = m.warning_count;
  v->markdown_warnings.clear();
  // A label defined again says on which line the definition the page shows stands: the lines
  // of the definitions, which stand in document order, are found in one walk of their own.
  std::vector<std::uint64_t> definition_lines;
  line_counter definitions(text);
  for (const markdown::note_definition& def : m.read.definitions) {
    definition_lines.push_back(definitions.at(def.open, "", "").line);
  }
  auto line_of_definition = [&](std::uint64_t open) {
    auto it = std::lower_bound(
        m.read.definitions.begin(), m.read.definitions.end(), open,
        [](const markdown::note_definition& d, std::uint64_t o) { return d.open < o; });
    return definition_lines[static_cast<std::size_t>(it - m.read.definitions.begin())];
  };
  line_counter lines(text);
  for (std::size_t i = 0; i < m.warnings.size(); ++i) {
    const lsp::markdown_warning& w = m.warnings[i];
    std::string words = w.message;
    if (w.shown)
      words += "; the definition shown is on line " + std::to_string(line_of_definition(*w.shown));
    v->markdown_warnings.push_back(lines.at(w.offset, warning_code(w.what), std::move(words)));
  }
}

renumbering put_markdown_in_order(std::string_view text) {
  lsp::markdown_findings m;
  lsp::read_markdown(text, 0, markdown::depth::notes, &m);
  renumbering r;
  if (!m.notes.renumbering_safe()) {
    r.refused = lsp::markdown_refusal(lsp::document(std::string(text), 1), m);
    return r;
  }
  r.text = markdown::applied(text, markdown::renumbering(text, m.read, m.notes));
  return r;
}

}  // namespace fnrenum::check
