// The language server: turns the protocol's requests and notifications into calls on open
// documents and the engine, and their results into protocol values.
#ifndef FNRENUM_LSP_SERVER_H
#define FNRENUM_LSP_SERVER_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "analysis.h"
#include "document.h"
#include "protocol.h"
#include "transport.h"

namespace fnrenum::lsp {

class server {
 public:
  // Log lines go to `log`.
  server(message_reader& in, message_writer& out, std::uint64_t seed, std::FILE* log = stderr);

  // Serves until `exit` or the end of the input; returns the exit status.
  int run();

 private:
  using json = nlohmann::json;
  using clock = std::chrono::steady_clock;

  struct open_document {
    explicit open_document(lsp::document d) : doc(std::move(d)) {}
    lsp::document doc;
    bool checked = false;  // `found` is that of the text as it stands
    findings found;
  };

  // The exit status once the server is to stop.
  std::optional<int> handle();
  void request(const json& id, const std::string& method, json& params);
  std::optional<int> notification(const std::string& method, json& params);

  json initialize(const json& params);
  // The requests' handlers give their result as JSON text.
  std::optional<std::string> formatting(const json& params, std::string* error);
  std::optional<std::string> code_action(const json& params, std::string* error);
  // hover, definition, references and completion: requests at a position.
  std::optional<std::string> at_position(const std::string& method, const json& params,
                                         std::string* error);
  std::optional<std::string> document_symbol(const json& params, std::string* error);
  void did_open(json& params, std::string* error);
  void did_change(json& params, std::string* error);
  void did_close(const json& params, std::string* error);

  open_document* find(const std::string& uri);
  // The open document that a request's params.textDocument.uri names, with that uri.
  open_document* requested(const json& params, const std::string** uri, std::string* error);
  const findings* check(const std::string& uri, open_document& d);
  // The offset of a position in doc, or false with *error set when it is inside a character.
  bool offset_at(const document& doc, text_position p, const char* path, std::uint64_t* out,
                 std::string* error);
  void publish(const std::string& uri);
  void publish_waiting();

  void reply(const json& id, json result);
  // A result already written as JSON text.
  void reply_text(const json& id, const std::string& result);
  void reply_error(const json& id, int code, const std::string& message);
  void notify(const char* method, json params);
  void send(const json& message);
  void log(const std::string& line);

  message_reader& in_;
  message_writer& out_;
  analyser analyser_;
  enum { uninitialized, running, shut_down } state_ = uninitialized;
  client_options client_;
  std::unordered_map<std::string, open_document> docs_;
  // Documents changed since their diagnostics were last published, and since when.
  std::unordered_set<std::string> waiting_;
  clock::time_point waiting_since_;
  int write_error_ = 0;
  std::FILE* log_;
};

}  // namespace fnrenum::lsp

#endif
