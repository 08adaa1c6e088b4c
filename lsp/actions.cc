#include "actions.h"

#include <algorithm>
#include <string>
#include <vector>

#include "line_index.h"
#include "warnings.h"

namespace fnrenum::lsp {

namespace {

using reference = footnote_index::reference;

// Whether an action of `kind` is one that context.only asks for: that kind or one above it.
bool wanted(const json* context, const std::string& kind) {
  const json* only = optional_member(context, {"only"});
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
}

// The line end the document's first line ends with, "\n" when it has none.
std::string line_end_style(const std::string& text) {
  const char* end = text.data() + text.size();
  line_end_finder ends(end);
  const char* e = ends.next(text.data());
  return e == end ? "\n" : std::string(e, line_end_at(e, end));
}

bool ends_with_line_end(const std::string& text) {
  return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

// One edit, by offsets in the document as it stands.
struct offset_edit {
  std::uint64_t from;
  std::uint64_t to;
  std::string text;
};

// The edit, over its digits, that makes r read as renumbering writes it with number n, where
// it does not already.
void renumber_edit(std::string_view text, const reference& r, std::uint64_t n,
                   std::vector<offset_edit>& edits) {
  if (footnote_index::stands_as(text, r, n)) return;
  edits.push_back({r.offset + 1, footnote_index::end_of(text, r) - 1, std::to_string(n)});
}

void write_edit(json_writer& w, text_position from, text_position to, std::string_view text) {
  w.begin_object();
  w.key("range");
  write_range(w, from, to);
  w.member("newText", text);
  w.end_object();
}

// The TextEdits of edits in document order, as a JSON array; inserts at one offset keep their
// order.
std::string text_edits(const document& doc, encoding enc, std::vector<offset_edit>& edits) {
  std::stable_sort(edits.begin(), edits.end(),
                   [](const offset_edit& a, const offset_edit& b) { return a.from < b.from; });
  position_cursor at(doc, enc);
  json_writer w;
  w.begin_array();
  for (const offset_edit& e : edits) {
    text_position from = at.at_offset(e.from);
    write_edit(w, from, at.at_offset(e.to), e.text);
  }
  w.end_array();
  return w.take();
}

// Opens a CodeAction with its title, kind and edit; the caller adds what else it has and
// closes it.
void begin_action(json_writer& w, const document_view& d, const client_options& c,
                  std::string_view title, const char* kind, std::string_view edits) {
  w.begin_object();
  w.member("title", title);
  w.member("kind", kind);
  w.key("edit");
  write_workspace_edit(w, c, d.uri, d.doc.version(), edits);
}

// A footnote number that no reference in the document names: one of the first
// references().size() + 1 numbers from 1 is free.
std::uint32_t unused_number(const footnote_index& notes) {
  std::vector<bool> used(notes.references().size() + 2);
  for (const reference& r : notes.references()) {
    if (r.number < used.size()) used[r.number] = true;
  }
  std::uint32_t n = 1;
  while (used[n]) ++n;
  return n;
}

// The action that inserts a footnote at `at` in the body; none when `at` is not in the body, is
// inside a reference, or the renumbered text would not hold the new reference.
void insert_reference_text(json_writer& w, const document_view& d, const client_options& c,
                           analyser& a, std::uint64_t at) {
  const std::string& text = d.doc.text();
  const footnote_index& notes = d.notes;
  std::uint64_t body_end = notes.has_section() ? notes.marker() : text.size() + 1;
  if (at >= body_end) return;
  const reference* on = notes.at(text, at);
  if (on != nullptr && on->offset < at && at < footnote_index::end_of(text, *on)) {
    return;
  }

  // The new note is written with a number no other has, then renumbered with the rest.
  const std::string eol = line_end_style(text);
  const std::string mark = reference_text(unused_number(notes));
  std::uint64_t place;
  std::string lines;  // the definition line, with the marker line or a line end where needed
  if (const reference* next = notes.next_defined(at, body_end)) {
    place = notes.definitions()[next->footnote].offset;
    lines = mark + " " + eol;
  } else {
    place = text.size();
    std::string added = notes.has_section() ? mark + " " : "@footnote:" + eol + mark + " ";
    lines = ends_with_line_end(text) ? added + eol : eol + added;
  }
  std::string changed;
  changed.reserve(text.size() + mark.size() + lines.size());
  changed.append(text, 0, at);
  changed += mark;
  changed.append(text, at, place - at);
  changed += lines;
  changed.append(text, place, std::string::npos);

  footnote_index renumbered;
  bool indexed = false;
  if (a.index(changed, &renumbered, &indexed).what != outcome::ok || !indexed) return;
  const auto& before = notes.references();
  const auto& after = renumbered.references();
  if (after.size() != before.size() + 2) return;
  std::uint64_t new_reference = at;
  std::uint64_t new_definition = place + mark.size() + lines.find(mark);
  std::vector<offset_edit> edits;
  std::uint64_t written = 0;
  std::size_t i = 0;
  for (const reference& r : after) {
    if (r.offset == new_reference || r.offset == new_definition) {
      written = renumbered.written(r);
      continue;
    }
    if (i == before.size()) return;
    const reference& old = before[i++];
    std::uint64_t moved = old.offset + (old.offset >= at ? mark.size() : 0) +
                          (old.offset >= place ? lines.size() : 0);
    if (moved != r.offset) return;
    renumber_edit(text, old, renumbered.written(r), edits);
  }
  if (i != before.size() || written == 0) return;
  std::string final_mark = reference_text(written);
  lines.replace(lines.find(mark), mark.size(), final_mark);
  // At the end of a document without notes the two meet: one edit, as clients may order two
  // inserts at one place either way.
  if (at == place) {
    edits.push_back({at, at, final_mark + lines});
  } else {
    edits.push_back({at, at, final_mark});
    edits.push_back({place, place, std::move(lines)});
  }
  begin_action(w, d, c, "Insert a footnote here", insert_kind, text_edits(d.doc, c.enc, edits));
  w.end_object();
}

// "Add a definition for [N]" for each number that references in [from, to] name and no
// definition carries, with the client's diagnostics that report it.
void add_definitions(json_writer& w, const document_view& d, const client_options& c,
                     const action_request& req) {
  const std::string& text = d.doc.text();
  const footnote_index& notes = d.notes;
  if (!notes.has_section()) return;
  // A range over a whole manuscript would list every undefined number; the first few, in
  // document order, are what a menu can show.
  std::vector<std::uint32_t> numbers;
  auto consider = [&](const reference& r) {
    if (r.footnote == footnote_index::none &&
        std::find(numbers.begin(), numbers.end(), r.number) == numbers.end()) {
      numbers.push_back(r.number);
    }
  };
  if (const reference* r = notes.at(text, req.from)) consider(*r);
  const auto& refs = notes.references();
  auto it = std::upper_bound(refs.begin(), refs.end(), req.from,
                             [](std::uint64_t o, const reference& r) { return o < r.offset; });
  for (; it != refs.end() && it->offset <= req.to && numbers.size() < most_definition_fixes; ++it) {
    consider(*it);
  }

  const std::string eol = line_end_style(text);
  const json* reported = optional_member(req.context, {"diagnostics"});
  for (std::uint32_t n : numbers) {
    std::string line = reference_text(n) + " ";
    std::vector<offset_edit> edit = {
        {text.size(), text.size(), ends_with_line_end(text) ? line + eol : eol + line}};
    begin_action(w, d, c, "Add a definition for " + reference_text(n), quickfix_kind,
                 text_edits(d.doc, c.enc, edit));
    warning missing{};
    missing.what = warning::names_no_footnote;
    missing.number = n;
    const std::string words = message(missing);
    bool any = false;
    if (reported != nullptr && reported->is_array()) {
      for (const json& diag : *reported) {
        const json* code = optional_member(&diag, {"code"});
        const json* said = optional_member(&diag, {"message"});
        if (code == nullptr || *code != code_of(warning::names_no_footnote) || said == nullptr ||
            *said != words) {
          continue;
        }
        if (!any) {
          w.key("diagnostics");
          w.begin_array();
          any = true;
        }
        w.raw(diag.dump(-1, ' ', false, json::error_handler_t::replace));
      }
    }
    if (any) w.end_array();
    w.member("isPreferred", true);
    w.end_object();
  }
}

}  // namespace

std::string renumber_edits(const document_view& d, const client_options& c) {
  std::vector<offset_edit> edits;
  for (const reference& r : d.notes.references()) {
    renumber_edit(d.doc.text(), r, d.notes.written(r), edits);
  }
  return text_edits(d.doc, c.enc, edits);
}

std::string code_actions(const document_view& d, const client_options& c, analyser& a,
                         bool renumbering_changes, const action_request& req) {
  json_writer w;
  w.begin_array();
  if (wanted(req.context, quickfix_kind)) add_definitions(w, d, c, req);
  if (wanted(req.context, insert_kind)) insert_reference_text(w, d, c, a, req.to);
  if (renumbering_changes && wanted(req.context, fix_all_kind)) {
    begin_action(w, d, c, "Renumber footnotes", fix_all_kind, renumber_edits(d, c));
    w.end_object();
  }
  w.end_array();
  return w.take();
}

}  // namespace fnrenum::lsp
