// A document's footnotes as hover, definition, references, the outline and completion read
// them, whatever the format the document is written in: references and definitions by byte
// offset, each definition's label and note, and how a label is written. Each format's reader
// keeps what it finds in its own form, and answers through this.
#ifndef FNRENUM_LSP_NOTE_INDEX_H
#define FNRENUM_LSP_NOTE_INDEX_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document.h"

namespace fnrenum::lsp {

class note_index {
 public:
  static constexpr std::uint32_t none = UINT32_MAX;

  // A reference, or a definition's own label, that a position is on.
  struct place {
    byte_span span;         // from its "[" to just past its "]"
    std::string label;      // as the features name it: "[7]", "[^smith]"
    std::string relabeled;  // the label renumbering writes, when it writes another
    // The definition the features show for it: its own, or the one its label's references
    // name. None when it names no footnote.
    std::uint32_t definition;
    // What its references share: every place with the same key is one of the same note. None
    // when it has no others to find.
    std::uint32_t key;
  };

  explicit note_index(const document& doc) : doc_(doc) {}
  virtual ~note_index() = default;
  note_index(const note_index&) = delete;
  note_index& operator=(const note_index&) = delete;

  const document& doc() const { return doc_; }

  // The place that a position at `offset` is on: from its "[" to its "]" or just after it.
  virtual std::optional<place> at(std::uint64_t offset) const = 0;
  // Every place with the key, in document order: its span, and whether it is a definition's
  // label.
  using place_taker = std::function<void(byte_span span, bool defines)>;
  virtual void each_place_of(std::uint32_t key, const place_taker& take) const = 0;

  // The definitions, in document order.
  virtual std::uint32_t definition_count() const = 0;
  // The label of definition d, from its "[" to just past its "]".
  virtual byte_span label_span(std::uint32_t d) const = 0;
  // Its label's name, as completion writes it: "7", "smith".
  virtual std::string name(std::uint32_t d) const = 0;
  // A label's name as the features show it: "[7]", "[^smith]".
  virtual std::string bracketed(const std::string& name) const = 0;
  // Whether d is the definition its label's references name, and so one completion offers.
  virtual bool named(std::uint32_t d) const = 0;
  // The lines of d's note, trimmed, the empty ones left out.
  virtual std::vector<std::string_view> note_lines(std::uint32_t d) const = 0;

  // Where a label is being written at `offset`: from its first byte to the end that choosing a
  // note writes over (past a "]" that follows). Nothing where no label is being written.
  virtual std::optional<byte_span> label_written_at(std::uint64_t offset) const = 0;

 private:
  const document& doc_;
};

}  // namespace fnrenum::lsp

#endif
