// The footnotes of a document in the plain format, read from the engine's index for the features
// that show and find notes.
#ifndef FNRENUM_LSP_PLAIN_NOTES_H
#define FNRENUM_LSP_PLAIN_NOTES_H

#include "footnotes.h"
#include "note_index.h"

namespace fnrenum::lsp {

// A reference's key is its number: every reference to a number is found, defined or not.
class plain_notes : public note_index {
 public:
  plain_notes(const document& doc, const footnote_index& notes) : note_index(doc), notes_(notes) {}

  std::optional<place> at(std::uint64_t offset) const override;
  void each_place_of(std::uint32_t key, const place_taker& take) const override;
  std::uint32_t definition_count() const override {
    return static_cast<std::uint32_t>(notes_.definitions().size());
  }
  byte_span label_span(std::uint32_t d) const override;
  std::string name(std::uint32_t d) const override {
    return std::to_string(notes_.definitions()[d].number);
  }
  std::string bracketed(const std::string& name) const override { return "[" + name + "]"; }
  bool named(std::uint32_t d) const override { return notes_.definitions()[d].last == d; }
  std::vector<std::string_view> note_lines(std::uint32_t d) const override;
  std::optional<byte_span> label_written_at(std::uint64_t offset) const override;

 private:
  const footnote_index& notes_;
};

}  // namespace fnrenum::lsp

#endif
