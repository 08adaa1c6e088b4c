// A message's body as JSON, parsed by the JSON library straight from the input. Each string is
// moved into the value it belongs to, not copied, so that a document's text is held once.
#ifndef FNRENUM_LSP_MESSAGE_JSON_H
#define FNRENUM_LSP_MESSAGE_JSON_H

#include <nlohmann/json.hpp>

#include "transport.h"

namespace fnrenum::lsp {

// Parses the body of the message that `in` has just read the header of into *out. Returns
// false when it is not JSON, not well-formed UTF-8, or nested more than 1,000 deep; the body
// may then be partly read.
bool parse_body(message_reader& in, nlohmann::json* out);

}  // namespace fnrenum::lsp

#endif
