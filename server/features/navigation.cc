/*
 * Answers hover, go to definition, references, outline and completion by asking a note_index, so
 * the code here doesn't depend on how a format writes its notes. The queries at an existing label
 * start from n.at(offset), whose place leads on either by its definition or by its key; completion
 * starts from label_written_at instead, and the outline walks the definitions. The functions keep
 * no state between calls. Note text shown on one line goes through one_line first and then cut.
 */
#include "navigation.h"

#include <algorithm>

#include "scan.h"
#include "unicode.h"
#include "words.h"

namespace fnrenum::lsp {

std::string one_line(const std::vector<std::string_view>& lines) {
  std::string s;
  for (std::string_view line : lines) {
    if (!s.empty()) s += ' ';
    s.append(line.data(), line.size());
  }
  return s;
}

// An empty string passes, and completion relies on that: with nothing typed yet, by_word is false.
bool all_digits(std::string_view s) {
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// Counts characters by their lead bytes, so a cut never splits one. `keep` is where the last
// allowed character starts, since "…" takes its place: with limit 3, "abc" stays whole and "abcd"
// becomes "ab…". The limit must be at least 1.
std::string cut(std::string s, std::size_t limit) {
  std::size_t chars = 0;
  std::size_t keep = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (continuation(s[i])) continue;
    if (chars == limit - 1) keep = i;
    if (++chars > limit) {
      s.resize(keep);
      return s + "\u2026";
    }
  }
  return s;
}

namespace {

// The heading of a defined note's hover: its label, and the label it takes once renumbered
// when that differs; none when the note's lines say all.
std::string hover_heading(const note_index::place& p, bool has_lines) {
  if (p.relabeled.empty() && has_lines) return {};
  std::string head = "footnote " + p.label;
  if (!p.relabeled.empty()) head += ", " + p.relabeled + " once renumbered";
  return head;
}

}  // namespace

std::optional<hover_text> hover(const note_index& n, std::uint64_t offset) {
  std::optional<note_index::place> p = n.at(offset);
  if (!p) return std::nullopt;
  hover_text h{p->span, {}, {}};
  if (p->definition == note_index::none) {
    h.heading = "reference " + p->label + " names no footnote";
  } else {
    // A note without text gives no lines, and the heading then names the footnote, so that the
    // hover isn't blank.
    h.lines = n.note_lines(p->definition);
    h.heading = hover_heading(*p, !h.lines.empty());
  }
  return h;
}

std::optional<byte_span> definition(const note_index& n, std::uint64_t offset) {
  std::optional<note_index::place> p = n.at(offset);
  if (!p || p->definition == note_index::none) return std::nullopt;
  return n.label_span(p->definition);
}

std::optional<std::vector<byte_span>> references(const note_index& n, std::uint64_t offset,
                                                 bool declarations) {
  std::optional<note_index::place> p = n.at(offset);
  // The test is on the key, not the definition: a reference that names no footnote can still have
  // others like it to find.
  if (!p || p->key == note_index::none) return std::nullopt;
  std::vector<byte_span> found;
  n.each_place_of(p->key, [&](byte_span span, bool defines) {
    if (declarations || !defines) found.push_back(span);
  });
  return found;
}

std::vector<outline_entry> outline(const note_index& n) {
  std::vector<outline_entry> entries;
  std::uint32_t count = n.definition_count();
  std::uint32_t shown = std::min<std::uint32_t>(count, most_outline_entries);
  entries.reserve(shown + 1);
  auto entry = [&](std::uint32_t d, std::string name) {
    byte_span label = n.label_span(d);
    entries.push_back({std::move(name), {label.from, n.doc().line_end(label.from)}, label});
  };
  for (std::uint32_t d = 0; d < shown; ++d) {
    std::string name = n.bracketed(n.name(d));
    std::string text = one_line(n.note_lines(d));
    if (!text.empty()) name += " " + cut(std::move(text), symbol_text_limit);
    entry(d, std::move(name));
  }
  // `shown` is also the index of the first definition left out. With 10,250 definitions the extra
  // entry stands at number 10,000, counting from 0, and says 250 more.
  if (shown < count) {
    entry(shown, "\u2026 " + std::to_string(count - shown) + " more notes, from " +
                     n.bracketed(n.name(shown)));
  }
  return entries;
}

std::optional<completion_list> completion(const note_index& n, std::uint64_t offset) {
  std::optional<byte_span> written = n.label_written_at(offset);
  if (!written) return std::nullopt;
  completion_list list{
      *written, n.doc().text().substr(written->from, offset - written->from), false, {}};
  list.by_word = !all_digits(list.typed);
  for (std::uint32_t d = 0; d < n.definition_count() && list.items.size() < completion_limit; ++d) {
    if (!n.named(d)) continue;
    std::string name = n.name(d);
    std::vector<std::string_view> lines = n.note_lines(d);
    std::string joined = one_line(lines);
    // An empty `typed` matches each name here, and a name shorter than `typed` doesn't match.
    bool found = name.compare(0, list.typed.size(), list.typed) == 0 ||
                 (list.by_word && has_word_starting_with(joined, list.typed));
    if (!found) continue;
    list.items.push_back(
        {std::move(name), d, cut(std::move(joined), detail_limit), std::move(lines)});
  }
  return list;
}

}  // namespace fnrenum::lsp
