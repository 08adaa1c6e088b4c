// Text shown to the writer as the protocol's MarkupContent: markdown where the client takes
// it, with the note's own marks escaped so that it reads as written, else plain text.
#ifndef FNRENUM_LSP_MARKUP_H
#define FNRENUM_LSP_MARKUP_H

#include <string>
#include <string_view>

#include "json_writer.h"

namespace fnrenum::lsp {

class markup {
 public:
  explicit markup(bool markdown) : markdown_(markdown) {}

  void line(std::string_view s);
  void paragraph_break() { value_ += '\n'; }

  // Writes the MarkupContent.
  void write(json_writer& w) const;

 private:
  bool markdown_;
  std::string value_;
};

}  // namespace fnrenum::lsp

#endif
