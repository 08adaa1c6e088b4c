#include "markup.h"

#include "scan.h"

namespace fnrenum::lsp {

namespace {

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

}  // namespace

void markup::line(std::string_view s) {
  if (!value_.empty()) value_ += '\n';
  if (markdown_) {
    append_markdown(value_, s);
  } else {
    value_.append(s.data(), s.size());
  }
}

void markup::write(json_writer& w) const {
  w.begin_object();
  w.member("kind", markdown_ ? "markdown" : "plaintext");
  w.member("value", value_);
  w.end_object();
}

}  // namespace fnrenum::lsp
