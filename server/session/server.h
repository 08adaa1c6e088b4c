// The language server: one table binds each of the protocol's methods to a handler, which turns
// it into calls on an open document and the footnote features, and their values into the
// protocol's.
#ifndef FNRENUM_LSP_SERVER_H
#define FNRENUM_LSP_SERVER_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis.h"
#include "document.h"
#include "from_protocol.h"
#include "rpc.h"
#include "to_protocol.h"
#include "transport.h"
#include "view.h"

namespace fnrenum::lsp {

struct server_settings {
  // A burst of changes is analysed once it has all been read, or once it has gone on this long.
  std::chrono::milliseconds longest_wait{50};
  // Positions in this encoding whatever the client says, for clients that send byte columns
  // without saying so.
  std::optional<encoding> position_encoding;
};

class server {
 public:
  // Log lines go to `log`.
  server(message_reader& in, message_writer& out, std::uint64_t seed, std::FILE* log = stderr,
         server_settings s = server_settings());

  // Serves until `exit` or the end of the input; returns the exit status.
  int run();
  // Serves what the input holds now and publishes what that changed, without waiting for
  // more; the exit status once the server is to stop.
  std::optional<int> serve_ready();

 private:
  using json = nlohmann::json;
  using clock = std::chrono::steady_clock;

  // Whether the server holds an open document as the editor does.
  enum class standing {
    in_step,
    too_large,    // memory ran out for it: it is not held, and not checked
    out_of_step,  // a change to it could not be applied: its text is not the editor's
  };

  struct open_document {
    explicit open_document(lsp::document d) : doc(std::move(d)) {}
    lsp::document doc;
    bool checked = false;  // `found` is that of the text as it stands
    findings found;
    standing state = standing::in_step;
    bool told_encoding = false;  // whether the writer heard that it holds U+FFFD
    bool may_hold_fffd = true;   // whether it may since it was last looked at: a change put one in
    bool markdown = false;       // its language is Markdown: read so while it has no marker line
  };

  // What a handler is given: the params, and for a method on a document, its uri, the open
  // document, what the engine found in it where the method reads its footnotes, and what its
  // row says it reads, in the document's bytes.
  struct call {
    call(std::string_view name, json& p) : method(name), params(p) {}
    std::string_view method;
    json& params;
    const std::string* uri = nullptr;
    open_document* open = nullptr;
    const findings* found = nullptr;
    std::uint64_t at = 0;                          // params.position
    byte_span range{};                             // params.range, its ends in order
    std::vector<text_change> changes;              // params.contentChanges
    std::optional<rpc_error> unread;               // why they could not be read
    std::optional<action_data> resolving;          // an action's data, to resolve it
    std::optional<show_note_arguments> show_note;  // a command's arguments

    document_view view() const { return {open->doc, found->notes, found->warnings}; }
  };

  // What a method needs before its handler runs.
  enum class needs { nothing, document, analysis };
  // What it reads from its params, besides its document.
  enum class reads { nothing, position, range, changes, action_data, command };
  // In which states of the session it is served: `running` only, before initialize too
  // (initialize), or even after shutdown (exit).
  enum class served { running, from_start, to_the_end };

  // A request's handler gives its result as JSON text; a notification's gives nothing, and its
  // error is logged.
  using request_handler = expected<std::string> (server::*)(call&);
  using notification_handler = expected<nothing> (server::*)(call&);

  // A method: a request when it has `answer`, a notification when it has `take`.
  struct method {
    std::string_view name;
    needs need;
    reads what;
    request_handler answer;
    notification_handler take;
    served when = served::running;
  };
  static const method methods[];
  static const method* find_method(std::string_view name);

  // One message or one publish; the exit status once the server is to stop.
  std::optional<int> step();
  std::optional<int> handle();
  // Sends a parsed message to its method, or answers why it cannot go to one.
  void route(json& msg);
  // Answers a message that memory ran out for while it was read: its request with an error,
  // its document marked.
  void short_of_memory(const json& msg);
  void request(const json& id, std::string_view name, json& params);
  void notification(std::string_view name, json& params);
  // Runs a method's handler with what it needs; an exception becomes an internal error.
  expected<std::string> dispatch(const method& m, json& params);
  expected<std::string> prepared(const method& m, call& c);
  // Reads what the method's row says it reads into the call, with one bad-params error.
  expected<nothing> read_what(const method& m, call& c);
  // The document of a call and the client its values are written for.
  border border_of(const call& c) const;

  expected<std::string> initialize(call& c);
  expected<std::string> shutdown(call& c);
  expected<nothing> exit(call& c);
  expected<std::string> formatting(call& c);
  expected<std::string> code_action(call& c);
  expected<std::string> resolve_code_action(call& c);
  // Tells the writer of the references that renumbering makes name a note.
  void tell_claims(const document_view& d);
  expected<std::string> hover(call& c);
  expected<std::string> definition(call& c);
  expected<std::string> references(call& c);
  expected<std::string> completion(call& c);
  expected<std::string> document_symbol(call& c);
  expected<std::string> execute_command(call& c);
  expected<nothing> did_open(call& c);
  expected<nothing> did_change(call& c);
  expected<nothing> did_close(call& c);
  // Applies a didChange to its open document.
  expected<nothing> apply_change(call& c);

  // What the engine finds in an open document, analysed once for each text.
  const findings* check(const std::string& uri, open_document& d);
  void changed(const std::string& uri);
  // Stops checking a document, drops its text and diagnostics, and tells the writer once.
  void too_large(const std::string& uri);
  void out_of_step(open_document& d, const std::string& uri, const std::string& why);
  void let_go(open_document& d, const std::string& uri, standing state, const std::string& said);
  // The error of a request on a document the server no longer holds as the editor does.
  static rpc_error not_held(const open_document& d, const std::string& uri);
  void publish(const std::string& uri);
  // Tells the writer once that the document was likely read in the wrong encoding.
  void tell_encoding(const std::string& uri, open_document& d);
  void publish_waiting();

  void send(const std::string& body);
  void log(std::string_view line);

  message_reader& in_;
  message_writer& out_;
  server_settings settings_;
  analyser analyser_;
  enum { uninitialized, running, shut_down } state_ = uninitialized;
  std::optional<int> exit_status_;
  client_options client_;
  // The contentChanges of the message being handled, read as it was parsed.
  captured_changes changes_;
  std::unordered_map<std::string, open_document> docs_;
  // Documents changed since their diagnostics were last published, and since when.
  std::unordered_set<std::string> waiting_;
  clock::time_point waiting_since_;
  int write_error_ = 0;
  std::int64_t requests_sent_ = 0;  // the id of the server's last request to the client
  // Memory was freed that the allocator may keep: it is given back once the input is read.
  bool trim_due_ = false;
  std::FILE* log_;
};

}  // namespace fnrenum::lsp

#endif
