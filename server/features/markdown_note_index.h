// The footnotes of a Markdown document, read from what the Markdown reader found, for the
// features that show and find notes.
#ifndef FNRENUM_LSP_MARKDOWN_NOTE_INDEX_H
#define FNRENUM_LSP_MARKDOWN_NOTE_INDEX_H

#include "markdown_findings.h"
#include "note_index.h"

namespace fnrenum::lsp {

// A place's key is its note: a reference that names none has no others to find. A position on a
// definition's label shows the note's first definition, the one the page renders.
class markdown_note_index : public note_index {
 public:
  markdown_note_index(const document& doc, const markdown_findings& m) : note_index(doc), m_(m) {}

  std::optional<place> at(std::uint64_t offset) const override;
  void each_place_of(std::uint32_t key, const place_taker& take) const override;
  std::uint32_t definition_count() const override {
    return static_cast<std::uint32_t>(m_.read.definitions.size());
  }
  byte_span label_span(std::uint32_t d) const override {
    return {m_.read.definitions[d].open, m_.read.definitions[d].close + 1};
  }
  std::string name(std::uint32_t d) const override;
  std::string bracketed(const std::string& name) const override { return "[^" + name + "]"; }
  bool named(std::uint32_t d) const override {
    return m_.notes.list[m_.notes.defined[d]].definition == d;
  }
  std::vector<std::string_view> note_lines(std::uint32_t d) const override;
  std::optional<byte_span> label_written_at(std::uint64_t offset) const override;

 private:
  const markdown_findings& m_;
};

}  // namespace fnrenum::lsp

#endif
