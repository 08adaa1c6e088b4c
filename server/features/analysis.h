// What fnrenum finds in an open document: the engine run on its text read by its lines, each
// line end taken as "\n", so that a CRLF document is checked and renumbered as the command line
// does it for the same lines.
#ifndef FNRENUM_LSP_ANALYSIS_H
#define FNRENUM_LSP_ANALYSIS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine.h"
#include "footnotes.h"
#include "io.h"
#include "markdown_findings.h"
#include "note_index.h"
#include "warnings.h"

namespace fnrenum::lsp {

// Serves a text with every "\r\n" and lone "\r" read as "\n"; lines keep their numbers and
// every other byte its column.
class lines_source : public source {
 public:
  explicit lines_source(std::string_view text) : text_(text) {}
  source_error read(char* buf, std::size_t n, std::size_t* got) override;
  source_error rewind() override {
    pos_ = 0;
    return {};
  }
  bool changed() const override { return false; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The most warnings a document shows.
inline constexpr std::size_t warning_limit = 1000;

struct findings {
  std::vector<warning> warnings;  // in line order, at most warning_limit
  bool renumbering_changes = false;
  footnote_index notes;
  bool indexed = false;  // notes holds the document's footnotes
  // A Markdown document with no marker line: its footnotes, which `notes` and `warnings` do not
  // hold.
  bool markdown = false;
  markdown_findings md;
};

// The document's footnotes as hover, definition, references, the outline and completion read
// them, in its format; f is what checking its text found, and outlives the index.
std::unique_ptr<note_index> notes_of(const document& doc, const findings& f);

class analyser {
 public:
  explicit analyser(std::uint64_t seed = 0);

  // The document's warnings, whether renumbering would change its text, and its footnotes.
  // The outcome is not ok only when memory ran out.
  outcome check(std::string_view text, findings* out);

  // The footnotes of a text; *indexed is false when they could not be indexed.
  outcome index(std::string_view text, footnote_index* out, bool* indexed) {
    return run(text, nullptr, out, indexed, nullptr);
  }
  // The same, with only the references at the offsets `kept`.
  outcome index(std::string_view text, const std::vector<std::uint64_t>& kept, footnote_index* out,
                bool* indexed);

 private:
  outcome run(std::string_view text, warning_list* warnings, footnote_index* out, bool* indexed,
              const std::vector<std::uint64_t>* kept);

  engine engine_;
  warning_list warnings_;
};

}  // namespace fnrenum::lsp

#endif
