// What the Markdown reader finds in a document, for the features: its warnings, its
// renumbering, and what a position is on, in byte offsets.
#ifndef FNRENUM_LSP_MARKDOWN_NOTES_H
#define FNRENUM_LSP_MARKDOWN_NOTES_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "action.h"
#include "diagnostics.h"
#include "document.h"
#include "markdown_findings.h"

namespace fnrenum::lsp {

// The warnings as diagnostics, the first `limit` of them.
std::vector<diagnostic> markdown_diagnostics(const document& doc, const markdown_findings& m,
                                             std::size_t limit);
std::vector<byte_edit> markdown_renumber_edits(std::string_view text, const markdown_findings& m);
// Why renumbering is not made: a reference of digits that names no note, whose number it gives
// to one, which would turn that text into a note on the page. Nothing when it may be made.
std::optional<std::string> markdown_refusal(const document& doc, const markdown_findings& m);
// "[^label]", the label as the text has it, trimmed.
std::string label_text(std::string_view text, std::uint64_t open, std::uint64_t close);

// What a position is on: a reference, from its "[" to its "]" or just after it, or a
// definition's label; and its note, or markdown::no_note.
struct markdown_place {
  std::uint64_t open;
  std::uint64_t close;
  std::uint32_t note;
  bool definition;
};
std::optional<markdown_place> markdown_place_at(const markdown_findings& m, std::uint64_t offset);

}  // namespace fnrenum::lsp

#endif
