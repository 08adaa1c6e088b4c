/*
 * Checks the fields of parsed client messages and builds the JSON values sent back. The readers of
 * required fields nest, from range to position to integer, and pass the path down so that *error
 * names the exact field; the first failure stops the rest. Fields a client may leave out go
 * through optional_member, and their absence leaves a default standing. Outgoing values take two
 * forms: diagnostics are built as a json tree, while ranges and workspace edits go straight into a
 * json_writer.
 */
#include "protocol.h"

#include "footnotes.h"
#include "line_index.h"

namespace fnrenum::lsp {

namespace {

constexpr int diagnostic_warning = 2;

json to_json(text_position p) {
  return {{"line", p.line}, {"character", p.character}};
}

json to_json(text_position start, text_position end) {
  return {{"start", to_json(start)}, {"end", to_json(end)}};
}

}  // namespace

// A missing member turns obj into nullptr, which the next step's check returns, or the final
// return when it was the last name. An empty path gives obj itself. The result points into the
// message, so it lasts only as long as that does.
const json* optional_member(const json* obj, std::initializer_list<const char*> path) {
  for (const char* name : path) {
    if (obj == nullptr || !obj->is_object()) return nullptr;
    auto it = obj->find(name);
    obj = it != obj->end() ? &*it : nullptr;
  }
  return obj;
}

// The unsigned case comes first because the library's is_number_integer() is true for unsigned
// numbers too, and one past the int64 range would turn negative when read as signed. There only hi
// is compared, which relies on lo being 0 or less, as it is for the callers here. With hi at
// 2147483647, 2147483648 is refused; so is 1.0, which the library holds as a float. *out is
// written only on success.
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

bool read_position(const json& v, const std::string& path, text_position* out, std::string* error) {
  std::int64_t line, character;
  // The character is read only once the line has passed, so *error keeps the first failure, and
  // *out is set only when both are good.
  if (!read_member_integer(v, "line", path, 0, max_uinteger, &line, error) ||
      !read_member_integer(v, "character", path, 0, max_uinteger, &character, error)) {
    return false;
  }
  *out = {static_cast<std::uint64_t>(line), static_cast<std::uint64_t>(character)};
  return true;
}

// Fills out->start before the end is looked at, so a false return can leave *out half written. The
// order of the two ends is not checked here.
bool read_range(const json& v, const std::string& path, text_range* out, std::string* error) {
  const json* start = member(v, "start", path, error);
  if (start == nullptr || !read_position(*start, path + ".start", &out->start, error)) {
    return false;
  }
  const json* end = member(v, "end", path, error);
  return end != nullptr && read_position(*end, path + ".end", &out->end, error);
}

json* read_versioned(json& params, const std::string** uri, std::int64_t* version,
                     std::string* error) {
  json* doc = member(params, "textDocument", "params", error);
  if (doc == nullptr) return nullptr;
  const std::string path = "params.textDocument";
  // as_const makes member_string give a const json*, which suits the const uri handed back. The
  // uri points into params and must not outlive it, while the returned object stays mutable so
  // that did_open can move the text out of it.
  const json* u = member_string(std::as_const(*doc), "uri", path, error);
  if (u == nullptr ||
      !read_member_integer(*doc, "version", path, min_integer, max_uinteger, version, error)) {
    return nullptr;
  }
  *uri = &u->get_ref<const std::string&>();
  return doc;
}

const std::string* read_uri(const json& params, std::string* error) {
  const json* doc = member(params, "textDocument", "params", error);
  if (doc == nullptr) return nullptr;
  const json* uri = member_string(*doc, "uri", "params.textDocument", error);
  return uri != nullptr ? &uri->get_ref<const std::string&>() : nullptr;
}

namespace {

// Whether a list of markup kinds, in the client's order of preference, puts markdown before
// plain text.
bool prefers_markdown(const json* kinds) {
  // Kinds that are neither of the two are passed over: ["x", "markdown"] gives true, ["plaintext",
  // "markdown"] false. A missing or empty list means plain text.
  if (kinds == nullptr || !kinds->is_array()) return false;
  for (const json& k : *kinds) {
    if (!k.is_string()) continue;
    if (k.get_ref<const std::string&>() == "markdown") return true;
    if (k.get_ref<const std::string&>() == "plaintext") return false;
  }
  return false;
}

bool has_string(const json* list, const char* s) {
  if (list == nullptr || !list->is_array()) return false;
  for (const json& e : *list) {
    if (e.is_string() && e.get_ref<const std::string&>() == s) return true;
  }
  return false;
}

}  // namespace

bool is_true(const json* v) {
  return v != nullptr && v->is_boolean() && v->get<bool>();
}

client_options read_client_options(const json& params) {
  client_options c;
  const json* caps = optional_member(&params, {"capabilities"});
  // UTF-8 is taken whenever the client lists it, wherever it stands in the list; otherwise the
  // default, UTF-16, stays.
  if (has_string(optional_member(caps, {"general", "positionEncodings"}), "utf-8")) {
    c.enc = encoding::utf8;
  }
  c.document_changes =
      is_true(optional_member(caps, {"workspace", "workspaceEdit", "documentChanges"}));
  const json* text = optional_member(caps, {"textDocument"});
  c.hover_markdown = prefers_markdown(optional_member(text, {"hover", "contentFormat"}));
  c.hierarchical_symbols =
      is_true(optional_member(text, {"documentSymbol", "hierarchicalDocumentSymbolSupport"}));
  return c;
}

// With no default case, a compiler that checks switches over enums can point out a kind added
// without a code.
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

json diagnostics(const document& doc, encoding enc, const std::string& uri,
                 const std::vector<warning>& warnings) {
  json list = json::array();
  // The first definitions are looked up through a cursor of their own, so that going back to them
  // does not move the one that follows the warnings.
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
        // end_at works on offsets in the whole text, so the line's start is added going in and
        // taken off coming out, which leaves a place within the line.
        to = at.at(line, footnote_index::end_at(doc.text(), start + w.column - 1) - start);
        break;
      case warning::marker_lookalike:
      case warning::no_definition_line:
        // These two kinds mark their whole line, whatever column the warning gives.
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
      // For this kind, detail holds the line of the first definition, counted from 1. The related
      // range runs from that line's start to the end of the reference leading it.
      std::uint64_t first_line = w.detail - 1;
      std::uint64_t first_start = first.line_start(first_line);
      json range = to_json(
          first.at(first_line, 0),
          first.at(first_line, footnote_index::end_at(doc.text(), first_start) - first_start));
      std::string number = std::to_string(w.number);
      d["relatedInformation"] =
          json::array({{{"location", {{"uri", uri}, {"range", std::move(range)}}},
                        {"message", "first definition of footnote [" + number + "]"}}});
    }
    list.push_back(std::move(d));
  }
  return list;
}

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

// The edits are already JSON text and are put in as they stand. Only the documentChanges form
// carries the version, which lets a client tell edits made for an older text; the changes form
// maps the uri straight to its edits.
void write_workspace_edit(json_writer& w, const client_options& client, const std::string& uri,
                          std::int64_t version, std::string_view edits) {
  w.begin_object();
  if (client.document_changes) {
    w.key("documentChanges");
    w.begin_array();
    w.begin_object();
    w.key("textDocument");
    w.begin_object();
    w.member("uri", uri);
    w.member("version", version);
    w.end_object();
    w.key("edits");
    w.raw(edits);
    w.end_object();
    w.end_array();
  } else {
    w.key("changes");
    w.begin_object();
    w.key(uri);
    w.raw(edits);
    w.end_object();
  }
  w.end_object();
}

}  // namespace fnrenum::lsp
