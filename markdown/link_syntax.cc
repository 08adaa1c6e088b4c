#include "link_syntax.h"

#include <cstring>

#include "blocks.h"

namespace fnrenum::markdown {

namespace {

// The longest label a link may have.
constexpr std::size_t label_limit = 999;
// The most unbalanced parentheses a bare destination may hold.
constexpr std::size_t parenthesis_limit = 32;

bool space_char(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// What ends a bare destination to the renderer: a space, a tab or a line end, and not a
// vertical tab or a form feed, which it keeps in the destination.
bool ends_destination(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t bare_destination(std::string_view s, std::size_t at) {
  std::size_t i = at;
  std::size_t open = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size() && ascii_punctuation(s[i + 1])) {
      i += 2;
    } else if (c == '(') {
      if (++open > parenthesis_limit) return no_match;
      ++i;
    } else if (c == ')') {
      if (open == 0) break;
      --open;
      ++i;
    } else if (ends_destination(c)) {
      if (i == at) return no_match;
      break;
    } else {
      ++i;
    }
  }
  if (i >= s.size()) return no_match;
  return i - at;
}

}  // namespace

bool ascii_punctuation(char c) {
  return c != '\0' && std::strchr("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", c) != nullptr;
}

std::size_t space_chars(std::string_view s, std::size_t at) {
  std::size_t i = at;
  while (i < s.size() && space_char(s[i])) ++i;
  return i - at;
}

std::size_t link_label(std::string_view s, std::size_t at, std::string_view* label) {
  if (at >= s.size() || s[at] != '[') return 0;
  std::size_t i = at + 1;
  std::size_t length = 0;
  while (i < s.size() && s[i] != '[' && s[i] != ']') {
    if (s[i] == '\\') {
      ++i;
      ++length;
      if (i < s.size() && ascii_punctuation(s[i])) {
        ++i;
        ++length;
      }
    } else {
      ++i;
      ++length;
    }
    if (length > label_limit) return 0;
  }
  if (i >= s.size() || s[i] != ']') return 0;
  *label = s.substr(at + 1, i - at - 1);
  return i + 1 - at;
}

std::size_t link_destination(std::string_view s, std::size_t at) {
  if (at < s.size() && s[at] == '<') {
    std::size_t i = at + 1;
    while (i < s.size()) {
      if (s[i] == '>') {
        return i + 1 - at;
      } else if (s[i] == '\\') {
        i += 2;
      } else if (s[i] == '\n' || s[i] == '\r' || s[i] == '<') {
        return no_match;
      } else {
        ++i;
      }
    }
    return no_match;
  }
  return bare_destination(s, at);
}

std::size_t link_title(std::string_view s, std::size_t at) {
  if (at >= s.size()) return 0;
  char open = s[at];
  char close = open == '(' ? ')' : open;
  if (open != '"' && open != '\'' && open != '(') return 0;
  for (std::size_t i = at + 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\') {
      // An escape, or a backslash before anything else, which stays a backslash.
      if (i + 1 < s.size() && ascii_punctuation(s[i + 1])) ++i;
      continue;
    }
    if (c == close) return i + 1 - at;
    if (c == '\0' || (open == '(' && c == '(')) return 0;
  }
  return 0;
}

std::size_t link_definition(std::string_view s, std::size_t at, std::string* label,
                            kept_title* kept) {
  std::string_view raw;
  std::size_t i = at + link_label(s, at, &raw);
  if (i == at || raw.empty() || i >= s.size() || s[i] != ':') return 0;
  ++i;
  // Spaces, at most one line end, spaces.
  auto spaces_and_a_line_end = [&](std::size_t j) {
    while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) ++j;
    if (j < s.size() && (s[j] == '\n' || s[j] == '\r')) {
      j += s[j] == '\r' && j + 1 < s.size() && s[j + 1] == '\n' ? 2 : 1;
      while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) ++j;
    }
    return j;
  };
  i = spaces_and_a_line_end(i);
  std::size_t dest = link_destination(s, i);
  if (dest == no_match) return 0;
  i += dest;
  std::size_t before_title = i;
  std::size_t j = spaces_and_a_line_end(i);
  std::size_t title = j == before_title ? 0 : link_title(s, j);
  auto line_ends_at = [&](std::size_t k) -> std::size_t {
    while (k < s.size() && (s[k] == ' ' || s[k] == '\t')) ++k;
    if (k >= s.size()) return k;
    if (s[k] == '\r') return k + (k + 1 < s.size() && s[k + 1] == '\n' ? 2 : 1);
    if (s[k] == '\n') return k + 1;
    return no_match;
  };
  std::size_t end = title > 0 ? line_ends_at(j + title) : no_match;
  *kept = {};
  if (end == no_match) {
    end = line_ends_at(before_title);
    if (title > 0) *kept = {j, j + title};
  }
  if (end == no_match) return 0;
  *label = normal_label(raw);
  if (label->empty()) return 0;
  return end - at;
}

}  // namespace fnrenum::markdown
