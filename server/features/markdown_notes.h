// A Markdown document's footnotes as the features read them: what the Markdown reader finds,
// the warnings, the renumbering, and hover, definition and references, in byte offsets.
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
#include "navigation.h"

namespace fnrenum::lsp {

// The warnings as diagnostics, the first `limit` of them.
std::vector<diagnostic> markdown_diagnostics(const document& doc, const markdown_findings& m,
                                             std::size_t limit);
std::vector<byte_edit> markdown_renumber_edits(const markdown_findings& m);
// Why renumbering is not made: a reference of digits that names no note, whose number it gives
// to one, which would turn that text into a note on the page. Nothing when it may be made.
std::optional<std::string> markdown_refusal(const document& doc, const markdown_findings& m);
// The actions offered in a Markdown document: "Renumber footnotes" where it changes the text
// and may be made.
std::vector<code_action> markdown_code_actions(const markdown_findings& m,
                                               const action_request& req);

std::optional<hover_text> markdown_hover(const document& doc, const markdown_findings& m,
                                         std::uint64_t offset);
std::optional<byte_span> markdown_definition(const document& doc, const markdown_findings& m,
                                             std::uint64_t offset);
std::optional<std::vector<byte_span>> markdown_references(const document& doc,
                                                          const markdown_findings& m,
                                                          std::uint64_t offset, bool declarations);

}  // namespace fnrenum::lsp

#endif
