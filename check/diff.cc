/*
 * Compares two texts line by line at equal indexes and writes the differences as unified hunks.
 * Both texts are split, the indexes of unequal lines gathered, and these grouped into hunks with
 * their context. No line is matched with one at another index, so a hunk has the same start and
 * length on both sides.
 */
#include "diff.h"

#include <cstddef>
#include <vector>

namespace fnrenum::check {

namespace {

constexpr std::size_t context = 3;

// The text's lines, each with its line end; a last line without one is kept as it is.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

void append_line(std::string& out, char mark, std::string_view line) {
  out += mark;
  out += line;
  // Only a text's last line can lack its line end; the backslash line tells patch tools so.
  if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

}  // namespace

std::string unified_diff(const std::string& path, std::string_view before, std::string_view after) {
  std::vector<std::string_view> old_lines = lines_of(before), new_lines = lines_of(after);
  std::size_t n = old_lines.size() < new_lines.size() ? old_lines.size() : new_lines.size();
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < n; ++i) {
    if (old_lines[i] != new_lines[i]) changed.push_back(i);
  }
  if (changed.empty()) return "";
  std::string out = "--- " + path + "\n+++ " + path + "\n";
  for (std::size_t k = 0; k < changed.size();) {
    std::size_t from = changed[k] > context ? changed[k] - context : 0;
    std::size_t last = changed[k];
    while (k + 1 < changed.size() && changed[k + 1] - last <= 2 * context) last = changed[++k];
    ++k;
    std::size_t to = last + context + 1 < n ? last + context + 1 : n;
    std::string hunk;
    // Each run of changed lines as diff writes it: the old lines, then the new.
    for (std::size_t i = from; i < to;) {
      if (old_lines[i] == new_lines[i]) {
        append_line(hunk, ' ', old_lines[i++]);
        continue;
      }
      std::size_t run = i;
      while (run < to && old_lines[run] != new_lines[run]) ++run;
      for (std::size_t j = i; j < run; ++j) append_line(hunk, '-', old_lines[j]);
      for (std::size_t j = i; j < run; ++j) append_line(hunk, '+', new_lines[j]);
      i = run;
    }
    // Headers count from 1: from 7 and to 14 give "8,7".
    std::string count = std::to_string(from + 1) + "," + std::to_string(to - from);
    out += "@@ -" + count + " +" + count + " @@\n" + hunk;
  }
  return out;
}

}  // namespace fnrenum::check
