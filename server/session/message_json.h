// A message's body as JSON, parsed by the JSON library straight from the input. Each string is
// moved into the value it belongs to, not copied, so that a document's text is held once.
#ifndef FNRENUM_LSP_MESSAGE_JSON_H
#define FNRENUM_LSP_MESSAGE_JSON_H

#include <nlohmann/json.hpp>

#include "from_protocol.h"
#include "transport.h"

namespace fnrenum::lsp {

enum class body_read {
  parsed,
  not_json,  // not JSON, not well-formed UTF-8, or nested more than 1,000 deep
  // Memory ran out for a string of it: the string was dropped and the rest read on, so that
  // the value holds the message's other members (its id, method, uri) where they could be kept.
  out_of_memory,
};

// Parses the body of the message that `in` has just read the header of into *out. The body
// may be partly read when it is not JSON. The entries of params.contentChanges go to *changes
// as they are read, and stand as nulls in *out.
body_read parse_body(message_reader& in, nlohmann::json* out, captured_changes* changes);

}  // namespace fnrenum::lsp

#endif
