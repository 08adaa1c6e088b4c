/*
 * Turns the features' byte spans, edits and texts into JSON text for one client, and wraps that
 * text in JSON-RPC messages. A result is built first, in a json_writer of its own, and goes into
 * its message later as raw text, so it is not parsed or escaped again. Byte offsets become line
 * and character through position_cursor, which position_writer holds, so values written with the
 * same writer share one moving cursor. The client's options choose the shape of an answer, and the
 * capabilities sent at initialize are made from those same options.
 */
#include "to_protocol.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "diagnostics.h"
#include "edits.h"
#include "footnotes.h"
#include "markup.h"

namespace fnrenum::lsp {

namespace {

using json = nlohmann::json;

// Numbers the protocol fixes for a diagnostic's severity, a symbol's kind and a completion item's
// kind.
constexpr int diagnostic_warning = 2;
constexpr int symbol_kind_string = 15;
constexpr int completion_kind_reference = 18;

// An id that is absent and one that is JSON null both come out as null. Any other is sent back
// with the type it came in, so that the client can match the response to its request.
void write_id(json_writer& w, const json* id) {
  if (id == nullptr || id->is_null()) {
    w.null();
  } else {
    write_value(w, *id);
  }
}

// The one writer of a Position and of a Range.
void write_position(json_writer& w, text_position p) {
  w.begin_object();
  w.member("line", p.line);
  w.member("character", p.character);
  w.end_object();
}

void write_range(json_writer& w, text_position start, text_position end) {
  w.begin_object();
  w.key("start");
  write_position(w, start);
  w.key("end");
  write_position(w, end);
  w.end_object();
}

}  // namespace

void position_writer::range(byte_span s) {
  // The start is found in a statement of its own: C++ leaves the order of a call's arguments open,
  // and both lookups move the same cursor, so the end could otherwise be looked up first.
  text_position start = at_.at_offset(s.from);
  write_range(w_, start, at_.at_offset(s.to));
}

void position_writer::location(byte_span s) {
  w_.begin_object();
  w_.member("uri", b_.uri);
  w_.key("range");
  range(s);
  w_.end_object();
}

// An edit whose from and to are equal has an empty range, and so inserts its text without
// replacing anything.
void position_writer::text_edit(const byte_edit& e) {
  w_.begin_object();
  w_.key("range");
  range({e.from, e.to});
  w_.member("newText", e.text);
  w_.end_object();
}

// Picks one of three forms of the same edits. More than few_edits go through in_few_edits;
// otherwise before_the_last_line_end may give a changed list, and when it gives none the edits are
// written as they are. Exactly few_edits still takes the second path.
void position_writer::text_edits(const std::vector<byte_edit>& edits) {
  if (edits.size() > few_edits) return write_edits(in_few_edits(b_.doc.text(), edits));
  if (std::optional<std::vector<byte_edit>> moved =
          before_the_last_line_end(b_.doc.text(), edits)) {
    return write_edits(*moved);
  }
  write_edits(edits);
}

// Writes the list as given, with no choice of form, so text_edits has to have settled that before.
// The edits share the cursor, which is why they come in document order.
void position_writer::write_edits(const std::vector<byte_edit>& edits) {
  // A renumbering edit is written in about 100 bytes.
  w_.make_room(edits.size() * 128);
  w_.begin_array();
  for (const byte_edit& e : edits) text_edit(e);
  w_.end_array();
}

void position_writer::workspace_edit(const std::vector<byte_edit>& edits) {
  w_.begin_object();
  // The versioned form lets a client refuse edits made for a text it no longer has. The plain form
  // is a map from uri to edits and has no place for a version.
  if (b_.client.document_changes) {
    w_.key("documentChanges");
    w_.begin_array();
    w_.begin_object();
    w_.key("textDocument");
    w_.begin_object();
    w_.member("uri", b_.uri);
    w_.member("version", b_.doc.version());
    w_.end_object();
    w_.key("edits");
    text_edits(edits);
    w_.end_object();
    w_.end_array();
  } else {
    w_.key("changes");
    w_.begin_object();
    w_.key(b_.uri);
    text_edits(edits);
    w_.end_object();
  }
  w_.end_object();
}

// No hover text gives the JSON value null, which the protocol takes as "nothing to show here".
std::string hover_result(const border& b, const std::optional<hover_text>& h) {
  if (!h) return "null";
  markup text(b.client.hover_markdown);
  if (!h->heading.empty()) {
    text.line(h->heading);
    // The break only separates a heading from lines that follow it, so a heading alone does not
    // end in an empty paragraph.
    if (!h->lines.empty()) text.paragraph_break();
  }
  for (std::string_view line : h->lines) text.line(line);
  json_writer w;
  position_writer at(w, b);
  w.begin_object();
  w.key("contents");
  text.write(w);
  w.key("range");
  // The range is that of the reference asked about, not of the note whose text is shown.
  at.range(h->reference);
  w.end_object();
  return w.take();
}

std::string location_result(const border& b, const std::optional<byte_span>& s) {
  if (!s) return "null";
  json_writer w;
  position_writer(w, b).location(*s);
  return w.take();
}

std::string locations_result(const border& b, const std::optional<std::vector<byte_span>>& l) {
  // No list and an empty list are different answers: the first is null, the second an empty array.
  if (!l) return "null";
  json_writer w;
  position_writer at(w, b);
  w.begin_array();
  for (byte_span s : *l) at.location(s);
  w.end_array();
  return w.take();
}

std::string symbols_result(const border& b, const std::vector<outline_entry>& entries) {
  json_writer w;
  // Room reserved up front, 256 bytes an entry, so that a long outline does not grow the buffer
  // step by step: 1000 entries ask for 256000 bytes.
  w.make_room(entries.size() * 256);
  position_writer at(w, b);
  w.begin_array();
  for (const outline_entry& e : entries) {
    w.begin_object();
    w.member("name", e.name);
    w.member("kind", symbol_kind_string);
    // A client with hierarchical symbols gets DocumentSymbol values, whose selectionRange the
    // protocol wants inside range: the number within its line. Other clients get the flat form,
    // which has only a location and therefore names the uri in each entry.
    if (b.client.hierarchical_symbols) {
      w.key("range");
      at.range(e.line);
      w.key("selectionRange");
      at.range(e.number);
    } else {
      w.key("location");
      at.location(e.line);
    }
    w.end_object();
  }
  w.end_array();
  return w.take();
}

namespace {

// What choosing an item writes: its number and "]", over the word before the cursor or over the
// edit's range.
void write_completion_text(json_writer& w, const std::string& label, bool by_word,
                           bool word_text_edits, std::string_view edit_range) {
  if (by_word && !word_text_edits) {
    // The client writes it over the word before the cursor. A client that takes a textEdit
    // range writes what it chose there first, and then the edit, at a place that choosing has
    // already moved (eglot 1.9 does): with a label that is not the word, that place is wrong.
    w.member("insertText", label + "]");
    return;
  }
  // The range arrives as finished JSON and is copied raw. With the label 12, the new text is
  // "12]".
  w.key("textEdit");
  w.begin_object();
  w.key("range");
  w.raw(edit_range);
  w.member("newText", label + "]");
  w.end_object();
}

void write_completion_item(json_writer& w, const border& b, const completion_item& item,
                           const std::string& typed, bool by_word, std::string_view edit_range) {
  const std::string& label = item.label;
  char order[16];
  // Clients compare sortText as strings, so the order is padded with zeros to ten digits: 2 and 10
  // become 0000000002 and 0000000010, where unpadded "10" would sort before "2". The largest
  // 32-bit value has ten digits, which with the ending null fits the 16 bytes.
  std::snprintf(order, sizeof order, "%010u", item.order);
  w.begin_object();
  w.member("label", label);
  w.member("kind", completion_kind_reference);
  w.member("sortText", order);
  // The server has matched: a client that filters keeps every item.
  w.member("filterText", typed);
  if (!item.detail.empty()) {
    w.member("detail", item.detail);
    // The same detail is written a second time for clients that show a description beside the
    // label; the plain member stays for the others.
    if (b.client.label_details) {
      w.key("labelDetails");
      w.begin_object();
      w.member("description", item.detail);
      w.end_object();
    }
  }
  write_completion_text(w, label, by_word, b.client.word_text_edits, edit_range);
  if (!item.lines.empty()) {
    // A note is plain text, and shown as it is written: a client's preview of markdown may
    // show its escapes.
    markup doc(false);
    for (std::string_view line : item.lines) doc.line(line);
    w.key("documentation");
    doc.write(w);
  }
  w.end_object();
}

}  // namespace

std::string completion_result(const border& b, const std::optional<completion_list>& list) {
  // Null means there is no completion at this place. A list without items still goes out as a list
  // marked incomplete.
  if (!list) return "null";
  // Every item replaces the same bytes: their range is written once and copied.
  json_writer range;
  position_writer(range, b).range(list->replaced);
  // Kept in a string for the whole loop, because the items receive it as a view.
  const std::string edit_range = range.take();
  json_writer w;
  w.begin_object();
  // Asked again as the writer types, so that each word typed is matched by the server.
  w.member("isIncomplete", true);
  w.key("items");
  w.begin_array();
  for (const completion_item& item : list->items) {
    write_completion_item(w, b, item, list->typed, list->by_word, edit_range);
  }
  w.end_array();
  w.end_object();
  return w.take();
}

std::string text_edits_result(const border& b, const std::vector<byte_edit>& edits) {
  json_writer w;
  position_writer(w, b).text_edits(edits);
  return w.take();
}

namespace {

// The command that shows the writer where to write what the action added.
void write_show_command(json_writer& w, const border& b, position_cursor& at,
                        const place_after_edit& cursor) {
  text_position p = at.at_offset(cursor.from);
  w.key("command");
  w.begin_object();
  w.member("title", "Go to the new note");
  w.member("command", show_note_command);
  w.key("arguments");
  w.begin_array();
  w.string(b.uri);
  write_position(w, {p.line + cursor.lines_down, cursor.column});
  // The version the action's edit makes: the client's next.
  w.number(b.doc.version() + 1);
  w.end_array();
  w.end_object();
}

// Sends back the client's own diagnostics that the action fixes, picked by index from the list in
// its request. An index past the end is skipped, so fixes 0 and 3 with two reported diagnostics
// give just the first. Without fixes or a reported array the member is left out.
void write_fixed(json_writer& w, const code_action& a, const json* reported) {
  if (a.fixes.empty() || reported == nullptr || !reported->is_array()) return;
  w.key("diagnostics");
  w.begin_array();
  for (std::size_t i : a.fixes) {
    if (i < reported->size()) write_value(w, (*reported)[i]);
  }
  w.end_array();
}

}  // namespace

std::string code_actions_result(const border& b, const std::vector<code_action>& actions,
                                const json* reported, byte_span range) {
  json_writer w;
  position_writer at(w, b);
  // A cursor apart from the one in the position_writer, so that looking up where a command leads
  // does not move the one the edits are written with.
  position_cursor cursors(b.doc, b.client.enc);
  w.begin_array();
  for (const code_action& a : actions) {
    w.begin_object();
    w.member("title", a.title);
    w.member("kind", kind_name(a.kind));
    if (b.client.resolve_edits) {
      w.key("data");
      w.begin_object();
      w.member("uri", b.uri);
      w.member("version", b.doc.version());
      w.member("from", range.from);
      w.member("to", range.to);
      w.end_object();
    } else {
      w.key("edit");
      at.workspace_edit(a.edits);
    }
    // A client that resolves commands too (eglot) runs an offer's command without resolving
    // it: the command comes with the edit.
    bool resolved_later = b.client.resolve_edits && b.client.resolve_commands;
    // The command is held back only when the client resolves both edits and commands;
    // resolved_action_result then adds it. A client that resolves edits alone gets it here, beside
    // the data.
    if (a.cursor && b.client.show_document && !resolved_later) {
      write_show_command(w, b, cursors, *a.cursor);
    }
    write_fixed(w, a, reported);
    if (a.preferred) w.member("isPreferred", true);
    // The member's presence is what disables an action, so it is written only when there is a
    // reason.
    if (a.disabled) {
      w.key("disabled");
      w.begin_object();
      w.member("reason", *a.disabled);
      w.end_object();
    }
    w.end_object();
  }
  w.end_array();
  return w.take();
}

// Joins two JSON texts instead of building one value: the action as the client sent it loses its
// closing brace, and the members written here follow. The action has to be a JSON object for this
// to hold.
std::string resolved_action_result(const border& b, json action, const code_action& a) {
  // An edit already in the action would otherwise stand beside the new one, as two members of the
  // same name.
  action.erase("edit");
  // A command the client sent back is kept, and no second one is added.
  bool command = a.cursor && b.client.show_document && action.find("command") == action.end();
  std::string out = action.dump();
  json_writer w;
  w.begin_object();
  w.key("edit");
  position_writer(w, b).workspace_edit(a.edits);
  if (command) {
    position_cursor cursors(b.doc, b.client.enc);
    write_show_command(w, b, cursors, *a.cursor);
  }
  w.end_object();
  std::string added = w.take();
  out.pop_back();  // the object's "}"
  // An action with no members left is only "{" at this point, and a comma after it would not be
  // JSON. {"title":"x"} becomes {"title":"x", and then the added members with their closing brace.
  if (out.size() > 1) out += ',';
  out.append(added, 1, std::string::npos);  // past the added object's "{"
  return out;
}

namespace {

// A member that lists strings.
void write_strings(json_writer& w, const char* key, std::initializer_list<const char*> strings) {
  w.key(key);
  w.begin_array();
  for (const char* s : strings) w.string(s);
  w.end_array();
}

void write_code_action_provider(json_writer& w, const client_options& c) {
  w.key("codeActionProvider");
  w.begin_object();
  w.key("codeActionKinds");
  w.begin_array();
  // Each name once: the quick fixes share theirs.
  for (std::size_t i = 0; i < std::size(action_kind_names); ++i) {
    // Only neighbours are compared, so entries that share a name have to stand together in
    // action_kind_names: A, A, B is listed as A, B, but A, B, A would list A twice. The test for 0
    // comes first because the first entry has none before it.
    if (i == 0 || std::strcmp(action_kind_names[i].name, action_kind_names[i - 1].name) != 0) {
      w.string(action_kind_names[i].name);
    }
  }
  w.end_array();
  // Announced under the same option that makes code_actions_result send data in place of edits;
  // one without the other would leave the client with no edit.
  if (c.resolve_edits) w.member("resolveProvider", true);
  w.end_object();
}

void write_capabilities(json_writer& w, const client_options& c) {
  w.begin_object();
  // Has to name the encoding that position_cursor counts in for this client, or characters after
  // non-ASCII text would be off.
  w.member("positionEncoding", c.enc == encoding::utf8 ? "utf-8" : "utf-16");
  w.key("textDocumentSync");
  w.begin_object();
  w.member("openClose", true);
  // The protocol's incremental sync: the client sends what changed, not the whole text each time.
  w.member("change", 2);
  w.end_object();
  w.member("documentFormattingProvider", true);
  write_code_action_provider(w, c);
  w.key("executeCommandProvider");
  w.begin_object();
  // The same constant that write_show_command puts in its command, since a client sends back only
  // commands it knows the server to take.
  write_strings(w, "commands", {show_note_command});
  w.end_object();
  w.member("hoverProvider", true);
  w.member("definitionProvider", true);
  w.member("referencesProvider", true);
  w.member("documentSymbolProvider", true);
  w.key("completionProvider");
  w.begin_object();
  // The two characters that open a footnote reference, so that completion is asked for without a
  // key being pressed for it.
  write_strings(w, "triggerCharacters", {"[", "^"});
  w.end_object();
  w.end_object();
}

}  // namespace

std::string initialize_result(const client_options& c, const char* version) {
  json_writer w;
  w.begin_object();
  w.key("capabilities");
  write_capabilities(w, c);
  w.key("serverInfo");
  w.begin_object();
  w.member("name", "fnrenum-lsp");
  w.member("version", version);
  w.end_object();
  w.end_object();
  return w.take();
}

// An empty list still gives valid params, with an empty array. The version tells the client which
// text the spans belong to.
std::string diagnostics_params(const border& b, const std::vector<diagnostic>& found) {
  json_writer w;
  w.begin_object();
  w.member("uri", b.uri);
  w.member("version", b.doc.version());
  w.key("diagnostics");
  w.begin_array();
  // Each span is found after the one before, and the spans pointed to after theirs: a cursor
  // for each goes on from the line it was last on.
  position_writer at(w, b), pointed_at(w, b);
  for (const diagnostic& g : found) {
    w.begin_object();
    w.key("range");
    at.range(g.span);
    w.member("severity", diagnostic_warning);
    w.member("code", warning_code(g.what));
    w.member("source", "fnrenum");
    w.member("message", g.message);
    // Related information is a list in the protocol, but a diagnostic here points to one place at
    // most, so the array holds a single entry.
    if (g.points_to) {
      w.key("relatedInformation");
      w.begin_array();
      w.begin_object();
      w.key("location");
      pointed_at.location(g.points_to->span);
      w.member("message", g.points_to->message);
      w.end_object();
      w.end_array();
    }
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return w.take();
}

// Takes just the uri, so it needs no document and carries no version. Published diagnostics
// replace the earlier ones for that uri, so the empty array removes them.
std::string cleared_diagnostics_params(const std::string& uri) {
  json_writer w;
  w.begin_object();
  w.member("uri", uri);
  w.key("diagnostics");
  w.begin_array();
  w.end_array();
  w.end_object();
  return w.take();
}

std::string show_message_params(int type, const std::string& text) {
  json_writer w;
  w.begin_object();
  w.member("type", type);
  w.member("message", text);
  w.end_object();
  return w.take();
}

std::string show_document_params(const std::string& uri, const text_position& position) {
  json_writer w;
  w.begin_object();
  w.member("uri", uri);
  w.member("takeFocus", true);
  w.key("selection");
  // Start and end are the same, which places the cursor without selecting text.
  write_range(w, position, position);
  w.end_object();
  return w.take();
}

std::string request_message(std::int64_t id, const char* method, std::string_view params) {
  json_writer w;
  w.begin_object();
  w.member("jsonrpc", "2.0");
  w.member("id", id);
  w.member("method", method);
  w.key("params");
  // Copied in unchecked: params has to be one complete JSON value, or the whole message is broken.
  w.raw(params);
  w.end_object();
  return w.take();
}

// Stops right after the "result" key with the object still open, so what follows has to be one
// JSON value and then a closing brace, as result_message does it.
std::string result_head(const json& id) {
  json_writer w;
  w.begin_object();
  w.member("jsonrpc", "2.0");
  w.key("id");
  write_id(w, &id);
  w.key("result");
  return w.take();
}

std::string result_message(const json& id, std::string_view result) {
  std::string m = result_head(id);
  m.append(result.data(), result.size());
  return m + "}";
}

// A null pointer stands for a request whose id could not be told, and is written as a null id.
std::string error_message(const json* id, const rpc_error& e) {
  json_writer w;
  w.begin_object();
  w.member("jsonrpc", "2.0");
  w.key("id");
  write_id(w, id);
  w.key("error");
  w.begin_object();
  w.member("code", e.code);
  w.member("message", e.message);
  w.end_object();
  w.end_object();
  return w.take();
}

std::string notification_message(const char* method, std::string_view params) {
  json_writer w;
  w.begin_object();
  w.member("jsonrpc", "2.0");
  w.member("method", method);
  w.key("params");
  w.raw(params);
  w.end_object();
  return w.take();
}

// Calls itself for each level of nesting, so the stack it needs grows with the value's depth;
// values read by parse_body go at most 1000 levels deep. Object members come out in the order the
// json value keeps them, which is by key and not as sent.
void write_value(json_writer& w, const json& v) {
  switch (v.type()) {
    case json::value_t::object:
      w.begin_object();
      for (auto it = v.begin(); it != v.end(); ++it) {
        w.key(it.key());
        write_value(w, it.value());
      }
      w.end_object();
      break;
    case json::value_t::array:
      w.begin_array();
      for (const json& e : v) write_value(w, e);
      w.end_array();
      break;
    case json::value_t::string:
      w.string(v.get_ref<const std::string&>());
      break;
    case json::value_t::boolean:
      w.boolean(v.get<bool>());
      break;
    case json::value_t::number_integer:
      // Signed, unsigned and floating numbers are fetched each in its own type:
      // 18446744073709551615 fits the unsigned one but not a signed 64-bit integer, and a double
      // would round it.
      w.number(v.get<std::int64_t>());
      break;
    case json::value_t::number_unsigned:
      w.number(v.get<std::uint64_t>());
      break;
    case json::value_t::number_float:
      w.number(v.get<double>());
      break;
    default:  // null, and the binary values no parsed message holds
      w.null();
  }
}

}  // namespace fnrenum::lsp
