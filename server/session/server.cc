#include "server.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <utility>
#include <vector>

#include "actions.h"
#include "diagnostics.h"
#include "markdown_actions.h"
#include "markdown_notes.h"
#include "memory.h"
#include "message_json.h"
#include "navigation.h"
#include "to_protocol.h"

#ifndef FNRENUM_VERSION
#define FNRENUM_VERSION "0"
#endif

namespace fnrenum::lsp {

// The protocol as this server speaks it: every method it serves, and what each needs.
const server::method server::methods[] = {
    {"initialize", needs::nothing, reads::nothing, &server::initialize, nullptr,
     served::from_start},
    {"shutdown", needs::nothing, reads::nothing, &server::shutdown, nullptr},
    {"exit", needs::nothing, reads::nothing, nullptr, &server::exit, served::to_the_end},
    {"textDocument/didOpen", needs::nothing, reads::nothing, nullptr, &server::did_open},
    {"textDocument/didChange", needs::document, reads::changes, nullptr, &server::did_change},
    {"textDocument/didClose", needs::document, reads::nothing, nullptr, &server::did_close},
    {"textDocument/formatting", needs::analysis, reads::nothing, &server::formatting, nullptr},
    {"textDocument/codeAction", needs::analysis, reads::range, &server::code_action, nullptr},
    {"codeAction/resolve", needs::nothing, reads::action_data, &server::resolve_code_action,
     nullptr},
    {"textDocument/hover", needs::analysis, reads::position, &server::hover, nullptr},
    {"textDocument/definition", needs::analysis, reads::position, &server::definition, nullptr},
    {"textDocument/references", needs::analysis, reads::position, &server::references, nullptr},
    {"textDocument/completion", needs::analysis, reads::position, &server::completion, nullptr},
    {"textDocument/documentSymbol", needs::analysis, reads::nothing, &server::document_symbol,
     nullptr},
    {"workspace/executeCommand", needs::nothing, reads::command, &server::execute_command, nullptr},
};
// initialized, $/cancelRequest, $/setTrace and any other notification need nothing: every
// request is answered before the next message is read.

const server::method* server::find_method(std::string_view name) {
  for (const method& m : methods) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

server::server(message_reader& in, message_writer& out, std::uint64_t seed, std::FILE* log,
               server_settings s)
    : in_(in), out_(out), settings_(s), analyser_(seed), log_(log) {}

int server::run() {
  for (;;) {
    if (std::optional<int> status = step()) return *status;
  }
}

std::optional<int> server::serve_ready() {
  while (in_.pending() || !waiting_.empty()) {
    if (std::optional<int> status = step()) return status;
  }
  return std::nullopt;
}

std::optional<int> server::step() {
  if (write_error_ != 0) {
    log(std::string("cannot write to standard output: ") + std::strerror(write_error_));
    return 1;
  }
  // Diagnostics wait until the input waiting has been read, so that a burst of changes is
  // analysed once, for its last version.
  if (!waiting_.empty() &&
      (!in_.pending() || clock::now() - waiting_since_ > settings_.longest_wait)) {
    publish_waiting();
    return std::nullopt;
  }
  if (trim_due_ && !in_.pending()) {
    give_back_memory();
    trim_due_ = false;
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
  try {
    return handle();
  } catch (const std::bad_alloc&) {
    // Even the few bytes of an answer could not be had: the message goes unanswered.
    std::fputs("fnrenum-lsp: out of memory for a message\n", log_);
    return std::nullopt;
  }
}

std::optional<int> server::handle() {
  json msg;
  changes_ = captured_changes();
  body_read read = parse_body(in_, &msg, &changes_);
  read_result r = in_.end_body();
  if (r.what == read_result::broken) {
    log(r.error);
    return 1;
  }
  if (read == body_read::out_of_memory) {
    short_of_memory(msg);
    return std::nullopt;
  }
  if (read == body_read::not_json) {
    log("a message that is not JSON (or not UTF-8, or nested over 1,000 deep)");
    send(error_message(nullptr,
                       {parse_error, "the message is not JSON, or nested over 1,000 deep"}));
    return std::nullopt;
  }
  route(msg);
  return exit_status_;
}

void server::route(json& msg) {
  auto refuse = [this](const char* why, const rpc_error& e) {
    log(why);
    send(error_message(nullptr, e));
  };
  if (!msg.is_object()) {
    return refuse("a message that is not a JSON object",
                  {invalid_request, "the message is not a JSON object"});
  }
  auto id = msg.find("id");
  auto name_field = msg.find("method");
  bool has_id = id != msg.end();
  if (has_id && !id->is_number_integer() && !id->is_string()) {
    return refuse("a message whose id is neither a number nor a string",
                  {invalid_request, "the id is neither a number nor a string"});
  }
  if (name_field == msg.end() || !name_field->is_string()) {
    // A response to a request of the server's (window/showDocument): it needs no answer.
    if (has_id && (msg.contains("result") || msg.contains("error"))) return;
    log("a message without a method");
    if (has_id) send(error_message(&*id, {invalid_request, "the message has no method"}));
    return;
  }
  auto found = msg.find("params");
  json params = found != msg.end() ? std::move(*found) : json(nullptr);
  const std::string& name = name_field->get_ref<const std::string&>();
  if (has_id) {
    request(*id, name, params);
  } else {
    notification(name, params);
  }
}

void server::short_of_memory(const json& msg) {
  const json* named = optional_member(&msg, {"method"});
  std::string name = named != nullptr && named->is_string() ? named->get<std::string>() : "";
  const json* id = optional_member(&msg, {"id"});
  const json* uri = optional_member(&msg, {"params", "textDocument", "uri"});
  if (id != nullptr && (id->is_number_integer() || id->is_string())) {
    std::string what = name.empty() ? "the request" : name;
    log("out of memory reading a message of " + what);
    return send(error_message(id, {internal_error, "not enough memory for " + what}));
  }
  // A document's own message says what became of it, in one line.
  if (state_ == running && uri != nullptr && uri->is_string()) {
    const std::string& key = uri->get_ref<const std::string&>();
    if (name == "textDocument/didOpen") return too_large(key);
    auto it = docs_.find(key);
    if (name == "textDocument/didChange" && it != docs_.end()) {
      return out_of_step(it->second, key, "a change was too large for the memory left");
    }
  }
  log("out of memory reading a message" + (name.empty() ? "" : " of " + name));
}

void server::request(const json& id, std::string_view name, json& params) {
  const method* m = find_method(name);
  if (state_ == uninitialized && (m == nullptr || m->when != served::from_start)) {
    return send(error_message(&id, {server_not_initialized, "the server is not initialized"}));
  }
  if (state_ == shut_down) {
    return send(error_message(&id, {invalid_request, "the server is shut down"}));
  }
  if (m == nullptr || m->answer == nullptr) {
    return send(error_message(&id, {method_not_found, "no method " + std::string(name)}));
  }
  expected<std::string> result = dispatch(*m, params);
  if (result) {
    // The result is written as it is, after the response's head: never copied into it.
    if (write_error_ == 0) write_error_ = out_.write({result_head(id), *result, "}"});
    return;
  }
  send(error_message(&id, result.error()));
}

void server::notification(std::string_view name, json& params) {
  const method* m = find_method(name);
  if (m == nullptr || m->take == nullptr) return;
  // Before initialize, notifications are dropped; after shutdown, only exit counts.
  if (state_ != running && m->when != served::to_the_end) return;
  expected<std::string> done = dispatch(*m, params);
  if (!done) log(std::string(name) + ": " + done.error().message);
}

expected<std::string> server::dispatch(const method& m, json& params) {
  call c{m.name, params};
  try {
    return prepared(m, c);
  } catch (const std::bad_alloc&) {
    log(std::string(m.name) + ": out of memory");
    return rpc_error{internal_error, "not enough memory for " + std::string(m.name)};
  } catch (const std::exception& e) {
    log(std::string(m.name) + ": " + e.what());
    return rpc_error{internal_error, e.what()};
  }
}

// Finds, checks and views the document a method is on, reads what its row says it reads, in
// the document's bytes, then runs its handler.
expected<std::string> server::prepared(const method& m, call& c) {
  if (m.need != needs::nothing) {
    expected<const std::string*> uri = read_uri(c.params);
    if (!uri) return uri.error();
    c.uri = *uri;
    auto it = docs_.find(**uri);
    if (it == docs_.end()) return bad_params(**uri + " is not open");
    c.open = &it->second;
  }
  if (m.need == needs::analysis) {
    // Nothing is found in a document the server no longer holds as the editor does.
    c.found = check(*c.uri, *c.open);
    if (c.found == nullptr) return not_held(*c.open, *c.uri);
    // The document is analysed now: its warnings go out before the answer, which may be long
    // to write and to read, as the outline an editor asks for after each change is.
    if (waiting_.erase(*c.uri) > 0) publish(*c.uri);
  }
  if (expected<nothing> read = read_what(m, c); !read) return read.error();
  if (m.answer != nullptr) return (this->*m.answer)(c);
  if (expected<nothing> done = (this->*m.take)(c); !done) return done.error();
  return std::string();
}

expected<nothing> server::read_what(const method& m, call& c) {
  switch (m.what) {
    case reads::nothing:
      return nothing{};
    case reads::position: {
      expected<std::uint64_t> at = read_offset(c.params, c.open->doc, client_.enc);
      if (!at) return at.error();
      c.at = *at;
      return nothing{};
    }
    case reads::range: {
      expected<byte_span> range = read_span(c.params, c.open->doc, client_.enc);
      if (!range) return range.error();
      c.range = *range;
      return nothing{};
    }
    case reads::action_data: {
      expected<action_data> data = read_action_data(c.params);
      if (!data) return data.error();
      c.resolving = *data;
      return nothing{};
    }
    case reads::command: {
      expected<show_note_arguments> note = read_show_note(c.params);
      if (!note) return note.error();
      c.show_note = std::move(*note);
      return nothing{};
    }
    case reads::changes: {
      // A change to a document the server no longer holds as the editor does means nothing,
      // and is not read.
      if (c.open->state != standing::in_step) return nothing{};
      // A change that cannot be read is one the editor has made and the server has not: the
      // handler hears of it.
      expected<std::vector<text_change>> changes = read_changes(c.params, changes_);
      if (changes) c.changes = std::move(*changes);
      if (!changes) c.unread = changes.error();
      return nothing{};
    }
  }
  return nothing{};
}

border server::border_of(const call& c) const {
  return {c.open->doc, client_, *c.uri};
}

expected<std::string> server::initialize(call& c) {
  if (state_ != uninitialized) return rpc_error{invalid_request, "already initialized"};
  state_ = running;
  client_ = read_client_options(c.params);
  if (settings_.position_encoding) client_.enc = *settings_.position_encoding;
  return initialize_result(client_, FNRENUM_VERSION);
}

expected<std::string> server::shutdown(call&) {
  state_ = shut_down;
  return std::string("null");
}

expected<nothing> server::exit(call&) {
  exit_status_ = state_ == shut_down ? 0 : 1;
  return nothing{};
}

expected<std::string> server::formatting(call& c) {
  if (c.found->markdown) {
    // Renumbering that would turn a reference's text into a note changes the page: it is not
    // made, and the writer hears why.
    if (std::optional<std::string> why = markdown_refusal(c.open->doc, c.found->md)) {
      send(notification_message("window/showMessage",
                                show_message_params(message_warning, "fnrenum: " + *why)));
      return text_edits_result(border_of(c), {});
    }
    return text_edits_result(border_of(c),
                             markdown_renumber_edits(c.open->doc.text(), c.found->md));
  }
  tell_claims(c.view());
  return text_edits_result(border_of(c), renumber_edits(c.view()));
}

// Renumbering keeps the command line's result, and the writer hears which references that
// named no footnote it makes name one.
void server::tell_claims(const document_view& d) {
  if (std::optional<std::string> claims = renumbering_claims(d)) {
    send(notification_message(
        "window/showMessage",
        show_message_params(message_warning,
                            "fnrenum: renumbering makes references that named no footnote name "
                            "a note: " +
                                *claims + ". Check that each cites the note it should.")));
  }
}

expected<std::string> server::code_action(call& c) {
  action_request req = read_action_request(c.params, c.range, client_);
  std::vector<lsp::code_action> actions =
      c.found->markdown ? markdown_code_actions(c.open->doc, c.found->md, req)
                        : code_actions({c.view(), analyser_, c.found->renumbering_changes, req});
  return code_actions_result(border_of(c), actions,
                             optional_member(&c.params, {"context", "diagnostics"}), req.range);
}

// An action offered without its edit, chosen: found again for the document's version and the
// range it was offered for, and made.
expected<std::string> server::resolve_code_action(call& c) {
  const action_data& data = *c.resolving;
  auto it = docs_.find(*data.uri);
  if (it == docs_.end()) return bad_params(*data.uri + " is not open");
  const findings* found = check(*data.uri, it->second);
  if (found == nullptr) return not_held(it->second, *data.uri);
  const document& doc = it->second.doc;
  if (doc.version() != data.version || data.range.to > doc.text().size()) {
    return rpc_error{content_modified, *data.uri + " has changed since the action was offered"};
  }
  document_view view{doc, found->notes, found->warnings};
  action_request req{data.range, data.kind, {}, true, true};
  std::vector<lsp::code_action> offered =
      found->markdown ? markdown_code_actions(doc, found->md, req)
                      : code_actions({view, analyser_, found->renumbering_changes, req});
  for (lsp::code_action& a : offered) {
    if (a.title != *data.title) continue;
    // Offered without its edit, an action may prove to wait only once the edit is made.
    if (a.disabled) return rpc_error{content_modified, "the action waits: " + *a.disabled};
    if (a.kind == action_kind::renumber && !found->markdown) tell_claims(view);
    return resolved_action_result({doc, client_, *data.uri}, std::move(c.params), a);
  }
  return rpc_error{content_modified, "the action is no longer offered"};
}

expected<std::string> server::hover(call& c) {
  return hover_result(border_of(c), lsp::hover(*notes_of(c.open->doc, *c.found), c.at));
}

expected<std::string> server::definition(call& c) {
  return location_result(border_of(c), lsp::definition(*notes_of(c.open->doc, *c.found), c.at));
}

expected<std::string> server::references(call& c) {
  bool declarations = is_true(optional_member(&c.params, {"context", "includeDeclaration"}));
  return locations_result(border_of(c),
                          lsp::references(*notes_of(c.open->doc, *c.found), c.at, declarations));
}

expected<std::string> server::completion(call& c) {
  return completion_result(border_of(c), lsp::completion(*notes_of(c.open->doc, *c.found), c.at));
}

expected<std::string> server::document_symbol(call& c) {
  return symbols_result(border_of(c), outline(*notes_of(c.open->doc, *c.found)));
}

// The command an action that adds a note carries: the server asks the client to show the end
// of the new definition line, as the action's edit left the text.
expected<std::string> server::execute_command(call& c) {
  const show_note_arguments& note = *c.show_note;
  // The note is shown in the text its action's edit made, not in one it has not reached.
  if (note.version) {
    auto it = docs_.find(note.uri);
    if (it == docs_.end() || it->second.doc.version() < *note.version) return std::string("null");
  }
  send(request_message(++requests_sent_, "window/showDocument",
                       show_document_params(note.uri, note.at)));
  return std::string("null");
}

expected<nothing> server::did_open(call& c) {
  expected<versioned_document> v = read_versioned(c.params);
  if (!v) return v.error();
  expected<json*> text = member_string(*v->fields, "text", "params.textDocument");
  if (!text) return text.error();
  std::string key = *v->uri;
  auto it = docs_.find(key);
  if (it != docs_.end()) log(key + " was opened again; its text is replaced");
  // Markdown, as VS Code, Neovim, Kate and Helix name it, or gfm, as eglot names gfm-mode.
  const json* language = optional_member(v->fields, {"languageId"});
  bool markdown = language != nullptr && language->is_string() &&
                  (*language == "markdown" || *language == "gfm");
  try {
    open_document opened{lsp::document(std::move((*text)->get_ref<std::string&>()), v->version)};
    opened.markdown = markdown;
    docs_.insert_or_assign(key, std::move(opened));
  } catch (const std::bad_alloc&) {
    too_large(key);
    return nothing{};
  }
  changed(key);
  return nothing{};
}

expected<nothing> server::did_change(call& c) {
  if (c.open->state != standing::in_step) return nothing{};
  expected<nothing> applied = rpc_error{internal_error, ""};
  try {
    applied = apply_change(c);
  } catch (const std::bad_alloc&) {
    out_of_step(*c.open, *c.uri, "a change was too large for the memory left");
    return nothing{};
  }
  if (!applied) {
    // The editor has made the change the server could not: their texts now differ.
    log("textDocument/didChange: " + applied.error().message);
    out_of_step(*c.open, *c.uri, "a change could not be applied");
  }
  return nothing{};
}

expected<nothing> server::apply_change(call& c) {
  expected<versioned_document> v = read_versioned(c.params);
  if (!v) return v.error();
  if (c.unread) return *c.unread;
  document& doc = c.open->doc;
  for (const text_change& change : c.changes) {
    if (change.text.find(replacement_character) != std::string::npos) c.open->may_hold_fffd = true;
  }
  change_result r = doc.apply(c.changes, client_.enc);
  if (r.error != position_error::none) {
    return bad_params(change_refusal(*c.uri, r, c.changes.size(), doc.version()));
  }
  if (r.clamped) {
    log("textDocument/didChange: " + *c.uri + ": a position past the end of its line or of the " +
        "document was taken as that end");
  }
  doc.set_version(v->version);
  c.open->checked = false;
  changed(*c.uri);
  return nothing{};
}

expected<nothing> server::did_close(call& c) {
  std::string key = *c.uri;
  docs_.erase(key);
  waiting_.erase(key);
  trim_due_ = true;
  send(notification_message("textDocument/publishDiagnostics", cleared_diagnostics_params(key)));
  return nothing{};
}

const findings* server::check(const std::string& uri, open_document& d) {
  if (d.state != standing::in_step) return nullptr;
  if (!d.checked) {
    bool done = false;
    try {
      d.found.markdown = d.markdown && !has_marker_line(d.doc.text());
      if (d.found.markdown) {
        // Its footnotes are the Markdown reader's; the plain format's index stays empty.
        d.found.warnings.clear();
        d.found.notes = footnote_index();
        read_markdown(d.doc.text(), warning_limit, markdown::depth::notes, &d.found.md);
        d.found.renumbering_changes = d.found.md.relabelled != 0;
        d.found.indexed = done = true;
      } else {
        d.found.md = markdown_findings();
        done = analyser_.check(d.doc.text(), &d.found).what == outcome::ok && d.found.indexed;
      }
    } catch (const std::bad_alloc&) {
    }
    if (!done) {
      too_large(uri);
      return nullptr;
    }
    d.checked = true;
  }
  return &d.found;
}

void server::too_large(const std::string& uri) {
  auto it = docs_.find(uri);
  if (it == docs_.end()) it = docs_.emplace(uri, open_document(document(std::string(), 0))).first;
  let_go(it->second, uri, standing::too_large,
         uri + " is too large for the memory left: its footnotes are not checked");
}

void server::out_of_step(open_document& d, const std::string& uri, const std::string& why) {
  let_go(d, uri, standing::out_of_step,
         "fnrenum-lsp lost track of " + uri + " (" + why +
             "): close it and open it again to check its footnotes");
}

void server::let_go(open_document& d, const std::string& uri, standing state,
                    const std::string& said) {
  if (d.state != standing::in_step) return;
  d.state = state;
  d.doc = document(std::string(), d.doc.version());
  d.found = findings();
  d.checked = false;
  waiting_.erase(uri);
  trim_due_ = true;
  log(said);
  send(notification_message("textDocument/publishDiagnostics", cleared_diagnostics_params(uri)));
  send(notification_message("window/showMessage", show_message_params(message_error, said)));
}

rpc_error server::not_held(const open_document& d, const std::string& uri) {
  if (d.state == standing::out_of_step) {
    return {content_modified, uri + " is out of step with the editor: close it and open it again"};
  }
  return {internal_error, uri + " is too large for the memory left"};
}

void server::changed(const std::string& uri) {
  if (waiting_.empty()) waiting_since_ = clock::now();
  waiting_.insert(uri);
}

void server::publish(const std::string& uri) {
  auto it = docs_.find(uri);
  if (it == docs_.end()) return;
  const findings* f = check(uri, it->second);
  if (f == nullptr) return;
  document_view view{it->second.doc, f->notes, f->warnings};
  send(notification_message(
      "textDocument/publishDiagnostics",
      diagnostics_params({it->second.doc, client_, uri},
                         f->markdown ? markdown_diagnostics(it->second.doc, f->md, warning_limit)
                                     : diagnostics(view, client_.disabled_actions))));
  tell_encoding(uri, it->second);
}

void server::tell_encoding(const std::string& uri, open_document& d) {
  // The text is looked at when opened, and again only once a change has put a U+FFFD in.
  if (d.told_encoding || !d.may_hold_fffd) return;
  d.may_hold_fffd = false;
  std::optional<std::uint64_t> line = first_replacement_line(d.doc);
  if (!line) return;
  d.told_encoding = true;
  send(notification_message(
      "window/showMessage",
      show_message_params(message_warning,
                          "fnrenum: " + uri +
                              " holds U+FFFD, the replacement character, from line " +
                              std::to_string(*line + 1) +
                              " on: it was likely read in the wrong encoding, and saving it will "
                              "lose the letters that stood there. Reopen it with its encoding "
                              "(Latin-1, for one) before saving.")));
}

void server::publish_waiting() {
  // In the order of their uris, so that a session's notifications come in one order.
  std::vector<std::string> uris(waiting_.begin(), waiting_.end());
  waiting_.clear();
  std::sort(uris.begin(), uris.end());
  for (const std::string& uri : uris) publish(uri);
}

void server::send(const std::string& body) {
  if (write_error_ != 0) return;
  write_error_ = out_.write(body);
}

void server::log(std::string_view line) {
  std::fprintf(log_, "fnrenum-lsp: %.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace fnrenum::lsp
