// The border where client messages come in: what the client takes, the protocol's names for the
// server's values, and readers that turn the fields of a message into those values.
#ifndef FNRENUM_LSP_FROM_PROTOCOL_H
#define FNRENUM_LSP_FROM_PROTOCOL_H

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "action.h"
#include "document.h"
#include "rpc.h"
#include "view.h"
#include "warnings.h"

namespace fnrenum::lsp {

using json = nlohmann::json;

// The protocol's uinteger and integer.
inline constexpr std::int64_t max_uinteger = 2147483647;
inline constexpr std::int64_t min_integer = -2147483648LL;

// What the client takes, as its initialize request says.
struct client_options {
  encoding enc = encoding::utf16;
  bool document_changes = false;  // versioned document changes in workspace edits
  bool hover_markdown = false;    // hover contents as markdown
  bool hierarchical_symbols = false;
  bool label_details = false;     // completion items' labelDetails
  bool show_document = false;     // window/showDocument
  bool resolve_edits = false;     // codeAction/resolve for an action's edit
  bool resolve_commands = false;  // and for its command
  bool disabled_actions = false;  // code actions shown disabled, with their reason
  // Whether a completion by a word may carry a textEdit over the word and a "]" after it: a
  // client that names itself, but for Eglot, which writes the choice first and then the edit at
  // a place that choosing has moved (eglot 1.9 names itself not at all).
  bool word_text_edits = false;
};

client_options read_client_options(const json& params);

// The command that an action which adds a note carries, for a client that can be asked to show
// a place: it shows the end of the new definition line.
inline constexpr const char* show_note_command = "fnrenum.showNote";

// The warning a diagnostic's code (warning_code) names.
std::optional<warning::kind> warning_of_code(const std::string& code);

// The CodeActionKind of each action kind, the quick fixes sharing theirs.
struct named_kind {
  action_kind kind;
  const char* name;
};
inline constexpr named_kind action_kind_names[] = {
    {action_kind::add_definition, "quickfix"},
    {action_kind::make_marker, "quickfix"},
    {action_kind::remove_unused, "quickfix"},
    {action_kind::remove_again, "quickfix"},
    {action_kind::definition_lines, "quickfix"},
    {action_kind::remove, "refactor.remove.fnrenum"},
    {action_kind::insert, "refactor.insert.fnrenum"},
    {action_kind::renumber, "source.fixAll.fnrenum"},
    {action_kind::sort, "source.sortFootnotes.fnrenum"},
};

// The CodeActionKind of an action, and the actions of a CodeActionKind.
const char* kind_name(action_kind k);
action_kinds kinds_named(const std::string& name);

// Each reader below returns the field, or an invalid-params error that names what is missing
// or mistyped at `path`. J is json or const json: the text of a document is moved out of its
// message, not copied.
template <typename J>
expected<J*> member(J& obj, const char* name, const std::string& path) {
  if (!obj.is_object()) return bad_params(path + " is not an object");
  auto it = obj.find(name);
  if (it == obj.end()) return bad_params(path + "." + name + " is missing");
  return &*it;
}

template <typename J>
expected<J*> member_string(J& obj, const char* name, const std::string& path) {
  expected<J*> v = member(obj, name, path);
  if (v && !(*v)->is_string()) return bad_params(path + "." + name + " is not a string");
  return v;
}

// The value at a path of members below obj, or nullptr where obj is null, a step is no object
// or a member is missing: for the fields a client may leave out.
const json* optional_member(const json* obj, std::initializer_list<const char*> path);

// Whether a field a client may leave out is there and true.
bool is_true(const json* v);

expected<std::int64_t> read_integer(const json& v, const std::string& path, std::int64_t lo,
                                    std::int64_t hi);
expected<text_position> read_position(const json& v, const std::string& path);
expected<text_range> read_range(const json& v, const std::string& path);

// params.textDocument of didOpen and didChange: its uri, which stays in its message, and its
// version.
struct versioned_document {
  json* fields;
  const std::string* uri;
  std::int64_t version;
};
expected<versioned_document> read_versioned(json& params);

// params.textDocument.uri
expected<const std::string*> read_uri(const json& params);

// The data that an action offered without its edit carries, read back from the action sent to
// be resolved, with the kinds its kind names.
struct action_data {
  const std::string* uri;
  std::int64_t version;
  byte_span range;
  action_kinds kind;
  const std::string* title;
};
expected<action_data> read_action_data(const json& action);

// The arguments of the command that shows a new note: the document, the place, and the version
// the action's edit makes, when given.
struct show_note_arguments {
  std::string uri;
  text_position at;
  std::optional<std::int64_t> version;
};
expected<show_note_arguments> read_show_note(const json& params);

// params.position, and params.range with its ends in order, as byte offsets of the document
// whose positions the client gives in `enc`.
expected<std::uint64_t> read_offset(const json& params, const document& doc, encoding enc);
expected<byte_span> read_span(const json& params, const document& doc, encoding enc);

// One entry of a didChange's contentChanges, at `path`, its text moved out of it.
expected<text_change> read_change(json& entry, const std::string& path);

// The contentChanges of a message, read as each entry was parsed and its value let go, so that
// a change of many edits never holds the tree of them all; the first entry that could not be
// read gives the error.
struct captured_changes {
  bool captured = false;
  std::vector<text_change> changes;
  std::optional<rpc_error> error;
};

// The changes of a didChange, each read before any is applied, so that a bad one leaves the
// text as it was: as the message was parsed, or else from its value.
expected<std::vector<text_change>> read_changes(json& params, captured_changes& captured);

// Why a change could not be applied: which of `count` it was, and how its range is wrong.
std::string change_refusal(const std::string& uri, const change_result& r, std::size_t count,
                           std::int64_t version);

// What a codeAction request asks about the range: the kinds it wants, the diagnostics it
// carries, and, as the client takes them, whether edits are made now and disabled actions
// offered.
action_request read_action_request(const json& params, byte_span range, const client_options& c);

// The kinds of action that a codeAction request's context.only asks for: those kinds and the
// kinds below them. When it asks for none: all, but for a request the client makes by itself
// (triggerKind 2, as an editor does at each move of the cursor) only the warnings' fixes.
action_kinds read_wanted_kinds(const json* context);

// The diagnostics that a codeAction request's context carries, in their order.
std::vector<reported_diagnostic> read_reported(const json* context);

}  // namespace fnrenum::lsp

#endif
