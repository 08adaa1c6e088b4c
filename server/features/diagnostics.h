// The document's warnings as diagnostics: each the span it covers, its kind and its message,
// and for a number defined again the first definition it points to.
#ifndef FNRENUM_LSP_DIAGNOSTICS_H
#define FNRENUM_LSP_DIAGNOSTICS_H

#include <optional>
#include <string>
#include <vector>

#include "view.h"
#include "warnings.h"

namespace fnrenum::lsp {

struct diagnostic {
  byte_span span;  // the reference it is about, or the whole line
  warning::kind what;
  std::string message;
  struct related {
    byte_span span;
    std::string message;
  };
  std::optional<related> points_to;  // for a number defined again, its first definition
};

// In line order. Where disabled actions are not shown (`disabled_offered` false), a reference
// that names no footnote and whose number a note would take says that the actions wait for its
// definition.
std::vector<diagnostic> diagnostics(const document_view& d, bool disabled_offered);

// The line, from 0, of the first U+FFFD (the replacement character) in the text: an editor that
// reads a file in the wrong encoding puts them where its letters were, and saving the text
// writes them out for good. Nothing when there is none.
std::optional<std::uint64_t> first_replacement_line(const document& doc);
inline constexpr const char* replacement_character = "\xef\xbf\xbd";

}  // namespace fnrenum::lsp

#endif
