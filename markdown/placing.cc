#include "placing.h"

#include <algorithm>

namespace fnrenum::markdown {

namespace {

bool blank(char c) {
  return c == ' ' || c == '\t';
}

// The line of prose that holds `at`, from its start to its end; null when none does.
const prose_line* prose_at(const reading& r, std::uint64_t at) {
  auto p = std::upper_bound(r.prose.begin(), r.prose.end(), at,
                            [](std::uint64_t o, const prose_line& l) { return o < l.from; });
  if (p == r.prose.begin() || at > (p - 1)->to) return nullptr;
  return &*(p - 1);
}

bool inside_literal(const reading& r, std::uint64_t at) {
  auto l = std::upper_bound(r.literals.begin(), r.literals.end(), at,
                            [](std::uint64_t o, const text_span& t) { return o < t.from; });
  return l != r.literals.begin() && at < (l - 1)->to && (l - 1)->from < at;
}

bool ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether `at` is after the "&" of an entity and not after its ";": "&name;", "&#digits;" or
// "&#xhex;".
bool inside_entity(std::string_view text, std::uint64_t at) {
  std::uint64_t amp = at;
  while (amp > 0 && at - amp < 33 && (ascii_alnum(text[amp - 1]) || text[amp - 1] == '#')) --amp;
  if (amp == 0 || text[amp - 1] != '&') return false;
  std::uint64_t semi = at;
  while (semi < text.size() && semi - amp < 33 && ascii_alnum(text[semi])) ++semi;
  if (semi >= text.size() || text[semi] != ';') return false;
  std::string_view name = text.substr(amp, semi - amp);
  if (name.empty()) return false;
  if (name[0] != '#') {
    return ascii_alnum(name[0]) && !(name[0] >= '0' && name[0] <= '9') &&
           name.find('#') == std::string_view::npos;
  }
  bool x = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
  std::string_view digits = name.substr(x ? 2 : 1);
  if (digits.empty() || digits.size() > (x ? 6u : 7u)) return false;
  return std::all_of(digits.begin(), digits.end(),
                     [x](char c) { return x ? hex(c) : c >= '0' && c <= '9'; });
}

// How an emphasis delimiter run reads its neighbours: a line's start and end count as spaces.
// Bytes beyond ASCII are the renderer's to class as it knows Unicode; here they are unknown.
enum class kind { space, punctuation, other, unknown };

kind kind_at(std::string_view text, std::uint64_t i, bool before_start) {
  if (before_start || i >= text.size()) return kind::space;
  char c = text[i];
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') return kind::space;
  if (static_cast<unsigned char>(c) >= 0x80) return kind::unknown;
  if (ascii_alnum(c)) return kind::other;
  return kind::punctuation;
}

// What a run of `c` between `before` and `after` can open and close.
std::pair<bool, bool> opens_and_closes(char c, kind before, kind after) {
  bool left = after != kind::space && (after != kind::punctuation || before != kind::other);
  bool right = before != kind::space && (before != kind::punctuation || after != kind::other);
  if (c == '*') return {left, right};
  return {left && (!right || before == kind::punctuation),
          right && (!left || after == kind::punctuation)};
}

bool delimiter(char c) {
  return c == '*' || c == '_';
}

// Whether "[" written at `at` and "]" before it keep what the delimiter runs beside `at` open
// and close, and no run of backticks is taken apart.
bool delimiters_kept(std::string_view text, std::uint64_t at) {
  // A run of backticks taken apart makes two that may open or close code spans.
  if (at > 0 && at < text.size() && text[at - 1] == '`' && text[at] == '`') return false;
  bool ends = at > 0 && delimiter(text[at - 1]);
  bool starts = at < text.size() && delimiter(text[at]);
  if (ends && starts && text[at - 1] == text[at]) return false;
  if (ends) {
    char c = text[at - 1];
    std::uint64_t s = at - 1;
    while (s > 0 && text[s - 1] == c) --s;
    kind before = kind_at(text, s - (s > 0 ? 1 : 0), s == 0), after = kind_at(text, at, false);
    if (before == kind::unknown || after == kind::unknown) return false;
    if (opens_and_closes(c, before, after) != opens_and_closes(c, before, kind::punctuation)) {
      return false;
    }
  }
  if (starts) {
    char c = text[at];
    std::uint64_t e = at;
    while (e < text.size() && text[e] == c) ++e;
    kind before = kind_at(text, at - (at > 0 ? 1 : 0), at == 0), after = kind_at(text, e, false);
    if (before == kind::unknown || after == kind::unknown) return false;
    if (opens_and_closes(c, before, after) != opens_and_closes(c, kind::punctuation, after)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::uint64_t reference_place(std::string_view text, const reading& r, std::uint64_t at) {
  const prose_line* line = prose_at(r, at);
  if (line == nullptr) return at;
  std::uint64_t text_from = line->from, text_to = line->to;
  while (text_from < text_to && blank(text[text_from])) ++text_from;
  while (text_to > text_from && blank(text[text_to - 1])) --text_to;
  if (at >= text_to) return text_to;
  if (at > text_from) return at;
  // At the start of a line that goes on a paragraph: the end of the line before.
  if (!line->first && line > r.prose.data()) {
    const prose_line& before = *(line - 1);
    std::uint64_t end = before.to;
    while (end > before.from && blank(text[end - 1])) --end;
    return end;
  }
  return text_from;
}

bool reference_fits(std::string_view text, const reading& r, std::uint64_t at) {
  if (prose_at(r, at) == nullptr || inside_literal(r, at) || inside_entity(text, at)) return false;
  // "!" and "[" make an image's opening: not taken apart, nor made of "![" and the "[^".
  if (at > 0 && at < text.size() && text[at - 1] == '!' && text[at] == '[') return false;
  if (at > 1 && text[at - 2] == '!' && text[at - 1] == '[') return false;
  return delimiters_kept(text, at);
}

}  // namespace fnrenum::markdown
