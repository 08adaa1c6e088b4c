/*
 * Runs the language server as one loop that answers each request before it reads the next message.
 * run() reads a header, then handle() parses the body, ends it and passes the message to request()
 * or notification(), where state_ decides what is allowed between initialize and exit. Document
 * notifications update docs_ and note the uri in waiting_, whose diagnostics go out later. check()
 * analyses a text when its findings are first needed and keeps them for requests and diagnostics
 * alike. A failed write stays in write_error_, which stops further writes and ends the loop.
 */
#include "server.h"

#include <cstdio>
#include <exception>
#include <initializer_list>
#include <utility>

#include "actions.h"
#include "message_json.h"
#include "navigation.h"
#include "protocol.h"
#include "scan.h"

#ifndef FNRENUM_VERSION
// Stands in when the build defines no version. It has to be a string literal, since initialize()
// puts it into the serverInfo as text.
#define FNRENUM_VERSION "0"
#endif

namespace fnrenum::lsp {

namespace {

using json = nlohmann::json;

// A burst of changes is analysed once it has all been read, or once it has gone on this long.
constexpr std::chrono::milliseconds longest_wait(50);

}  // namespace

server::server(message_reader& in, message_writer& out, std::uint64_t seed, std::FILE* log)
    : in_(in), out_(out), analyser_(seed), log_(log) {}

int server::run() {
  for (;;) {
    // reply_text() and send() only record a failed write, so this is where it ends the server,
    // before any more input is read.
    if (write_error_ != 0) {
      log(std::string("cannot write to standard output: ") + std::strerror(write_error_));
      return 1;
    }
    // Diagnostics wait until the input waiting has been read, so that a burst of changes is
    // analysed once, for its last version.
    if (!waiting_.empty() && (!in_.pending() || clock::now() - waiting_since_ > longest_wait)) {
      publish_waiting();
      // Back to the top rather than on to next(), so that a write that failed while publishing is
      // noticed before a read that may block.
      continue;
    }
    // Reads as far as the header; the body is left for handle(), which has to consume it before
    // next() is called again.
    read_result r = in_.next();
    if (r.what == read_result::end) {
      log("standard input ended without an exit notification");
      return 1;
    }
    if (r.what == read_result::broken) {
      log(r.error);
      return 1;
    }
    if (std::optional<int> status = handle()) return *status;
  }
}

// Returns the exit status when the server has to stop, or nullopt to go on. Only a broken input or
// the exit notification stops it; a bad message is logged, answered where it can be, and left
// behind.
std::optional<int> server::handle() {
  json msg;
  bool parsed = parse_body(in_, &msg);
  // The body is ended before `parsed` is looked at, because a parse that fails may leave part of
  // it unread, and the next header comes after the whole body. A broken input outranks a parse
  // error, since nothing can be read after it.
  read_result r = in_.end_body();
  if (r.what == read_result::broken) {
    log(r.error);
    return 1;
  }
  if (!parsed) {
    log("a message that is not JSON (or not UTF-8, or nested over 1,000 deep)");
    // The id could not be read, so the error carries a null id, as JSON-RPC asks.
    reply_error(nullptr, parse_error, "the message is not JSON, or nested over 1,000 deep");
    return std::nullopt;
  }
  if (!msg.is_object()) {
    log("a message that is not a JSON object");
    reply_error(nullptr, invalid_request, "the message is not a JSON object");
    return std::nullopt;
  }
  auto id = msg.find("id");
  auto method = msg.find("method");
  bool has_id = id != msg.end();
  // is_number_integer() covers signed and unsigned numbers alike. An id of 1.5 or null is refused
  // here, while a message with no id at all goes on as a notification.
  if (has_id && !id->is_number_integer() && !id->is_string()) {
    log("a message whose id is neither a number nor a string");
    reply_error(nullptr, invalid_request, "the id is neither a number nor a string");
    return std::nullopt;
  }
  if (method == msg.end() || !method->is_string()) {
    // A response to a request of ours; the server sends none, so it is dropped.
    if (has_id && (msg.contains("result") || msg.contains("error"))) return std::nullopt;
    log("a message without a method");
    if (has_id) reply_error(*id, invalid_request, "the message has no method");
    return std::nullopt;
  }
  const std::string& name = method->get_ref<const std::string&>();
  auto found = msg.find("params");
  // Moved out, not copied, since params may hold a whole document's text. `name` and `id` refer to
  // other members of msg and stay valid.
  json params = found != msg.end() ? std::move(*found) : json(nullptr);
  // An exception costs one message, not the server: a request gets an internal error in reply, a
  // notification only a log line.
  try {
    if (!has_id) return notification(name, params);
    request(*id, name, params);
  } catch (const std::exception& e) {
    log(name + ": " + e.what());
    if (has_id) reply_error(*id, internal_error, e.what());
  }
  return std::nullopt;
}

// The checks on state_ come before the method is looked at further, so after shutdown even an
// unknown method or a second initialize is told that the server is shut down.
void server::request(const json& id, const std::string& method, json& params) {
  if (state_ == uninitialized && method != "initialize") {
    return reply_error(id, server_not_initialized, "the server is not initialized");
  }
  if (state_ == shut_down) {
    return reply_error(id, invalid_request, "the server is shut down");
  }
  if (method == "initialize") {
    if (state_ != uninitialized) return reply_error(id, invalid_request, "already initialized");
    // Set before the reply, and never set back, so a second initialize is refused.
    state_ = running;
    return reply(id, initialize(params));
  }
  if (method == "shutdown") {
    state_ = shut_down;
    return reply(id, nullptr);
  }
  // No value means that the params were wrong and `error` says how. A request that finds nothing
  // still has a value, the text "null" or "[]", and so is answered as a success.
  std::optional<std::string> result;
  std::string error;
  if (method == "textDocument/formatting") {
    result = formatting(params, &error);
  } else if (method == "textDocument/codeAction") {
    result = code_action(params, &error);
  } else if (method == "textDocument/hover" || method == "textDocument/definition" ||
             method == "textDocument/references" || method == "textDocument/completion") {
    result = at_position(method, params, &error);
  } else if (method == "textDocument/documentSymbol") {
    result = document_symbol(params, &error);
  } else {
    return reply_error(id, method_not_found, "no method " + method);
  }
  if (!result) return reply_error(id, invalid_params, error);
  reply_text(id, *result);
}

std::optional<int> server::notification(const std::string& method, json& params) {
  // Checked before the state, so that exit works at any time; the status is 0 only when a shutdown
  // request came first.
  if (method == "exit") return state_ == shut_down ? 0 : 1;
  // Before initialize, notifications are dropped; after shutdown, only exit counts.
  if (state_ != running) return std::nullopt;
  std::string error;
  if (method == "textDocument/didOpen") {
    did_open(params, &error);
  } else if (method == "textDocument/didChange") {
    did_change(params, &error);
  } else if (method == "textDocument/didClose") {
    did_close(params, &error);
  }
  // initialized, $/cancelRequest, $/setTrace and any other notification need nothing: every
  // request is answered before the next message is read.
  if (!error.empty()) log(method + ": " + error);
  return std::nullopt;
}

server::json server::initialize(const json& params) {
  // Read first, because the encoding announced below is the one chosen here, and every later
  // position is read and written in it.
  client_ = read_client_options(params);
  json capabilities = {
      {"positionEncoding", client_.enc == encoding::utf8 ? "utf-8" : "utf-16"},
      {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
      {"documentFormattingProvider", true},
      {"codeActionProvider",
       {{"codeActionKinds", json::array({quickfix_kind, insert_kind, fix_all_kind})}}},
      {"hoverProvider", true},
      {"definitionProvider", true},
      {"referencesProvider", true},
      {"documentSymbolProvider", true},
      {"completionProvider", {{"triggerCharacters", json::array({"["})}}},
  };
  return {{"capabilities", std::move(capabilities)},
          {"serverInfo", {{"name", "fnrenum-lsp"}, {"version", FNRENUM_VERSION}}}};
}

// The pointer leads into docs_, so it must not be used once that document is closed.
server::open_document* server::find(const std::string& uri) {
  auto it = docs_.find(uri);
  return it != docs_.end() ? &it->second : nullptr;
}

// Findings are kept until did_change() clears `checked`, so a hover after a publish costs no
// second analysis, and a request that comes before the publish does the work for it. When the
// analysis fails, `checked` stays false and the next caller tries again.
const findings* server::check(const std::string& uri, open_document& d) {
  if (!d.checked) {
    outcome o = analyser_.check(d.doc.text(), &d.found);
    if (o.what != outcome::ok) {
      log(uri + ": " + std::strerror(o.err));
      return nullptr;
    }
    d.checked = true;
  }
  return &d.found;
}

// The shared start of the requests on a document. nullptr means that *error is set, either for a
// missing uri or for a document that is not open. *uri points into params.
server::open_document* server::requested(const json& params, const std::string** uri,
                                         std::string* error) {
  *uri = read_uri(params, error);
  if (*uri == nullptr) return nullptr;
  open_document* d = find(**uri);
  if (d == nullptr) *error = **uri + " is not open";
  return d;
}

std::optional<std::string> server::formatting(const json& params, std::string* error) {
  const std::string* uri;
  open_document* d = requested(params, &uri, error);
  if (d == nullptr) return std::nullopt;
  const findings* f = check(*uri, *d);
  // A text that could not be analysed or has no index gives an empty list of edits, not an error:
  // the request itself was sound.
  if (f == nullptr || !f->indexed) return "[]";
  return renumber_edits({d->doc, f->notes, *uri}, client_);
}

std::optional<std::string> server::code_action(const json& params, std::string* error) {
  const std::string* uri;
  open_document* d = requested(params, &uri, error);
  if (d == nullptr) return std::nullopt;
  const json* range = member(params, "range", "params", error);
  text_range r;
  if (range == nullptr || !read_range(*range, "params.range", &r, error)) return std::nullopt;
  // The positions are turned into offsets before the analysis, so a bad range is refused without
  // paying for one.
  std::uint64_t from, to;
  if (!offset_at(d->doc, r.start, "params.range.start", &from, error) ||
      !offset_at(d->doc, r.end, "params.range.end", &to, error)) {
    return std::nullopt;
  }
  const findings* f = check(*uri, *d);
  if (f == nullptr || !f->indexed) return "[]";
  document_view view{d->doc, f->notes, *uri};
  // The ends are put in order, so a range sent backwards, say from offset 9 to 4, is taken as 4 to
  // 9.
  action_request req{std::min(from, to), std::max(from, to), optional_member(&params, {"context"})};
  return code_actions(view, client_, analyser_, f->renumbering_changes, req);
}

// Serves the four requests that name one position; they differ only in the last step. request()
// lets no other method through, so what is left at the end is references.
std::optional<std::string> server::at_position(const std::string& method, const json& params,
                                               std::string* error) {
  const std::string* uri;
  open_document* d = requested(params, &uri, error);
  if (d == nullptr) return std::nullopt;
  const json* position = member(params, "position", "params", error);
  text_position p;
  std::uint64_t offset;
  if (position == nullptr || !read_position(*position, "params.position", &p, error) ||
      !offset_at(d->doc, p, "params.position", &offset, error)) {
    return std::nullopt;
  }
  const findings* f = check(*uri, *d);
  if (f == nullptr || !f->indexed) return "null";
  document_view view{d->doc, f->notes, *uri};
  if (method == "textDocument/hover") return hover(view, client_, offset);
  if (method == "textDocument/definition") return definition(view, client_, offset);
  if (method == "textDocument/completion") return completion(view, client_, offset);
  // A client that leaves includeDeclaration out gets the references without the definition lines.
  return references(view, client_, offset,
                    is_true(optional_member(&params, {"context", "includeDeclaration"})));
}

std::optional<std::string> server::document_symbol(const json& params, std::string* error) {
  const std::string* uri;
  open_document* d = requested(params, &uri, error);
  if (d == nullptr) return std::nullopt;
  const findings* f = check(*uri, *d);
  if (f == nullptr || !f->indexed) return "[]";
  return document_symbols({d->doc, f->notes, *uri}, client_);
}

// Reads the position in the encoding agreed at initialize. *out is written only on success, and
// `path` names the field in the error.
bool server::offset_at(const document& doc, text_position p, const char* path, std::uint64_t* out,
                       std::string* error) {
  offset_result r = doc.offset_of(p, client_.enc);
  if (r.error != position_error::none) {
    *error = std::string(path) + " is inside a character";
    return false;
  }
  *out = r.offset;
  return true;
}

void server::did_open(json& params, std::string* error) {
  const std::string* uri;
  std::int64_t version;
  json* doc = read_versioned(params, &uri, &version, error);
  if (doc == nullptr) return;
  json* text = member_string(*doc, "text", "params.textDocument", error);
  if (text == nullptr) return;
  std::string key = *uri;
  // The text is moved from the message into the document, so that a large one is not held twice.
  open_document opened{lsp::document(std::move(text->get_ref<std::string&>()), version)};
  // Assigning over an entry that is already there replaces its findings together with its text, so
  // none from the old text are left.
  auto [it, added] = docs_.insert_or_assign(key, std::move(opened));
  if (!added) log(key + " was opened again; its text is replaced");
  // The time is taken only when nothing was waiting yet, and so before the insert. It marks the
  // start of the burst: with changes at 0, 30 and 60 ms, the wait is over its 50 ms at the third,
  // however recent that one is.
  if (waiting_.empty()) waiting_since_ = clock::now();
  waiting_.insert(key);
}

void server::did_change(json& params, std::string* error) {
  const std::string* uri;
  std::int64_t version;
  if (read_versioned(params, &uri, &version, error) == nullptr) return;
  const std::string& key = *uri;
  open_document* d = find(key);
  if (d == nullptr) {
    *error = key + " is not open";
    return;
  }
  json* list = member(params, "contentChanges", "params", error);
  if (list == nullptr) return;
  if (!list->is_array()) {
    *error = "params.contentChanges is not an array";
    return;
  }
  // Every change is read before any is applied, so that a bad one leaves the text as it was.
  std::vector<text_change> changes;
  changes.reserve(list->size());
  for (std::size_t i = 0; i < list->size(); ++i) {
    std::string at = "params.contentChanges[" + std::to_string(i) + "]";
    json& c = (*list)[i];
    json* text = member_string(c, "text", at, error);
    if (text == nullptr) return;
    // A change replaces the whole text unless it carries a range, which is how the protocol tells
    // the two apart.
    text_change change{true, {}, {}};
    // member_string() has already made sure that c is an object, which c["range"] below needs.
    if (c.contains("range")) {
      change.whole = false;
      if (!read_range(c["range"], at + ".range", &change.range, error)) return;
    }
    change.text = std::move(text->get_ref<std::string&>());
    changes.push_back(std::move(change));
  }
  // One call takes the whole list, so the document can answer for it as a unit. On a refusal the
  // return below leaves the version, the findings and waiting_ untouched. r.failed counts from 0
  // and the message from 1.
  change_result r = d->doc.apply(changes, client_.enc);
  if (r.error != position_error::none) {
    *error = key + ": change " + std::to_string(r.failed + 1) + " of " +
             std::to_string(changes.size()) + " is refused: " +
             (r.error == position_error::reversed ? "its range ends before it starts"
                                                  : "its range has an end inside a character") +
             "; the document stays at version " + std::to_string(d->doc.version());
    return;
  }
  if (r.clamped) {
    log("textDocument/didChange: " + key + ": a position past the end of its line or of the " +
        "document was taken as that end");
  }
  // The version moves only once the changes are in, so it names the text that later edits and
  // diagnostics are made for. Clearing `checked` has to go with it, or check() would hand out
  // findings whose offsets belong to the old text.
  d->doc.set_version(version);
  d->checked = false;
  if (waiting_.empty()) waiting_since_ = clock::now();
  waiting_.insert(key);
}

void server::did_close(const json& params, std::string* error) {
  const std::string* uri = read_uri(params, error);
  if (uri == nullptr) return;
  std::string key = *uri;
  if (docs_.erase(key) == 0) {
    *error = key + " is not open";
    return;
  }
  // Without this the uri would stay in waiting_ with no document behind it, and could hold up the
  // start time of the next burst.
  waiting_.erase(key);
  // An empty list takes the document's warnings off the client's display, which would otherwise
  // keep the last ones sent.
  notify("textDocument/publishDiagnostics", {{"uri", key}, {"diagnostics", json::array()}});
}

void server::publish(const std::string& uri) {
  open_document* d = find(uri);
  if (d == nullptr) return;
  const findings* f = check(uri, *d);
  // When the analysis fails nothing is sent, so the client keeps the diagnostics it had; check()
  // has logged the reason.
  if (f == nullptr) return;
  // Sent even with no warnings, since the empty list is what clears earlier ones. The version
  // tells the client which text the positions belong to.
  notify("textDocument/publishDiagnostics",
         {{"uri", uri},
          {"version", d->doc.version()},
          {"diagnostics", diagnostics(d->doc, client_.enc, uri, f->warnings)}});
}

void server::publish_waiting() {
  std::unordered_set<std::string> uris = std::move(waiting_);
  // A moved-from set is valid but not sure to be empty, and run() and the start of the next burst
  // both go by whether it is.
  waiting_.clear();
  for (const std::string& uri : uris) publish(uri);
}

void server::reply(const json& id, json result) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

// Puts a result that is already JSON text into the reply without parsing it again: id 7 and the
// result null give {"jsonrpc":"2.0","id":7,"result":null}. The result must therefore be one
// complete JSON value.
void server::reply_text(const json& id, const std::string& result) {
  if (write_error_ != 0) return;
  std::string message = "{\"jsonrpc\":\"2.0\",\"id\":" + id.dump() + ",\"result\":";
  message += result;
  message += '}';
  write_error_ = out_.write(message);
}

void server::reply_error(const json& id, int code, const std::string& message) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void server::notify(const char* method, json params) {
  send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

void server::send(const json& message) {
  // The first failure is kept, because run() reports it, and nothing is written after it.
  if (write_error_ != 0) return;
  // The library's default is to throw on a string that is not UTF-8; with `replace`, bad bytes go
  // out as U+FFFD and the message is still sent. The indent of -1 keeps it on one line.
  write_error_ = out_.write(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Goes to the stream given to the constructor and not through out_, whose output the client reads
// as protocol messages.
void server::log(const std::string& line) {
  std::fprintf(log_, "fnrenum-lsp: %s\n", line.c_str());
}

}  // namespace fnrenum::lsp
