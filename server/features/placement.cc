#include "placement.h"

#include <algorithm>
#include <vector>

#include "edits.h"
#include "line_index.h"

namespace fnrenum::lsp {

namespace {

using reference = footnote_index::reference;

// The spaces or tab between a definition line's "]" and its text, or one space.
std::string separator(const document_view& d, std::uint32_t def) {
  const std::string& text = d.doc.text();
  std::uint64_t from = footnote_index::end_at(text, d.notes.definitions()[def].offset);
  std::uint64_t to = from;
  while (to < text.size() && (text[to] == ' ' || text[to] == '\t')) ++to;
  return to > from ? text.substr(from, to - from) : " ";
}

// A section with no definition line: the note goes right after the marker line, set off by a
// blank line from a line that follows it, or with a marker line at the end of a document that
// has none.
definition_spot first_definition(const document_view& d, const std::string& line,
                                 const std::string& eol) {
  const std::string& text = d.doc.text();
  if (!d.notes.has_section()) {
    std::string added = "@footnote:" + eol + line;
    return {text.size(), ends_with_line_end(text) ? added + eol : eol + added};
  }
  std::uint64_t at = d.notes.section();
  if (at == text.size() && !ends_with_line_end(text)) return {at, eol + line};
  // Lines of the section that belong to no note stay so: a blank line sets them off.
  if (at < text.size() && !blank_line(std::string_view(text).substr(at, d.doc.line_end(at) - at))) {
    return {at, line + eol + eol};
  }
  return {at, line + eol};
}

// The definition line's spot after note `after`, with `eol` for the line ends it adds.
definition_spot spot_after(const document_view& d, std::optional<std::uint32_t> after,
                           const std::string& mark, const std::string& eol) {
  const auto& defs = d.notes.definitions();
  if (defs.empty()) return first_definition(d, mark + " ", eol);
  const std::string& text = d.doc.text();
  auto n = static_cast<std::uint32_t>(defs.size());
  if (!after) {
    // Before the first block.
    std::string line = mark + separator(d, 0) + eol;
    return {defs[0].offset, n > 1 && set_off(d, 0) ? line + eol : line};
  }
  std::uint32_t b = *after;
  std::uint64_t at = block_end(d, b);
  // The new line is set off as block b is from the next one, or, b being the last, as the one
  // before is from b.
  bool apart = b + 1 < n ? at < defs[b + 1].offset : b > 0 && set_off(d, b - 1);
  std::string line = mark + separator(d, b);
  if (at == text.size() && !ends_with_line_end(text)) {
    return {at, eol + (apart ? eol : "") + line};
  }
  return {at, (apart ? eol : "") + line + eol};
}

}  // namespace

place_after_edit end_of_definition(std::uint64_t offset, const std::string& lines,
                                   std::size_t mark_at) {
  const char* base = lines.data();
  const char* end = base + lines.size();
  line_end_finder ends(end);
  std::uint64_t down = 0;
  const char* p = base;
  for (const char* e = ends.next(p); e < base + mark_at; e = ends.next(p)) {
    ++down;
    p = e + line_end_at(e, end);
  }
  const char* line_end = ends.next(base + mark_at);
  return {offset, down, static_cast<std::uint64_t>(line_end - (base + mark_at))};
}

std::uint64_t body_end(const document_view& d) {
  return d.notes.has_section() ? d.notes.marker() : d.doc.text().size() + 1;
}

bool set_off(const document_view& d, std::uint32_t def) {
  return block_end(d, def) < d.notes.definitions()[def + 1].offset;
}

std::uint64_t block_end(const document_view& d, std::uint32_t def) {
  const std::string& text = d.doc.text();
  const auto& defs = d.notes.definitions();
  std::uint64_t limit = def + 1 < defs.size() ? defs[def + 1].offset : text.size();
  const char* base = text.data();
  const char* end = base + text.size();
  line_end_finder ends(end);
  const char* e = ends.next(base + defs[def].offset);
  for (const char* p = e + line_end_at(e, end); p < base + limit; p = e + line_end_at(e, end)) {
    e = ends.next(p);
    if (blank_line(std::string_view(p, static_cast<std::size_t>(e - p)))) {
      return static_cast<std::uint64_t>(p - base);
    }
  }
  return limit;
}

std::vector<std::optional<std::uint32_t>> last_cited_before(
    const document_view& d, const std::vector<std::uint64_t>& offsets) {
  std::vector<std::size_t> order(offsets.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return offsets[a] < offsets[b]; });
  std::vector<std::optional<std::uint32_t>> found(offsets.size());
  std::optional<std::uint32_t> last;
  auto next = order.begin();
  for (const reference& r : d.notes.references()) {
    for (; next != order.end() && offsets[*next] <= r.offset; ++next) found[*next] = last;
    if (next == order.end()) break;
    if (r.footnote != footnote_index::none && (!last || r.footnote > *last)) last = r.footnote;
  }
  for (; next != order.end(); ++next) found[*next] = last;
  return found;
}

definition_spot definition_spot_for(const document_view& d, std::uint64_t cited,
                                    const std::string& mark) {
  return definition_spot_after(d, last_cited_before(d, {cited}).front(), mark,
                               line_end_style(d.doc.text()));
}

definition_spot definition_spot_after(const document_view& d, std::optional<std::uint32_t> after,
                                      const std::string& mark, const std::string& eol) {
  definition_spot spot = spot_after(d, after, mark, eol);
  std::string fit = line_end_between(d.doc.text(), spot.offset, eol);
  return fit == eol ? spot : spot_after(d, after, mark, fit);
}

std::uint64_t pointed_at(const document& doc, byte_span range) {
  if (range.to == range.from || doc.line_of(range.to).start != range.to) return range.to;
  return doc.line_end(doc.line_of(range.to - 1).start);
}

}  // namespace fnrenum::lsp
