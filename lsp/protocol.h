// The border between the protocol and the server's own values: readers for the fields of
// client messages, and the protocol values made from positions and warnings.
#ifndef FNRENUM_LSP_PROTOCOL_H
#define FNRENUM_LSP_PROTOCOL_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "document.h"
#include "json_writer.h"
#include "warnings.h"

namespace fnrenum::lsp {

using json = nlohmann::json;

// JSON-RPC's and the protocol's error codes.
inline constexpr int parse_error = -32700;
inline constexpr int invalid_request = -32600;
inline constexpr int method_not_found = -32601;
inline constexpr int invalid_params = -32602;
inline constexpr int internal_error = -32603;
inline constexpr int server_not_initialized = -32002;

// The protocol's uinteger and integer.
inline constexpr std::int64_t max_uinteger = 2147483647;
inline constexpr std::int64_t min_integer = -2147483648LL;

// What the client takes, as its initialize request says.
struct client_options {
  encoding enc = encoding::utf16;
  bool document_changes = false;  // versioned document changes in workspace edits
  bool hover_markdown = false;    // hover contents as markdown
  bool hierarchical_symbols = false;
};

client_options read_client_options(const json& params);

// Each reader below returns the field, or sets *error to name what is missing or mistyped. J is
// json or const json: the text of a document is moved out of its message, not copied.
template <typename J>
J* member(J& obj, const char* name, const std::string& path, std::string* error) {
  if (!obj.is_object()) {
    *error = path + " is not an object";
    return nullptr;
  }
  auto it = obj.find(name);
  if (it == obj.end()) {
    *error = path + "." + name + " is missing";
    return nullptr;
  }
  return &*it;
}

template <typename J>
J* member_string(J& obj, const char* name, const std::string& path, std::string* error) {
  J* v = member(obj, name, path, error);
  if (v != nullptr && !v->is_string()) {
    *error = path + "." + name + " is not a string";
    return nullptr;
  }
  return v;
}

// The value at a path of members below obj, or nullptr where obj is null, a step is no object
// or a member is missing: for the fields a client may leave out.
const json* optional_member(const json* obj, std::initializer_list<const char*> path);

// Whether a field a client may leave out is there and true.
bool is_true(const json* v);

bool read_integer(const json& v, const std::string& path, std::int64_t lo, std::int64_t hi,
                  std::int64_t* out, std::string* error);
bool read_member_integer(const json& obj, const char* name, const std::string& path,
                         std::int64_t lo, std::int64_t hi, std::int64_t* out, std::string* error);
bool read_position(const json& v, const std::string& path, text_position* out, std::string* error);
bool read_range(const json& v, const std::string& path, text_range* out, std::string* error);

// params.textDocument's uri and version, as didOpen and didChange carry them; the uri stays in
// its message.
json* read_versioned(json& params, const std::string** uri, std::int64_t* version,
                     std::string* error);
// params.textDocument.uri
const std::string* read_uri(const json& params, std::string* error);

// The code of a warning's diagnostic.
const char* code_of(warning::kind k);

// The diagnostics of a document's warnings.
json diagnostics(const document& doc, encoding enc, const std::string& uri,
                 const std::vector<warning>& warnings);

void write_position(json_writer& w, text_position p);
void write_range(json_writer& w, text_position start, text_position end);

// A document's edits, a JSON array of TextEdits, as a WorkspaceEdit in the form the client
// takes.
void write_workspace_edit(json_writer& w, const client_options& client, const std::string& uri,
                          std::int64_t version, std::string_view edits);

}  // namespace fnrenum::lsp

#endif
