#include "server.h"

#include <cstdio>
#include <exception>
#include <initializer_list>
#include <utility>

#include "message_json.h"
#include "scan.h"

#ifndef FNRENUM_VERSION
#define FNRENUM_VERSION "0"
#endif

namespace fnrenum::lsp {

namespace {

using json = nlohmann::json;

// JSON-RPC's and the protocol's error codes.
constexpr int parse_error = -32700;
constexpr int invalid_request = -32600;
constexpr int method_not_found = -32601;
constexpr int invalid_params = -32602;
constexpr int internal_error = -32603;
constexpr int server_not_initialized = -32002;

// The protocol's uinteger and integer.
constexpr std::int64_t max_uinteger = 2147483647;
constexpr std::int64_t min_integer = -2147483648LL;

constexpr int diagnostic_warning = 2;
constexpr const char* fix_all_kind = "source.fixAll.fnrenum";

// A burst of changes is analysed once it has all been read, or once it has gone on this long.
constexpr std::chrono::milliseconds longest_wait(50);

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

// The value at a path of members below obj, or nullptr where obj is null, a step is no object
// or a member is missing: for the fields a client may leave out.
const json* optional_member(const json* obj, std::initializer_list<const char*> path) {
  for (const char* name : path) {
    if (obj == nullptr || !obj->is_object()) return nullptr;
    auto it = obj->find(name);
    obj = it != obj->end() ? &*it : nullptr;
  }
  return obj;
}

bool read_integer(const json& v, const std::string& path, std::int64_t lo, std::int64_t hi,
                  std::int64_t* out, std::string* error) {
  bool ok = false;
  if (v.is_number_unsigned()) {
    std::uint64_t u = v.get<std::uint64_t>();
    ok = u <= static_cast<std::uint64_t>(hi);
    if (ok) *out = static_cast<std::int64_t>(u);
  } else if (v.is_number_integer()) {
    std::int64_t i = v.get<std::int64_t>();
    ok = i >= lo && i <= hi;
    if (ok) *out = i;
  }
  if (!ok)
    *error =
        path + " is not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
  return ok;
}

bool read_member_integer(const json& obj, const char* name, const std::string& path,
                         std::int64_t lo, std::int64_t hi, std::int64_t* out, std::string* error) {
  const json* v = member(obj, name, path, error);
  return v != nullptr && read_integer(*v, path + "." + name, lo, hi, out, error);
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

bool read_position(const json& v, const std::string& path, text_position* out, std::string* error) {
  std::int64_t line, character;
  if (!read_member_integer(v, "line", path, 0, max_uinteger, &line, error) ||
      !read_member_integer(v, "character", path, 0, max_uinteger, &character, error)) {
    return false;
  }
  *out = {static_cast<std::uint64_t>(line), static_cast<std::uint64_t>(character)};
  return true;
}

bool read_range(const json& v, const std::string& path, text_range* out, std::string* error) {
  const json* start = member(v, "start", path, error);
  if (start == nullptr || !read_position(*start, path + ".start", &out->start, error)) {
    return false;
  }
  const json* end = member(v, "end", path, error);
  return end != nullptr && read_position(*end, path + ".end", &out->end, error);
}

// params.textDocument's uri and version, as didOpen and didChange carry them; the uri stays in
// its message.
json* read_versioned(json& params, const std::string** uri, std::int64_t* version,
                     std::string* error) {
  json* doc = member(params, "textDocument", "params", error);
  if (doc == nullptr) return nullptr;
  const std::string path = "params.textDocument";
  const json* u = member_string(std::as_const(*doc), "uri", path, error);
  if (u == nullptr ||
      !read_member_integer(*doc, "version", path, min_integer, max_uinteger, version, error)) {
    return nullptr;
  }
  *uri = &u->get_ref<const std::string&>();
  return doc;
}

// params.textDocument.uri
const std::string* read_uri(const json& params, std::string* error) {
  const json* doc = member(params, "textDocument", "params", error);
  if (doc == nullptr) return nullptr;
  const json* uri = member_string(*doc, "uri", "params.textDocument", error);
  return uri != nullptr ? &uri->get_ref<const std::string&>() : nullptr;
}

json to_json(text_position p) {
  return {{"line", p.line}, {"character", p.character}};
}

json to_json(text_position start, text_position end) {
  return {{"start", to_json(start)}, {"end", to_json(end)}};
}

const char* code_of(warning::kind k) {
  switch (k) {
    case warning::defined_again:
      return "defined-again";
    case warning::never_referenced:
      return "never-referenced";
    case warning::names_no_footnote:
      return "names-no-footnote";
    case warning::marker_lookalike:
      return "marker-lookalike";
    case warning::no_definition_line:
      return "no-definition-line";
  }
  return "";
}

// The byte column just past the reference whose opening bracket is at byte `column` of the line
// that starts at `start`. Its digits end the line's search for it, so the line's end is not
// needed.
std::uint64_t reference_end(const document& doc, std::uint64_t start, std::uint64_t column) {
  const std::string& text = doc.text();
  const char* open = text.data() + start + column;
  const char* end = text.data() + text.size();
  if (open >= end || *open != '[') return column + 1;
  digit_run run;
  reference_read r = read_reference(open, end, run);
  if (r.what != reference_read::reference) return column + 1;
  return column + static_cast<std::uint64_t>(r.next - open);
}

// Turns the warnings of a document into diagnostics.
json diagnostics(const document& doc, encoding enc, const std::string& uri,
                 const std::vector<warning>& warnings) {
  json list = json::array();
  position_cursor at(doc, enc), first(doc, enc);
  for (const warning& w : warnings) {
    std::uint64_t line = w.line - 1;
    std::uint64_t start = at.line_start(line);
    text_position from, to;
    switch (w.what) {
      case warning::names_no_footnote:
      case warning::defined_again:
      case warning::never_referenced:
        from = at.at(line, w.column - 1);
        to = at.at(line, reference_end(doc, start, w.column - 1));
        break;
      case warning::marker_lookalike:
      case warning::no_definition_line:
        from = at.at(line, 0);
        to = at.at(line, doc.line_end(start) - start);
        break;
    }
    json d = {{"range", to_json(from, to)},
              {"severity", diagnostic_warning},
              {"code", code_of(w.what)},
              {"source", "fnrenum"},
              {"message", message(w)}};
    if (w.what == warning::defined_again) {
      std::uint64_t first_line = w.detail - 1;
      std::uint64_t first_start = first.line_start(first_line);
      json range = to_json(first.at(first_line, 0),
                           first.at(first_line, reference_end(doc, first_start, 0)));
      std::string number = std::to_string(w.number);
      d["relatedInformation"] =
          json::array({{{"location", {{"uri", uri}, {"range", std::move(range)}}},
                        {"message", "first definition of footnote [" + number + "]"}}});
    }
    list.push_back(std::move(d));
  }
  return list;
}

}  // namespace

server::server(message_reader& in, message_writer& out, std::uint64_t seed, std::FILE* log)
    : in_(in), out_(out), analyser_(seed), log_(log) {}

int server::run() {
  for (;;) {
    if (write_error_ != 0) {
      log(std::string("cannot write to standard output: ") + std::strerror(write_error_));
      return 1;
    }
    // Diagnostics wait until the input waiting has been read, so that a burst of changes is
    // analysed once, for its last version.
    if (!waiting_.empty() && (!in_.pending() || clock::now() - waiting_since_ > longest_wait)) {
      publish_waiting();
      continue;
    }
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

std::optional<int> server::handle() {
  json msg;
  bool parsed = parse_body(in_, &msg);
  read_result r = in_.end_body();
  if (r.what == read_result::broken) {
    log(r.error);
    return 1;
  }
  if (!parsed) {
    log("a message that is not JSON (or not UTF-8, or nested over 1,000 deep)");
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
  json params = found != msg.end() ? std::move(*found) : json(nullptr);
  try {
    if (!has_id) return notification(name, params);
    request(*id, name, params);
  } catch (const std::exception& e) {
    log(name + ": " + e.what());
    if (has_id) reply_error(*id, internal_error, e.what());
  }
  return std::nullopt;
}

void server::request(const json& id, const std::string& method, json& params) {
  if (state_ == uninitialized && method != "initialize") {
    return reply_error(id, server_not_initialized, "the server is not initialized");
  }
  if (state_ == shut_down) {
    return reply_error(id, invalid_request, "the server is shut down");
  }
  if (method == "initialize") {
    if (state_ != uninitialized) return reply_error(id, invalid_request, "already initialized");
    state_ = running;
    return reply(id, initialize(params));
  }
  if (method == "shutdown") {
    state_ = shut_down;
    return reply(id, nullptr);
  }
  std::optional<json> result;
  std::string error;
  if (method == "textDocument/formatting") {
    result = formatting(params, &error);
  } else if (method == "textDocument/codeAction") {
    result = code_action(params, &error);
  } else {
    return reply_error(id, method_not_found, "no method " + method);
  }
  if (!result) return reply_error(id, invalid_params, error);
  reply(id, std::move(*result));
}

std::optional<int> server::notification(const std::string& method, json& params) {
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
  encoding_ = encoding::utf16;
  const json* caps = optional_member(&params, {"capabilities"});
  const json* encodings = optional_member(caps, {"general", "positionEncodings"});
  if (encodings != nullptr && encodings->is_array()) {
    for (const json& e : *encodings) {
      if (e.is_string() && e.get_ref<const std::string&>() == "utf-8") encoding_ = encoding::utf8;
    }
  }
  const json* changes = optional_member(caps, {"workspace", "workspaceEdit", "documentChanges"});
  document_changes_ = changes != nullptr && changes->is_boolean() && changes->get<bool>();
  json capabilities = {
      {"positionEncoding", encoding_ == encoding::utf8 ? "utf-8" : "utf-16"},
      {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
      {"documentFormattingProvider", true},
      {"codeActionProvider", {{"codeActionKinds", json::array({fix_all_kind})}}},
  };
  return {{"capabilities", std::move(capabilities)},
          {"serverInfo", {{"name", "fnrenum-lsp"}, {"version", FNRENUM_VERSION}}}};
}

server::open_document* server::find(const std::string& uri) {
  auto it = docs_.find(uri);
  return it != docs_.end() ? &it->second : nullptr;
}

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

server::json server::edits(open_document& d, const std::string& uri) {
  std::vector<reference_written> refs;
  outcome o = analyser_.changes(d.doc.text(), &refs);
  json list = json::array();
  if (o.what != outcome::ok) {
    log(uri + ": " + std::strerror(o.err));
    return list;
  }
  position_cursor at(d.doc, encoding_);
  for (const reference_written& r : refs) {
    // The digits between the brackets.
    std::uint64_t line = r.line - 1;
    text_position from = at.at(line, r.column);
    text_position to = at.at(line, r.column + r.length - 2);
    list.push_back({{"range", to_json(from, to)}, {"newText", std::to_string(r.written)}});
  }
  return list;
}

server::open_document* server::requested(const json& params, const std::string** uri,
                                         std::string* error) {
  *uri = read_uri(params, error);
  if (*uri == nullptr) return nullptr;
  open_document* d = find(**uri);
  if (d == nullptr) *error = **uri + " is not open";
  return d;
}

std::optional<server::json> server::formatting(const json& params, std::string* error) {
  const std::string* uri;
  open_document* d = requested(params, &uri, error);
  if (d == nullptr) return std::nullopt;
  return edits(*d, *uri);
}

std::optional<server::json> server::code_action(const json& params, std::string* error) {
  const std::string* uri;
  open_document* d = requested(params, &uri, error);
  if (d == nullptr) return std::nullopt;
  json actions = json::array();
  // Kinds the client asked for; the action is of one when its kind is that or below it.
  auto wanted = [&](const std::string& kind) {
    const json* only = optional_member(&params, {"context", "only"});
    if (only == nullptr || !only->is_array()) return true;
    for (const json& k : *only) {
      if (!k.is_string()) continue;
      const std::string& s = k.get_ref<const std::string&>();
      if (kind == s ||
          (kind.size() > s.size() && kind.compare(0, s.size(), s) == 0 && kind[s.size()] == '.')) {
        return true;
      }
    }
    return false;
  };
  const findings* f = check(*uri, *d);
  if (f != nullptr && f->renumbering_changes && wanted(fix_all_kind)) {
    json edit;
    if (document_changes_) {
      json doc = {{"uri", *uri}, {"version", d->doc.version()}};
      edit["documentChanges"] =
          json::array({{{"textDocument", std::move(doc)}, {"edits", edits(*d, *uri)}}});
    } else {
      edit["changes"] = {{*uri, edits(*d, *uri)}};
    }
    actions.push_back(
        {{"title", "Renumber footnotes"}, {"kind", fix_all_kind}, {"edit", std::move(edit)}});
  }
  return actions;
}

void server::did_open(json& params, std::string* error) {
  const std::string* uri;
  std::int64_t version;
  json* doc = read_versioned(params, &uri, &version, error);
  if (doc == nullptr) return;
  json* text = member_string(*doc, "text", "params.textDocument", error);
  if (text == nullptr) return;
  std::string key = *uri;
  open_document opened{lsp::document(std::move(text->get_ref<std::string&>()), version)};
  auto [it, added] = docs_.insert_or_assign(key, std::move(opened));
  if (!added) log(key + " was opened again; its text is replaced");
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
    text_change change{true, {}, {}};
    if (c.contains("range")) {
      change.whole = false;
      if (!read_range(c["range"], at + ".range", &change.range, error)) return;
    }
    change.text = std::move(text->get_ref<std::string&>());
    changes.push_back(std::move(change));
  }
  change_result r = d->doc.apply(changes, encoding_);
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
  waiting_.erase(key);
  notify("textDocument/publishDiagnostics", {{"uri", key}, {"diagnostics", json::array()}});
}

void server::publish(const std::string& uri) {
  open_document* d = find(uri);
  if (d == nullptr) return;
  const findings* f = check(uri, *d);
  if (f == nullptr) return;
  notify("textDocument/publishDiagnostics",
         {{"uri", uri},
          {"version", d->doc.version()},
          {"diagnostics", diagnostics(d->doc, encoding_, uri, f->warnings)}});
}

void server::publish_waiting() {
  std::unordered_set<std::string> uris = std::move(waiting_);
  waiting_.clear();
  for (const std::string& uri : uris) publish(uri);
}

void server::reply(const json& id, json result) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void server::reply_error(const json& id, int code, const std::string& message) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void server::notify(const char* method, json params) {
  send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

void server::send(const json& message) {
  if (write_error_ != 0) return;
  write_error_ = out_.write(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

void server::log(const std::string& line) {
  std::fprintf(log_, "fnrenum-lsp: %s\n", line.c_str());
}

}  // namespace fnrenum::lsp
