/*
 * Runs the renumbering engine over text held in memory for what it reports, and throws its output
 * away. The text goes in through lines_source, which turns every line end into "\n", and each
 * reference comes back to a listener that indexes it, lists it or notes a change. The three
 * analyser calls share one engine, and only check collects warnings.
 */
#include "analysis.h"

#include <cstring>

#include "scan.h"

namespace fnrenum::lsp {

namespace {

class discard_sink : public sink {
 public:
  int write(const char*, std::size_t) override { return 0; }
};

// Notes whether any reference is rewritten, and indexes them all.
class check_listener : public index_builder {
 public:
  using index_builder::index_builder;
  void take(const reference_written& r) override {
    changes = changes || rewritten(r);
    index_builder::take(r);
  }
  bool changes = false;
};

class change_list : public reference_listener {
 public:
  explicit change_list(std::vector<reference_written>* out) : out_(out) {}
  void take(const reference_written& r) override {
    if (rewritten(r)) out_->push_back(r);
  }

 private:
  std::vector<reference_written>* out_;
};

}  // namespace

source_error lines_source::read(char* buf, std::size_t n, std::size_t* got) {
  std::size_t w = 0;
  while (w < n && pos_ < text_.size()) {
    const char* p = text_.data() + pos_;
    std::size_t avail = std::min(n - w, text_.size() - pos_);
    const void* cr = std::memchr(p, '\r', avail);
    std::size_t run =
        cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - p) : avail;
    std::memcpy(buf + w, p, run);
    w += run;
    pos_ += run;
    if (cr != nullptr) {  // run < avail, so there is room
      buf[w++] = '\n';
      // Looks ahead in the whole text, not just the part that fits, so a "\r\n" cut by the
      // buffer's end still gives one "\n": "a\r\nb" read two bytes at a time gives "a\n", then
      // "b".
      pos_ += pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n' ? 2 : 1;
    }
  }
  *got = w;
  return {};
}

bool rewritten(const reference_written& r) {
  // The length catches leading zeros: "[007]" that keeps number 7 is 5 bytes against 1 + 2, so it
  // counts as rewritten.
  return r.written != r.number || r.length != decimal_digits(r.number) + 2;
}

analyser::analyser(std::uint64_t seed)
    : engine_(engine::default_block, engine::default_block, seed), warnings_(warning_limit) {}

outcome analyser::check(std::string_view text, findings* out) {
  lines_source in(text);
  discard_sink discard;
  check_listener listener(text, &out->notes);
  outcome o = engine_.renumber(in, discard, &warnings_, &listener);
  out->warnings = warnings_.shown();
  out->renumbering_changes = listener.changes;
  // finish runs only after a pass that succeeded; the warnings and renumbering_changes are set
  // either way.
  out->indexed = o.what == outcome::ok && listener.finish();
  return o;
}

outcome analyser::changes(std::string_view text, std::vector<reference_written>* out) {
  lines_source in(text);
  discard_sink discard;
  change_list list(out);
  // The listener only appends, so an earlier call's entries must go first.
  out->clear();
  return engine_.renumber(in, discard, nullptr, &list);
}

outcome analyser::index(std::string_view text, footnote_index* out, bool* indexed) {
  lines_source in(text);
  discard_sink discard;
  index_builder builder(text, out);
  outcome o = engine_.renumber(in, discard, nullptr, &builder);
  *indexed = o.what == outcome::ok && builder.finish();
  return o;
}

}  // namespace fnrenum::lsp
