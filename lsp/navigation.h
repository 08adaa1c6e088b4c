// The footnote features that read a document: hover, go to definition, find references, the
// outline and completion, each turning a place in the text into protocol values.
#ifndef FNRENUM_LSP_NAVIGATION_H
#define FNRENUM_LSP_NAVIGATION_H

#include <cstdint>
#include <string>

#include "document.h"
#include "footnotes.h"
#include "protocol.h"

namespace fnrenum::lsp {

// An open document as a request sees it: its text, its footnotes and its uri.
struct document_view {
  const document& doc;
  const footnote_index& notes;
  const std::string& uri;
};

// Each feature gives its result as JSON text.

// A Hover with the note of the reference at `offset`, or null when it is on none.
std::string hover(const document_view& d, const client_options& c, std::uint64_t offset);

// The Location of the definition that the reference at `offset` names, or null.
std::string definition(const document_view& d, const client_options& c, std::uint64_t offset);

// The Locations of every reference to the number of the one at `offset`, in document order,
// with the definition lines' own when `declarations`; null when `offset` is on none.
std::string references(const document_view& d, const client_options& c, std::uint64_t offset,
                       bool declarations);

// One symbol per definition line, in order.
std::string document_symbols(const document_view& d, const client_options& c);

// A CompletionList of every defined footnote when `offset` follows "[" and digits, else null.
std::string completion(const document_view& d, const client_options& c, std::uint64_t offset);

// The characters of an outline entry's text at most.
inline constexpr std::size_t symbol_text_limit = 60;

}  // namespace fnrenum::lsp

#endif
