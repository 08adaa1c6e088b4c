/*
 * Reads client messages as JSON and turns their fields into checked values. A field the server
 * needs is fetched with member or member_string, whose error names the path, and readers built on
 * one another hand the first such error up unchanged. A field that may be left out goes through
 * optional_member, so that the caller can choose what its absence means. Positions pass in two
 * steps: line and character first, then byte offsets in the document. Some results point into the
 * message, which therefore has to outlive them.
 */
#include "from_protocol.h"

#include <algorithm>
#include <utility>

namespace fnrenum::lsp {

namespace {

// Whether a list of markup kinds, in the client's order of preference, puts markdown before
// plain text.
bool prefers_markdown(const json* kinds) {
  if (kinds == nullptr || !kinds->is_array()) return false;
  // The first entry that is one of the two known kinds decides: plaintext before markdown gives
  // false. Other names and entries that are no strings are passed over.
  for (const json& k : *kinds) {
    if (!k.is_string()) continue;
    if (k.get_ref<const std::string&>() == "markdown") return true;
    if (k.get_ref<const std::string&>() == "plaintext") return false;
  }
  return false;
}

// Null or a value that is no array counts as an empty list, so a result of optional_member can be
// passed straight in.
bool has_string(const json* list, const char* s) {
  if (list == nullptr || !list->is_array()) return false;
  for (const json& e : *list) {
    if (e.is_string() && e.get_ref<const std::string&>() == s) return true;
  }
  return false;
}

// The kinds that warning_of_code searches: the code of a kind left out here would be read as
// naming no warning.
constexpr warning::kind warning_kinds[] = {warning::defined_again, warning::never_referenced,
                                           warning::names_no_footnote, warning::marker_lookalike,
                                           warning::no_definition_line};

// Whether kind is `asked` or a kind below it.
bool within(const std::string& kind, const std::string& asked) {
  // The dot keeps the match to whole steps of the name: refactor.insert.fnrenum is within
  // refactor, as its character 8 is a dot, but not within refactor.ins, where character 12 is an
  // e. The size test comes first so that this index exists.
  return kind == asked || (kind.size() > asked.size() &&
                           kind.compare(0, asked.size(), asked) == 0 && kind[asked.size()] == '.');
}

}  // namespace

// A capability that is missing or mistyped reads as off. No lookup needs its own test for null,
// since optional_member passes null along: without capabilities, caps is null and so is what is
// looked up below it.
client_options read_client_options(const json& params) {
  client_options c;
  const json* caps = optional_member(&params, {"capabilities"});
  // The order of the client's list plays no part: utf-8 anywhere in it is taken, and otherwise the
  // encoding keeps its default, utf16.
  if (has_string(optional_member(caps, {"general", "positionEncodings"}), "utf-8")) {
    c.enc = encoding::utf8;
  }
  c.document_changes =
      is_true(optional_member(caps, {"workspace", "workspaceEdit", "documentChanges"}));
  const json* text = optional_member(caps, {"textDocument"});
  c.hover_markdown = prefers_markdown(optional_member(text, {"hover", "contentFormat"}));
  c.show_document = is_true(optional_member(caps, {"window", "showDocument", "support"}));
  c.label_details =
      is_true(optional_member(text, {"completion", "completionItem", "labelDetailsSupport"}));
  c.hierarchical_symbols =
      is_true(optional_member(text, {"documentSymbol", "hierarchicalDocumentSymbolSupport"}));
  const json* actions = optional_member(text, {"codeAction"});
  const json* resolved = optional_member(actions, {"resolveSupport", "properties"});
  c.resolve_edits = has_string(resolved, "edit");
  c.resolve_commands = has_string(resolved, "command");
  c.disabled_actions = is_true(optional_member(actions, {"disabledSupport"}));
  const json* name = optional_member(&params, {"clientInfo", "name"});
  // A client that gives no name fails the first test, so it gets no such edits.
  c.word_text_edits = name != nullptr && name->is_string() && *name != "Eglot";
  return c;
}

// Compares with what warning_code gives for each kind, so the two directions cannot drift apart.
// An unknown code gives nullopt, not an error.
std::optional<warning::kind> warning_of_code(const std::string& code) {
  for (warning::kind k : warning_kinds) {
    if (code == warning_code(k)) return k;
  }
  return std::nullopt;
}

const char* kind_name(action_kind k) {
  for (const named_kind& n : action_kind_names) {
    if (n.kind == k) return n.name;
  }
  return "";
}

// Each step tests the value reached by the one before, so a missing member ends the walk at the
// next step, or is returned as nullptr if it was the last. A member that is there but holds JSON
// null comes back as a non-null pointer, so callers still test the type.
const json* optional_member(const json* obj, std::initializer_list<const char*> path) {
  for (const char* name : path) {
    if (obj == nullptr || !obj->is_object()) return nullptr;
    auto it = obj->find(name);
    obj = it != obj->end() ? &*it : nullptr;
  }
  return obj;
}

bool is_true(const json* v) {
  return v != nullptr && v->is_boolean() && v->get<bool>();
}

// Takes integers only: a number parsed as floating point, such as 3.0, is refused. The first
// branch does not compare with lo, so lo must not be above 0, and hi must not be negative.
expected<std::int64_t> read_integer(const json& v, const std::string& path, std::int64_t lo,
                                    std::int64_t hi) {
  if (v.is_number_unsigned()) {
    std::uint64_t u = v.get<std::uint64_t>();
    // Compared as unsigned, since a value above INT64_MAX would turn negative if it were cast
    // first and could then pass as in range.
    if (u <= static_cast<std::uint64_t>(hi)) return static_cast<std::int64_t>(u);
  } else if (v.is_number_integer()) {
    std::int64_t i = v.get<std::int64_t>();
    if (i >= lo && i <= hi) return i;
  }
  return bad_params(path + " is not a whole number from " + std::to_string(lo) + " to " +
                    std::to_string(hi));
}

namespace {

expected<std::int64_t> read_member_integer(const json& obj, const char* name,
                                           const std::string& path, std::int64_t lo,
                                           std::int64_t hi) {
  expected<const json*> v = member(obj, name, path);
  if (!v) return v.error();
  return read_integer(**v, path + "." + name, lo, hi);
}

}  // namespace

expected<text_position> read_position(const json& v, const std::string& path) {
  expected<std::int64_t> line = read_member_integer(v, "line", path, 0, max_uinteger);
  if (!line) return line.error();
  expected<std::int64_t> character = read_member_integer(v, "character", path, 0, max_uinteger);
  if (!character) return character.error();
  // Both values were read with a lower bound of 0, so the casts keep them as they are.
  return text_position{static_cast<std::uint64_t>(*line), static_cast<std::uint64_t>(*character)};
}

// The order of the two ends is not checked here: read_span sorts them, while read_change passes
// them on as given.
expected<text_range> read_range(const json& v, const std::string& path) {
  expected<const json*> start = member(v, "start", path);
  if (!start) return start.error();
  expected<text_position> from = read_position(**start, path + ".start");
  if (!from) return from.error();
  expected<const json*> end = member(v, "end", path);
  if (!end) return end.error();
  expected<text_position> to = read_position(**end, path + ".end");
  if (!to) return to.error();
  return text_range{*from, *to};
}

// Takes params as non-const so that the caller can move other members out through fields. The uri
// is a pointer into the same message and holds only while that member is left in place.
expected<versioned_document> read_versioned(json& params) {
  expected<json*> doc = member(params, "textDocument", "params");
  if (!doc) return doc.error();
  const std::string path = "params.textDocument";
  expected<const json*> uri = member_string(std::as_const(**doc), "uri", path);
  if (!uri) return uri.error();
  expected<std::int64_t> version =
      read_member_integer(**doc, "version", path, min_integer, max_uinteger);
  if (!version) return version.error();
  return versioned_document{*doc, &(*uri)->get_ref<const std::string&>(), *version};
}

expected<const std::string*> read_uri(const json& params) {
  expected<const json*> doc = member(params, "textDocument", "params");
  if (!doc) return doc.error();
  expected<const json*> uri = member_string(**doc, "uri", "params.textDocument");
  if (!uri) return uri.error();
  return &(*uri)->get_ref<const std::string&>();
}

expected<action_data> read_action_data(const json& action) {
  expected<const json*> data = member(action, "data", "params");
  if (!data) return data.error();
  expected<const json*> uri = member_string(**data, "uri", "params.data");
  if (!uri) return uri.error();
  expected<std::int64_t> version =
      read_member_integer(**data, "version", "params.data", min_integer, max_uinteger);
  if (!version) return version.error();
  expected<std::int64_t> from = read_member_integer(**data, "from", "params.data", 0, INT64_MAX);
  if (!from) return from.error();
  expected<std::int64_t> to = read_member_integer(**data, "to", "params.data", 0, INT64_MAX);
  if (!to) return to.error();
  // Each bound was checked alone above; this keeps the span from ending before it starts. Equal
  // ends are allowed, as an empty span.
  if (*to < *from) return bad_params("params.data.to is before params.data.from");
  expected<const json*> kind = member_string(action, "kind", "params");
  if (!kind) return kind.error();
  // The name must match a whole entry of the table, unlike the prefixes that read_wanted_kinds
  // accepts. The result can hold several kinds: quickfix sets the bits of all five that share it.
  action_kinds kinds = kinds_named((*kind)->get_ref<const std::string&>());
  if (kinds == 0) return bad_params("params.kind names no action of this server's");
  expected<const json*> title = member_string(action, "title", "params");
  if (!title) return title.error();
  return action_data{&(*uri)->get_ref<const std::string&>(),
                     *version,
                     {static_cast<std::uint64_t>(*from), static_cast<std::uint64_t>(*to)},
                     kinds,
                     &(*title)->get_ref<const std::string&>()};
}

expected<show_note_arguments> read_show_note(const json& params) {
  expected<const json*> command = member_string(params, "command", "params");
  if (!command) return command.error();
  if ((*command)->get_ref<const std::string&>() != show_note_command) {
    return bad_params("no command " + (*command)->get<std::string>());
  }
  const json* arguments = optional_member(&params, {"arguments"});
  // The size is tested before element 0 is looked at, so an empty array is refused without
  // indexing it.
  if (arguments == nullptr || !arguments->is_array() || arguments->size() < 2 ||
      arguments->size() > 3 || !(*arguments)[0].is_string()) {
    return bad_params("params.arguments is not a uri, a position and a version");
  }
  expected<text_position> at = read_position((*arguments)[1], "params.arguments[1]");
  if (!at) return at.error();
  // The uri is copied, so these arguments do not depend on the message afterwards. With two
  // arguments the version stays empty; a third that is there must be an integer, and null is
  // refused.
  show_note_arguments read{(*arguments)[0].get<std::string>(), *at, std::nullopt};
  if (arguments->size() == 3) {
    expected<std::int64_t> made =
        read_integer((*arguments)[2], "params.arguments[2]", min_integer, max_uinteger);
    if (!made) return made.error();
    read.version = *made;
  }
  return read;
}

expected<text_change> read_change(json& entry, const std::string& path) {
  expected<json*> text = member_string(entry, "text", path);
  if (!text) return text.error();
  // Starts as a replacement of the whole text, which an entry without a range means; a range turns
  // it into a change of that part.
  text_change change{true, {}, {}};
  if (const json* range = optional_member(&entry, {"range"})) {
    expected<text_range> r = read_range(*range, path + ".range");
    if (!r) return r.error();
    change.whole = false;
    change.range = *r;
  }
  // Moved last, once nothing more can fail, so an entry with a bad range keeps its text. After
  // this the entry's text must not be read again.
  change.text = std::move((*text)->get_ref<std::string&>());
  return change;
}

action_kinds kinds_named(const std::string& name) {
  action_kinds found = 0;
  for (const named_kind& n : action_kind_names) {
    if (name == n.name) found |= kind_bit(n.kind);
  }
  return found;
}

action_kinds read_wanted_kinds(const json* context) {
  const json* only = optional_member(context, {"only"});
  // An array that is empty or names nothing known is still an answer: it falls through to the loop
  // and gives no kinds, not all of them.
  if (only == nullptr || !only->is_array()) {
    const json* trigger = optional_member(context, {"triggerKind"});
    bool automatic = trigger != nullptr && trigger->is_number_integer() && *trigger == 2;
    return automatic ? quick_fix_kinds : all_kinds;
  }
  action_kinds wanted = 0;
  for (const json& k : *only) {
    if (!k.is_string()) continue;
    for (const named_kind& n : action_kind_names) {
      // An asked kind takes in the ones below it: source gives both renumber and sort,
      // source.fixAll only renumber.
      if (within(n.name, k.get_ref<const std::string&>())) wanted |= kind_bit(n.kind);
    }
  }
  return wanted;
}

std::vector<reported_diagnostic> read_reported(const json* context) {
  std::vector<reported_diagnostic> reported;
  const json* list = optional_member(context, {"diagnostics"});
  if (list == nullptr || !list->is_array()) return reported;
  reported.reserve(list->size());
  // Adds one entry for each diagnostic, even one with no usable code or message, so that the
  // entries keep the list's count and order. A code that is a number leaves the kind unset.
  for (const json& d : *list) {
    const json* code = optional_member(&d, {"code"});
    const json* said = optional_member(&d, {"message"});
    reported_diagnostic r;
    if (code != nullptr && code->is_string()) {
      r.what = warning_of_code(code->get_ref<const std::string&>());
    }
    if (said != nullptr && said->is_string()) r.message = said->get_ref<const std::string&>();
    reported.push_back(std::move(r));
  }
  return reported;
}

namespace {

expected<std::uint64_t> offset_at(const document& doc, text_position p, encoding enc,
                                  const char* path) {
  // A position that falls within a character is refused rather than moved to a neighbouring
  // offset, so the client learns of the mismatch.
  offset_result r = doc.offset_of(p, enc);
  if (r.error != position_error::none) {
    return bad_params(std::string(path) + " is inside a character");
  }
  return r.offset;
}

}  // namespace

expected<std::uint64_t> read_offset(const json& params, const document& doc, encoding enc) {
  expected<const json*> position = member(params, "position", "params");
  if (!position) return position.error();
  expected<text_position> p = read_position(**position, "params.position");
  if (!p) return p.error();
  return offset_at(doc, *p, enc, "params.position");
}

expected<byte_span> read_span(const json& params, const document& doc, encoding enc) {
  expected<const json*> range = member(params, "range", "params");
  if (!range) return range.error();
  expected<text_range> r = read_range(**range, "params.range");
  if (!r) return r.error();
  expected<std::uint64_t> from = offset_at(doc, r->start, enc, "params.range.start");
  if (!from) return from.error();
  expected<std::uint64_t> to = offset_at(doc, r->end, enc, "params.range.end");
  if (!to) return to.error();
  // The client may send the ends in either order: offsets 40 and 12 give the span from 12 to 40.
  return byte_span{std::min(*from, *to), std::max(*from, *to)};
}

expected<std::vector<text_change>> read_changes(json& params, captured_changes& captured) {
  expected<json*> list = member(params, "contentChanges", "params");
  if (!list) return list.error();
  if (!(*list)->is_array()) return bad_params("params.contentChanges is not an array");
  // What was captured during parsing wins over the value in the message, and its error is tested
  // first, so changes read before a bad entry are not returned. Returning them moves them out, so
  // captured gives them only once.
  if (captured.error) return *captured.error;
  if (captured.captured) return std::move(captured.changes);
  std::vector<text_change> changes;
  changes.reserve((*list)->size());
  for (std::size_t i = 0; i < (*list)->size(); ++i) {
    expected<text_change> change =
        read_change((**list)[i], "params.contentChanges[" + std::to_string(i) + "]");
    // One bad entry drops the changes gathered so far. Their texts have already left the message,
    // so params cannot be read for them a second time.
    if (!change) return change.error();
    changes.push_back(std::move(*change));
  }
  return changes;
}

std::string change_refusal(const std::string& uri, const change_result& r, std::size_t count,
                           std::int64_t version) {
  // The index of the failed change counts from 0 and the message from 1: failed 1 with a count of
  // 3 reads as change 2 of 3.
  return uri + ": change " + std::to_string(r.failed + 1) + " of " + std::to_string(count) +
         " is refused: " +
         (r.error == position_error::reversed ? "its range ends before it starts"
                                              : "its range has an end inside a character") +
         "; the document was at version " + std::to_string(version);
}

// A request without a context is accepted: the null is passed on and gives all kinds and no
// diagnostics.
action_request read_action_request(const json& params, byte_span range, const client_options& c) {
  const json* context = optional_member(&params, {"context"});
  return {range, read_wanted_kinds(context), read_reported(context), !c.resolve_edits,
          c.disabled_actions};
}

}  // namespace fnrenum::lsp
