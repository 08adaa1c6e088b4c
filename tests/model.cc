/*
 * Renumbers footnotes in two passes over the lines of the input. The first finds the marker line
 * and numbers the definitions after it in order; the second rewrites the references of all lines,
 * definitions included, from that table. It takes two because the body cites notes before they are
 * defined.
 */
#include "model.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace fnrenum {

namespace {

// The views point into the text, which must outlive them. A final "\n" adds no empty line:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) lf = text.size();
    lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  return lines;
}

bool digit(char c) {
  return c >= '0' && c <= '9';
}

// A reference starting at line[at]: "[", digits, "]". Returns its length, or 0.
std::size_t reference_at(std::string_view line, std::size_t at) {
  if (at >= line.size() || line[at] != '[') return 0;
  std::size_t i = at + 1;
  while (i < line.size() && digit(line[i])) ++i;
  if (i == at + 1 || i >= line.size() || line[i] != ']') return 0;
  return i + 1 - at;
}

// The footnote number of the digits, or nothing when they exceed 2147483647.
std::optional<std::int32_t> convert(std::string_view digits) {
  std::int64_t v = 0;
  for (char c : digits) {
    v = v * 10 + (c - '0');
    // Checked at each digit, so v stays small enough that no run of digits overflows it.
    if (v > 2147483647) return std::nullopt;
  }
  return static_cast<std::int32_t>(v);
}

}  // namespace

std::string model_renumber(std::string_view input) {
  std::vector<std::string_view> lines = split_lines(input);
  // With no marker this stays past the end, the table stays empty and references keep their
  // numbers.
  std::size_t marker = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "@footnote:") {
      marker = i;
      break;
    }
  }
  std::map<std::int32_t, std::uint64_t> table;
  std::uint64_t next_number = 1;
  for (std::size_t i = marker + 1; i < lines.size(); ++i) {
    std::size_t len = reference_at(lines[i], 0);
    if (len == 0) continue;
    // Each definition takes a number, and a repeated one replaces the earlier: [3], [1], [3] map 3
    // to 3 and 1 to 2.
    if (auto n = convert(lines[i].substr(1, len - 2))) table[*n] = next_number++;
  }
  std::string out;
  for (std::string_view line : lines) {
    std::size_t i = 0;
    while (i < line.size()) {
      std::size_t len = reference_at(line, i);
      if (len == 0) {
        out += line[i++];
        continue;
      }
      std::string_view digits = line.substr(i + 1, len - 2);
      if (auto n = convert(digits)) {
        auto it = table.find(*n);
        // An undefined number is written from its value, so "[007]" comes out as "[7]".
        out += "[" + std::to_string(it != table.end() ? it->second : std::uint64_t(*n)) + "]";
      } else {
        out.append(line.substr(i, len));
      }
      i += len;
    }
    out += '\n';
  }
  return out;
}

}  // namespace fnrenum
