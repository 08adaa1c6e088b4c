#include "navigation.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "scan.h"
#include "warnings.h"

namespace fnrenum::lsp {

namespace {

constexpr int symbol_kind_string = 15;
constexpr int completion_kind_reference = 18;

std::string_view trimmed(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Appends a line of a note to markdown so that it reads as the text it is. What marks emphasis,
// code, HTML, entities, strikethrough or a link's target is escaped, and so is what would open
// a heading, quote, list, rule or link definition at the line's start; other punctuation is
// left bare, for the clients that show markdown as it is written.
void append_markdown(std::string& out, std::string_view line) {
  std::size_t i = 0;
  if (!line.empty() && std::string_view("#>+-=[").find(line[0]) != std::string_view::npos) {
    out += '\\';
  }
  while (i < line.size() && is_digit(line[i])) out += line[i++];
  if (i > 0 && i < line.size() && (line[i] == '.' || line[i] == ')')) out += '\\';
  for (; i < line.size(); ++i) {
    char c = line[i];
    char next = i + 1 < line.size() ? line[i + 1] : '\0';
    bool escaped = std::string_view("\\`*_<~").find(c) != std::string_view::npos ||
                   (c == ']' && next == '(') || (c == '&' && (letter(next) || next == '#'));
    if (escaped) out += '\\';
    out += c;
  }
}

// Lines of text for a client that reads markdown or plain text.
class markup {
 public:
  explicit markup(bool markdown) : markdown_(markdown) {}

  void line(std::string_view s) {
    if (!value_.empty()) value_ += '\n';
    if (markdown_) {
      append_markdown(value_, s);
    } else {
      value_.append(s.data(), s.size());
    }
  }
  void paragraph_break() { value_ += '\n'; }
  bool empty() const { return value_.empty(); }

  // Writes the MarkupContent.
  void write(json_writer& w) const {
    w.begin_object();
    w.member("kind", markdown_ ? "markdown" : "plaintext");
    w.member("value", value_);
    w.end_object();
  }

 private:
  bool markdown_;
  std::string value_;
};

// The lines of a note's text, each trimmed, the empty ones left out.
std::vector<std::string_view> note_text(const document_view& d, std::uint32_t def) {
  std::vector<std::string_view> lines;
  for (std::string_view line : d.notes.note_lines(d.doc.text(), def)) {
    line = trimmed(line);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The note's text on one line, its lines joined by spaces.
std::string one_line(const std::vector<std::string_view>& lines) {
  std::string s;
  for (std::string_view line : lines) {
    if (!s.empty()) s += ' ';
    s.append(line.data(), line.size());
  }
  return s;
}

// At most `limit` characters of UTF-8 text, the last of them "…" when it is cut.
std::string cut(std::string s, std::size_t limit) {
  std::size_t chars = 0;
  std::size_t keep = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xc0) == 0x80) continue;
    if (chars == limit - 1) keep = i;
    if (++chars > limit) {
      s.resize(keep);
      return s + "\u2026";
    }
  }
  return s;
}

void write_span(json_writer& w, position_cursor& at, std::uint64_t from, std::uint64_t to) {
  text_position start = at.at_offset(from);
  write_range(w, start, at.at_offset(to));
}

void write_reference(json_writer& w, const document_view& d, position_cursor& at,
                     const footnote_index::reference& r) {
  write_span(w, at, r.offset, footnote_index::end_of(d.doc.text(), r));
}

footnote_index::reference leading_reference(const footnote_index::definition& def) {
  return {def.offset, def.number, footnote_index::none};
}

void write_location(json_writer& w, const document_view& d, position_cursor& at,
                    const footnote_index::reference& r) {
  w.begin_object();
  w.member("uri", d.uri);
  w.key("range");
  write_reference(w, d, at, r);
  w.end_object();
}

// The definition line that the position on reference r shows: its own when it leads one, else
// the one its number belongs to.
std::uint32_t shown_definition(const document_view& d, const footnote_index::reference& r) {
  std::uint32_t own = d.notes.leading(r);
  return own != footnote_index::none ? own : r.footnote;
}

}  // namespace

std::string hover(const document_view& d, const client_options& c, std::uint64_t offset) {
  const footnote_index::reference* r = d.notes.at(d.doc.text(), offset);
  if (r == nullptr) return "null";
  markup text(c.hover_markdown);
  std::uint32_t def = shown_definition(d, *r);
  if (def == footnote_index::none) {
    warning w{};
    w.what = warning::names_no_footnote;
    w.number = r->number;
    text.line(message(w));
  } else {
    std::uint64_t written = d.notes.written(*r);
    std::vector<std::string_view> lines = note_text(d, def);
    if (written != r->number || lines.empty()) {
      std::string head = "footnote " + reference_text(r->number);
      if (written != r->number) head += ", " + reference_text(written) + " once renumbered";
      text.line(head);
      if (!lines.empty()) text.paragraph_break();
    }
    for (std::string_view line : lines) text.line(line);
  }
  position_cursor at(d.doc, c.enc);
  json_writer w;
  w.begin_object();
  w.key("contents");
  text.write(w);
  w.key("range");
  write_reference(w, d, at, *r);
  w.end_object();
  return w.take();
}

std::string definition(const document_view& d, const client_options& c, std::uint64_t offset) {
  const footnote_index::reference* r = d.notes.at(d.doc.text(), offset);
  if (r == nullptr) return "null";
  std::uint32_t def = shown_definition(d, *r);
  if (def == footnote_index::none) return "null";
  position_cursor at(d.doc, c.enc);
  json_writer w;
  write_location(w, d, at, leading_reference(d.notes.definitions()[def]));
  return w.take();
}

std::string references(const document_view& d, const client_options& c, std::uint64_t offset,
                       bool declarations) {
  const footnote_index::reference* r = d.notes.at(d.doc.text(), offset);
  if (r == nullptr) return "null";
  position_cursor at(d.doc, c.enc);
  json_writer w;
  w.begin_array();
  for (const footnote_index::reference& other : d.notes.references()) {
    if (other.number != r->number) continue;
    if (!declarations && d.notes.leading(other) != footnote_index::none) continue;
    write_location(w, d, at, other);
  }
  w.end_array();
  return w.take();
}

std::string document_symbols(const document_view& d, const client_options& c) {
  position_cursor at(d.doc, c.enc);
  json_writer w;
  w.begin_array();
  const auto& defs = d.notes.definitions();
  for (std::uint32_t i = 0; i < defs.size(); ++i) {
    std::string name = reference_text(defs[i].number);
    std::string text = one_line(note_text(d, i));
    if (!text.empty()) name += " " + cut(std::move(text), symbol_text_limit);
    w.begin_object();
    w.member("name", name);
    w.member("kind", symbol_kind_string);
    if (c.hierarchical_symbols) {
      w.key("range");
      write_span(w, at, defs[i].offset, d.doc.line_end(defs[i].offset));
      w.key("selectionRange");
      write_reference(w, d, at, leading_reference(defs[i]));
    } else {
      w.key("location");
      w.begin_object();
      w.member("uri", d.uri);
      w.key("range");
      write_span(w, at, defs[i].offset, d.doc.line_end(defs[i].offset));
      w.end_object();
    }
    w.end_object();
  }
  w.end_array();
  return w.take();
}

std::string completion(const document_view& d, const client_options& c, std::uint64_t offset) {
  const std::string& text = d.doc.text();
  std::uint64_t start = d.doc.line_of(offset).start;
  std::uint64_t from = offset;
  while (from > start && is_digit(text[from - 1])) --from;
  if (from == start || text[from - 1] != '[') return "null";
  // Digits after the cursor that a "]" closes are the rest of the number being written.
  std::uint64_t to = offset;
  while (to < text.size() && is_digit(text[to])) ++to;
  to = to < text.size() && text[to] == ']' ? to + 1 : offset;

  position_cursor at(d.doc, c.enc);
  json_writer range;
  write_span(range, at, from, to);
  const std::string edit_range = range.take();
  json_writer w;
  w.begin_object();
  w.member("isIncomplete", false);
  w.key("items");
  w.begin_array();
  const auto& defs = d.notes.definitions();
  for (std::uint32_t i = 0; i < defs.size(); ++i) {
    if (defs[i].last != i) continue;
    std::string label = std::to_string(defs[i].number);
    std::vector<std::string_view> lines = note_text(d, i);
    char order[16];
    std::snprintf(order, sizeof order, "%010u", i);
    w.begin_object();
    w.member("label", label);
    w.member("kind", completion_kind_reference);
    w.member("sortText", order);
    w.member("filterText", label + " " + one_line(lines));
    w.key("textEdit");
    w.begin_object();
    w.key("range");
    w.raw(edit_range);
    w.member("newText", label + "]");
    w.end_object();
    if (!lines.empty()) {
      // A note is plain text, and shown as it is written: a client's preview of markdown may
      // show its escapes.
      markup doc(false);
      for (std::string_view line : lines) doc.line(line);
      w.key("documentation");
      doc.write(w);
    }
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return w.take();
}

}  // namespace fnrenum::lsp
