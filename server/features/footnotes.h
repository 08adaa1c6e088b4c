// The footnotes of an open document as the engine reads them: every reference and every
// definition line, by byte offset in the document's text, for the features that show, find
// and add notes.
#ifndef FNRENUM_LSP_FOOTNOTES_H
#define FNRENUM_LSP_FOOTNOTES_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "engine.h"
#include "line_index.h"

namespace fnrenum::lsp {

// The text of a reference to footnote n as renumbering writes it: "[n]".
inline std::string reference_text(std::uint64_t n) {
  return "[" + std::to_string(n) + "]";
}

class footnote_index {
 public:
  static constexpr std::uint32_t none = UINT32_MAX;
  // The most lines of a note that note_lines gives.
  static constexpr std::size_t note_line_limit = 20;

  struct reference {
    std::uint64_t offset;    // of its opening bracket
    std::uint32_t number;    // the footnote number it names
    std::uint32_t footnote;  // the definition it belongs to, or none
  };

  // Held in blocks, not in one array: a document dense with references grows its list
  // without the copy, and the room for twice as many, that an array takes when it grows.
  using reference_list = std::deque<reference>;

  struct definition {
    std::uint64_t offset;   // of its line, which its leading reference opens
    std::uint64_t written;  // the number its leading reference is written with once renumbered
    std::uint32_t number;
    std::uint32_t last;  // the last definition of its number: itself, or one that overrides it
  };

  // Every reference, in document order: or, for an index built to keep only some, those.
  const reference_list& references() const { return references_; }
  // How many references the text holds.
  std::uint64_t reference_count() const { return reference_count_; }
  // Every definition line, in document order.
  const std::vector<definition>& definitions() const { return definitions_; }

  // Whether the document has a marker line, and the offsets of its first byte and of the first
  // byte of the footnote section (the text's size when the marker is the last line).
  bool has_section() const { return section_ != none_offset; }
  std::uint64_t marker() const { return marker_; }
  std::uint64_t section() const { return section_; }

  // The reference that a position at `offset` is on: the one whose characters, from its "[" to
  // its "]", hold it, or the one that ends at it when no other starts there. Null when none.
  const reference* at(std::string_view text, std::uint64_t offset) const;
  // The offset just past the "]" of the reference whose "[" is at `open`, or open + 1 when no
  // reference stands there.
  static std::uint64_t end_at(std::string_view text, std::uint64_t open);
  static std::uint64_t end_of(std::string_view text, const reference& r) {
    return end_at(text, r.offset);
  }
  // True when r stands in the text exactly as renumbering writes it with number n.
  static bool stands_as(std::string_view text, const reference& r, std::uint64_t n);
  // True when renumbering would change the text of some reference.
  bool renumbering_changes(std::string_view text) const;

  // The definition line that r leads, or none.
  std::uint32_t leading(const reference& r) const;
  // The number r is written with once renumbered.
  std::uint64_t written(const reference& r) const {
    return r.footnote != none ? definitions_[r.footnote].written : r.number;
  }

  // The lines of definition d's note, without their line ends: its line after the leading
  // reference and the blanks after that, then the lines after it up to the next definition
  // line or blank line, at most note_line_limit in all.
  std::vector<std::string_view> note_lines(std::string_view text, std::uint32_t d) const;

  // The bytes that the index holds.
  std::size_t bytes() const;

 private:
  friend class index_builder;
  static constexpr std::uint64_t none_offset = UINT64_MAX;

  reference_list references_;
  std::vector<definition> definitions_;
  std::uint64_t reference_count_ = 0;
  std::uint64_t marker_ = none_offset;
  std::uint64_t section_ = none_offset;
};

// Builds the index of a text from what the engine tells of it as it renumbers the text's lines,
// each line end read as one "\n".
class index_builder : public reference_listener {
 public:
  // Keeps every reference, or when `kept` is given only those at its offsets: every definition
  // line is kept either way.
  index_builder(std::string_view text, footnote_index* out,
                const std::vector<std::uint64_t>* kept = nullptr);

  void marker(std::uint64_t line) override;
  void take(const reference_written& r) override;
  // Ties every reference to its definition and gives back spare room; false when the index
  // could not be built (more definition lines than it can number).
  bool finish();

 private:
  std::uint64_t line_start(std::uint64_t line);
  // Finds the marker's offsets if its line is before line `before` (from 0).
  void find_marker(std::uint64_t before);

  std::string_view text_;
  footnote_index* out_;
  const std::vector<std::uint64_t>* kept_;
  line_end_finder ends_;    // the walk over the lines, which goes only forward
  std::uint64_t line_ = 0;  // counted from 0, and the offset where it starts
  std::uint64_t start_ = 0;
  std::uint64_t marker_line_ = UINT64_MAX;  // from 0, until its offsets are found
  bool full_ = false;
};

}  // namespace fnrenum::lsp

#endif
