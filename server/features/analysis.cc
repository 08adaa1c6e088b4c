/*
 * Runs the engine over an open document's text and keeps its findings, not the renumbered text.
 * Both check and index go through run, which reads by lines_source, discards the output and lets
 * an index_builder fill the footnote index. Calls share one engine, and check also uses the
 * analyser's own warning list.
 */
#include "analysis.h"

#include <cstring>

#include "markdown_note_index.h"
#include "plain_notes.h"

namespace fnrenum::lsp {

std::unique_ptr<note_index> notes_of(const document& doc, const findings& f) {
  if (f.markdown) return std::make_unique<markdown_note_index>(doc, f.md);
  return std::make_unique<plain_notes>(doc, f.notes);
}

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
      // "a\r\nb" becomes "a\nb". The look ahead is bounded by the whole text, not by n, so a
      // "\r\n" at the end of a full buffer still counts as one line end.
      pos_ += pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n' ? 2 : 1;
    }
  }
  *got = w;
  return {};
}

analyser::analyser(std::uint64_t seed)
    : engine_(engine::default_block, engine::default_block, seed), warnings_(warning_limit) {}

// The engine's run over a text, filling its index, with its warnings where asked.
outcome analyser::run(std::string_view text, warning_list* warnings, footnote_index* out,
                      bool* indexed, const std::vector<std::uint64_t>* kept) {
  lines_source in(text);
  discard_sink discard;
  index_builder builder(text, out, kept);
  // finish is called only after an ok outcome, so a failed run leaves *indexed false.
  outcome o = engine_.renumber(in, discard, warnings, &builder);
  *indexed = o.what == outcome::ok && builder.finish();
  return o;
}

outcome analyser::check(std::string_view text, findings* out) {
  outcome o = run(text, &warnings_, &out->notes, &out->indexed, nullptr);
  out->warnings = warnings_.shown();
  // The index is consulted only when it was built; otherwise the flag is false.
  out->renumbering_changes = out->indexed && out->notes.renumbering_changes(text);
  return o;
}

outcome analyser::index(std::string_view text, const std::vector<std::uint64_t>& kept,
                        footnote_index* out, bool* indexed) {
  return run(text, nullptr, out, indexed, &kept);
}

}  // namespace fnrenum::lsp
