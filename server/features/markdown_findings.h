// What the Markdown reader finds in an open document, as the analysis keeps it: the notes,
// the renumbering and the warnings, in byte offsets.
#ifndef FNRENUM_LSP_MARKDOWN_FINDINGS_H
#define FNRENUM_LSP_MARKDOWN_FINDINGS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notes.h"
#include "reading.h"
#include "warnings.h"

namespace fnrenum::lsp {

// Whether a line of the text reads exactly "@footnote:": a Markdown document with one is read
// by the plain format's rules.
bool has_marker_line(std::string_view text);

// A warning of a Markdown text, at the "[" of the reference or definition it is about.
struct markdown_warning {
  std::uint64_t offset;
  std::uint64_t close;  // its "]"
  warning::kind what;
  std::string message;
  std::optional<std::uint64_t> shown;  // defined again: the definition the page shows, its "["
};

struct markdown_findings {
  markdown::reading read;  // to the depth read_markdown was asked for
  markdown::notes notes;
  // How many labels renumbering rewrites; the edits are made only when asked for, by
  // markdown::renumbering.
  std::size_t relabelled = 0;
  std::vector<markdown_warning> warnings;  // in document order, the first of them
  std::size_t warning_count = 0;           // all of them

  // The text read with its places, which only the actions read: `read` when it holds them,
  // else the text read again when first asked for, and kept until it is read anew.
  const markdown::reading& placed(std::string_view text) const;
  mutable std::optional<markdown::reading> read_again;
};

// Keeps the first `kept` warnings, in document order, and counts them all.
void read_markdown(std::string_view text, std::size_t kept, markdown::depth what,
                   markdown_findings* out);

}  // namespace fnrenum::lsp

#endif
