#include "line_index.h"

#include <algorithm>

namespace fnrenum::lsp {

std::uint64_t skip_lines(std::string_view text, std::uint64_t from, std::uint64_t count) {
  line_end_finder ends(text.data() + text.size());
  return skip_lines(text, from, count, ends);
}

std::uint64_t skip_lines(std::string_view text, std::uint64_t from, std::uint64_t count,
                         line_end_finder& ends) {
  const char* end = text.data() + text.size();
  const char* s = text.data() + from;
  for (; count > 0; --count) {
    const char* e = ends.next(s);
    s = e + line_end_at(e, end);
  }
  return static_cast<std::uint64_t>(s - text.data());
}

line_at walk_to(std::string_view text, line_at from, std::uint64_t offset) {
  const char* base = text.data();
  const char* end = base + text.size();
  // Line ends are looked for up to the offset only: on a long line, a walk costs the bytes it
  // crosses, not the rest of the line.
  const char* limit = base + std::min<std::uint64_t>(offset, text.size());
  if (base + from.start >= limit) return from;
  line_end_finder ends(limit);
  for (;;) {
    const char* e = ends.next(base + from.start);
    if (e == limit) return from;
    auto next = static_cast<std::uint64_t>(e - base) + line_end_at(e, end);
    if (next > offset) return from;
    from = {from.line + 1, next};
  }
}

std::uint64_t line_index::scan(std::string_view text, point after, std::uint64_t limit,
                               bool inclusive, std::vector<point>& out) const {
  const char* base = text.data();
  const char* end = base + text.size();
  const char* p = base + after.offset;
  line_end_finder ends(end);
  std::uint64_t found = 0;
  point last = after;
  for (;;) {
    const char* e = ends.next(p);
    if (e == end) break;
    const char* s = e + line_end_at(e, end);
    auto at = static_cast<std::uint64_t>(s - base);
    if (at > limit || (at == limit && !inclusive)) break;
    ++found;
    std::uint64_t line = after.line + found;
    if (line - last.line == spacing || at - last.offset >= spacing_bytes) {
      last = {line, at};
      out.push_back(last);
    }
    p = s;
  }
  return found;
}

void line_index::build(std::string_view text) {
  points_.clear();
  points_.push_back({0, 0});
  lines_ = 1 + scan(text, {0, 0}, text.size(), true, points_);
}

std::uint64_t line_index::line_starts_in(std::string_view text, std::uint64_t from,
                                         std::uint64_t to) {
  std::uint64_t n = 0;
  for (std::uint64_t s = from == 0 ? 1 : from; s <= to && s <= text.size(); ++s) {
    char c = text[s - 1];
    n += c == '\n' || (c == '\r' && (s == text.size() || text[s] != '\n'));
  }
  return n;
}

void line_index::replaced(std::string_view text, std::uint64_t from, std::uint64_t old_to,
                          std::uint64_t new_to, std::uint64_t lost) {
  if (lost == 0 && line_starts_in(text, from, new_to) == 0) {
    // No line starts or ends: the points past the range only move.
    auto p = std::upper_bound(points_.begin(), points_.end(), old_to,
                              [](std::uint64_t o, const point& q) { return o < q.offset; });
    for (; p != points_.end(); ++p) p->offset = p->offset - old_to + new_to;
    return;
  }
  // A line start s stays one when the bytes at s - 1 and s are not in the replaced range: the
  // last point before `from` (or the text's start), and the first at old_to + 1 or later.
  auto first_after = std::lower_bound(points_.begin(), points_.end(), old_to + 1,
                                      [](const point& p, std::uint64_t o) { return p.offset < o; });
  auto before = std::lower_bound(points_.begin(), points_.end(), from,
                                 [](const point& p, std::uint64_t o) { return p.offset < o; });
  if (before != points_.begin()) --before;
  point start = *before;
  std::vector<point> rebuilt;
  if (first_after == points_.end()) {
    std::uint64_t found = scan(text, start, text.size(), true, rebuilt);
    points_.erase(before + 1, points_.end());
    points_.insert(points_.end(), rebuilt.begin(), rebuilt.end());
    lines_ = start.line + found + 1;
    return;
  }
  // Offsets past the replaced range move by the change in length, lines by the change in
  // line count between the two points.
  std::uint64_t limit = first_after->offset + new_to - old_to;
  std::uint64_t found = scan(text, start, limit, false, rebuilt);
  std::uint64_t old_lines = first_after->line - start.line;
  std::uint64_t new_lines = found + 1;
  for (auto p = first_after; p != points_.end(); ++p) {
    p->line = p->line - old_lines + new_lines;
    p->offset = p->offset - old_to + new_to;
  }
  lines_ = lines_ - old_lines + new_lines;
  auto keep = points_.erase(before + 1, first_after);
  points_.insert(keep, rebuilt.begin(), rebuilt.end());
}

std::uint64_t line_index::line_start(std::string_view text, std::uint64_t line) const {
  auto p = std::upper_bound(points_.begin(), points_.end(), line,
                            [](std::uint64_t l, const point& q) { return l < q.line; });
  --p;
  return skip_lines(text, p->offset, line - p->line);
}

line_at line_index::line_of(std::string_view text, std::uint64_t offset) const {
  auto p = std::upper_bound(points_.begin(), points_.end(), offset,
                            [](std::uint64_t o, const point& q) { return o < q.offset; });
  --p;
  return walk_to(text, {p->line, p->offset}, offset);
}

}  // namespace fnrenum::lsp
