// A plain model of an open document's positions, for checking the document model against: the
// line starts found afresh byte by byte, and characters decoded one at a time.
#ifndef FNRENUM_TESTS_PLAIN_TEXT_H
#define FNRENUM_TESTS_PLAIN_TEXT_H

#include <cstdint>
#include <string>
#include <vector>

#include "document.h"

namespace fnrenum::lsp {

inline std::vector<std::uint64_t> plain_line_starts(const std::string& text) {
  std::vector<std::uint64_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      starts.push_back(i + 1);
    }
  }
  return starts;
}

inline offset_result plain_offset(const std::string& text, text_position p, encoding enc) {
  std::vector<std::uint64_t> starts = plain_line_starts(text);
  if (p.line >= starts.size()) return {text.size(), position_error::none, true};
  std::uint64_t at = starts[p.line];
  std::uint64_t end = at;
  while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
  std::uint64_t count = 0;
  while (count < p.character) {
    if (at == end) return {end, position_error::none, true};
    auto b = static_cast<unsigned char>(text[at]);
    std::uint64_t bytes = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
    std::uint64_t units = enc == encoding::utf8 ? bytes : bytes == 4 ? 2 : 1;
    if (count + units > p.character) return {at, position_error::inside_character, false};
    count += units;
    at += bytes;
  }
  return {at, position_error::none, false};
}

// The text with each line end as "\n".
inline std::string by_lines(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\r') {
      out += s[i];
    } else {
      out += '\n';
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    }
  }
  return out;
}

// The line ends of a text, in order.
inline std::string line_ends(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n' || c == '\r') out += c;
  }
  return out;
}

}  // namespace fnrenum::lsp

#endif
