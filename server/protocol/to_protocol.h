// The border where answers go out: the features' spans, texts and edits written as LSP values
// for one client, with positions in its encoding, and the messages that carry them.
#ifndef FNRENUM_LSP_TO_PROTOCOL_H
#define FNRENUM_LSP_TO_PROTOCOL_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "action.h"
#include "diagnostics.h"
#include "from_protocol.h"
#include "json_writer.h"
#include "navigation.h"
#include "view.h"
#include "warnings.h"

namespace fnrenum::lsp {

// A document and the client its values are written for.
struct border {
  const document& doc;
  const client_options& client;
  const std::string& uri;
};

// Writes positions and the values built of them, each position counted on from the last one
// written.
class position_writer {
 public:
  position_writer(json_writer& w, const border& b) : w_(w), b_(b), at_(b.doc, b.client.enc) {}

  void range(byte_span s);
  void location(byte_span s);
  void text_edit(const byte_edit& e);
  // Edits in document order, in few edits where they are many.
  void text_edits(const std::vector<byte_edit>& edits);
  // The edits as a WorkspaceEdit: versioned documentChanges where the client takes them, else
  // changes.
  void workspace_edit(const std::vector<byte_edit>& edits);

 private:
  void write_edits(const std::vector<byte_edit>& edits);

  json_writer& w_;
  const border& b_;
  position_cursor at_;
};

// Results, as JSON text.
std::string hover_result(const border& b, const std::optional<hover_text>& h);
std::string location_result(const border& b, const std::optional<byte_span>& s);
std::string locations_result(const border& b, const std::optional<std::vector<byte_span>>& l);
std::string symbols_result(const border& b, const std::vector<outline_entry>& entries);
std::string completion_result(const border& b, const std::optional<completion_list>& list);
std::string text_edits_result(const border& b, const std::vector<byte_edit>& edits);
// `reported` is the request's context.diagnostics, which the actions' fixes index. For a client
// that resolves actions, each carries in place of its edit the data that finds it again: the
// document's version and the request's range, in bytes.
std::string code_actions_result(const border& b, const std::vector<code_action>& actions,
                                const nlohmann::json* reported, byte_span range);
// An action the client sent back to be resolved, with its edit, and with its command where the
// client resolves commands too.
std::string resolved_action_result(const border& b, nlohmann::json action, const code_action& a);

std::string initialize_result(const client_options& c, const char* version);

// The params of a publishDiagnostics for the document's diagnostics.
std::string diagnostics_params(const border& b, const std::vector<diagnostic>& found);
// Those of one that clears a document's diagnostics.
std::string cleared_diagnostics_params(const std::string& uri);

// The params of a window/showMessage.
inline constexpr int message_error = 1;
inline constexpr int message_warning = 2;
std::string show_message_params(int type, const std::string& text);

// The params of a window/showDocument that shows `position` of a document.
std::string show_document_params(const std::string& uri, const text_position& position);

// Messages: a request of the server's, a response with its result, an error response (to a null id
// when there is none), and a notification with its params.
std::string result_message(const nlohmann::json& id, std::string_view result);
// A response's text before its result, which "}" closes: a large result is sent as it is.
std::string result_head(const nlohmann::json& id);
std::string error_message(const nlohmann::json* id, const rpc_error& e);
std::string notification_message(const char* method, std::string_view params);
std::string request_message(std::int64_t id, const char* method, std::string_view params);

// Writes a value the client sent, as it was.
void write_value(json_writer& w, const nlohmann::json& v);

}  // namespace fnrenum::lsp

#endif
