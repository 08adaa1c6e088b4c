/*
 * Works in passes over the split lines: find the marker, number the definitions after it, then
 * rewrite the references and note which footnotes they name. The numbering must be complete before
 * the rewriting starts, because references may stand above the definitions they name. Warnings are
 * gathered in the order the passes meet them and sorted only at the end, before the cut to 100.
 */
#include "model.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>

namespace fnrenum {

namespace {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // A final "\n" opens no further line, while "a\n\nb" gives three, the middle one empty. A "\r"
  // stays part of its line.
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
    // Checked after each digit, so v never passes 2147483647 * 10 + 9 and a long run of digits
    // can't overflow it.
    if (v > 2147483647) return std::nullopt;
  }
  return static_cast<std::int32_t>(v);
}

bool looks_like_marker(std::string_view line) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  std::string lower(line);
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return lower == "@footnote:";
}

struct found {
  std::uint64_t line;
  std::uint64_t column;
  int rank;
  std::uint64_t seq;
  std::string text;
};

}  // namespace

model_result model_renumber(std::string_view input) {
  std::vector<std::string_view> lines = split_lines(input);
  std::vector<found> warnings;
  auto warn = [&](std::size_t index, int rank, const std::string& text, std::size_t column = 1) {
    warnings.push_back({index + 1, column, rank, warnings.size(), text});
  };
  auto name = [](std::int32_t n) { return "[" + std::to_string(n) + "]"; };

  // lines.size() stands for no marker; the definition loop then has nothing to visit and table
  // stays empty.
  std::size_t marker = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "@footnote:") {
      marker = i;
      break;
    }
  }
  if (marker == lines.size()) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!looks_like_marker(lines[i])) continue;
      std::string text =
          "this line looks like the marker \"@footnote:\" but is not exactly it, so no footnotes "
          "are renumbered";
      if (!lines[i].empty() && lines[i].back() == '\r') {
        text += " (it ends with a carriage return: CRLF line ends?)";
      }
      warn(i, 3, text);
      break;
    }
  }

  std::map<std::int32_t, std::uint64_t> table;
  std::map<std::int32_t, std::size_t> first_line, last_line;
  std::set<std::size_t> definition_lines;
  std::uint64_t next_number = 1;
  for (std::size_t i = marker + 1; i < lines.size(); ++i) {
    std::size_t len = reference_at(lines[i], 0);
    if (len == 0) continue;
    auto n = convert(lines[i].substr(1, len - 2));
    if (!n) continue;
    definition_lines.insert(i);
    if (first_line.count(*n)) {
      warn(i, 0,
           "footnote " + name(*n) + " is defined again (first defined on line " +
               std::to_string(first_line[*n] + 1) + ")");
    } else {
      first_line[*n] = i;
    }
    last_line[*n] = i;
    // A later definition overrides: [5], [3], [5] set 5 to 1, 3 to 2, then 5 to 3. The labels are
    // rewritten from table too, so they come out as [3], [2], [3].
    table[*n] = next_number++;
  }
  if (marker < lines.size() && definition_lines.empty()) {
    warn(marker, 4,
         "the footnote section has no definition line (a definition line begins with a "
         "bracketed number in its first column)");
  }

  std::string out;
  std::set<std::int32_t> referenced, reported;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    std::string_view line = lines[l];
    std::size_t i = 0;
    while (i < line.size()) {
      std::size_t len = reference_at(line, i);
      if (len == 0) {
        // Only one character is passed over, so in "[[7]" the second bracket still starts a
        // reference.
        out += line[i++];
        continue;
      }
      std::string_view digits = line.substr(i + 1, len - 2);
      if (auto n = convert(digits)) {
        auto it = table.find(*n);
        // Numbers are printed afresh, so an undefined [007] becomes [7]; digits too large for
        // convert are copied unchanged below.
        out += "[" + std::to_string(it != table.end() ? it->second : std::uint64_t(*n)) + "]";
        // A definition's own label is no reference to it, but the same number further along that
        // line is.
        bool own = i == 0 && definition_lines.count(l);
        if (marker < lines.size() && !own) {
          if (it != table.end()) {
            referenced.insert(*n);
          } else if (reported.insert(*n).second) {
            warn(l, 2, "reference " + name(*n) + " names no footnote", i + 1);
          }
        }
      } else {
        out.append(line.substr(i, len));
      }
      i += len;
    }
    // Input without a final newline gains one; empty input has no lines and stays empty.
    out += '\n';
  }
  // Reported at the last definition, the one whose number references take.
  for (const auto& [n, l] : last_line) {
    if (!referenced.count(n)) warn(l, 1, "footnote " + name(n) + " is never referenced");
  }

  // Rank orders the kinds of warning on one line; seq then keeps the order found, so two unknown
  // references on a line stay left to right.
  std::sort(warnings.begin(), warnings.end(), [](const found& a, const found& b) {
    return std::tie(a.line, a.rank, a.seq) < std::tie(b.line, b.rank, b.seq);
  });
  model_result r;
  r.output = out;
  r.total = warnings.size();
  for (std::size_t i = 0; i < warnings.size() && i < 100; ++i) {
    r.warnings.push_back(std::to_string(warnings[i].line) + ":" +
                         std::to_string(warnings[i].column) + ": " + warnings[i].text);
  }
  return r;
}

}  // namespace fnrenum
