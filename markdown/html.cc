/*
 * Measures what a "<" opens. The tag, comment, declaration and autolink helpers return the length
 * from the "<" to just past the closing ">", or 0 where the text does not fit. inline_html tries
 * them in a set order and lends the searches for an end their flags in html_memory, so that a
 * search that has failed is not run again. html_block_start looks at one line alone and gives a
 * kind, which html_block_ends takes to test a line for that block's end.
 */
#include "html.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace fnrenum::markdown {

namespace {

bool ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
bool alnum(char c) {
  return ascii_letter(c) || ascii_digit(c);
}
// Line ends count as space, so an inline tag may run on over the "\n" that joins a paragraph's
// lines.
bool space_char(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
// Only s is folded, so `word` must come in lower case. `at` must not pass s.size(), or the
// subtraction below wraps round.
bool starts_with_folded(std::string_view s, std::size_t at, std::string_view word) {
  if (s.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower(s[at + i]) != word[i]) return false;
  }
  return true;
}
// Whether "<![CDATA[" opens at `at`, its word in any case, as the renderer takes it.
bool cdata_at(std::string_view s, std::size_t at) {
  // The first comparison shows that three bytes stand at `at`, which keeps at + 3 within s for the
  // next call.
  return s.compare(at, 3, "<![") == 0 && starts_with_folded(s, at + 3, "cdata") &&
         at + 8 < s.size() && s[at + 8] == '[';
}

// Where `word` first stands in s from `at`, letters compared in lower case, or npos.
std::size_t find_folded(std::string_view s, std::size_t at, std::string_view word) {
  for (std::size_t i = at; i + word.size() <= s.size(); ++i) {
    if (starts_with_folded(s, i, word)) return i;
  }
  return std::string_view::npos;
}

std::size_t skip_spaces(std::string_view s, std::size_t i) {
  while (i < s.size() && space_char(s[i])) ++i;
  return i;
}

std::size_t tag_name(std::string_view s, std::size_t i) {
  if (i >= s.size() || !ascii_letter(s[i])) return 0;
  std::size_t j = i + 1;
  while (j < s.size() && (alnum(s[j]) || s[j] == '-')) ++j;
  return j - i;
}

// The length of an open tag at s[at] ("<" included), or 0.
std::size_t open_tag(std::string_view s, std::size_t at) {
  std::size_t i = at + 1;
  std::size_t name = tag_name(s, i);
  if (name == 0) return 0;
  i += name;
  // Each turn takes the tag's end or one attribute. i is left just past the last name or value, so
  // j == i means that no space came between: `<a b="c"d>` gives 0 at the "d".
  for (;;) {
    std::size_t j = skip_spaces(s, i);
    if (j < s.size() && s[j] == '>') return j + 1 - at;
    if (j + 1 < s.size() && s[j] == '/' && s[j + 1] == '>') return j + 2 - at;
    if (j == i) return 0;  // an attribute needs space before it
    auto name_char = [](char c) {
      return alnum(c) || c == '_' || c == ':' || c == '.' || c == '-';
    };
    if (j >= s.size() || !(ascii_letter(s[j]) || s[j] == '_' || s[j] == ':')) return 0;
    while (j < s.size() && name_char(s[j])) ++j;
    i = j;
    // Where no "=" follows, k is dropped and i stays at the name's end, so the same spaces can
    // part it from the next attribute, as in "<a b c>".
    std::size_t k = skip_spaces(s, j);
    if (k < s.size() && s[k] == '=') {
      k = skip_spaces(s, k + 1);
      if (k >= s.size()) return 0;
      if (s[k] == '"' || s[k] == '\'') {
        // Only the same quote ends the value, so it may hold ">" and line ends.
        std::size_t close = s.find(s[k], k + 1);
        if (close == std::string_view::npos) return 0;
        i = close + 1;
      } else {
        // strchr also finds the terminator of its list, so a NUL byte ends the value too, and the
        // next turn then gives 0.
        std::size_t v = k;
        while (v < s.size() && !space_char(s[v]) && std::strchr("\"'=<>`", s[v]) == nullptr) ++v;
        if (v == k) return 0;
        i = v;
      }
    }
  }
}

std::size_t closing_tag(std::string_view s, std::size_t at) {
  if (at + 1 >= s.size() || s[at + 1] != '/') return 0;
  std::size_t name = tag_name(s, at + 2);
  if (name == 0) return 0;
  std::size_t j = skip_spaces(s, at + 2 + name);
  return j < s.size() && s[j] == '>' ? j + 1 - at : 0;
}

// The comment's text may not start with ">" or "->", hold "--" or end with "-". In "<!--a-b-->"
// the lone "-" is stepped over and the result is 10.
std::size_t comment(std::string_view s, std::size_t at, bool* no_end) {
  if (s.compare(at, 4, "<!--") != 0) return 0;
  std::size_t i = at + 4;
  if (s.compare(i, 3, "-->") == 0) return i + 3 - at;  // "<!---->"
  if (i < s.size() && s[i] == '-') ++i;
  if (i >= s.size() || s[i] == '>' || s[i] == '-') return 0;
  ++i;
  for (;;) {
    if (i < s.size() && s[i] == '-') {
      if (i + 1 < s.size() && s[i + 1] == '-') {
        // A "--" with no ">" after it fails this comment alone, so the flag stays unset: a later
        // comment may still end.
        return i + 2 < s.size() && s[i + 2] == '>' ? i + 3 - at : 0;
      }
      ++i;
    }
    if (i >= s.size()) {
      *no_end = true;
      return 0;
    }
    if (s[i] != '-') ++i;
  }
}

// The search begins at `from`, while the length counts from `at`. A miss here is a miss from any
// later place too, but only for the same `end`, so each end text needs a flag of its own.
std::size_t ended_by(std::string_view s, std::size_t from, std::size_t at, std::string_view end,
                     bool* no_end) {
  if (*no_end) return 0;
  std::size_t e = s.find(end, from);
  if (e == std::string_view::npos) {
    *no_end = true;
    return 0;
  }
  return e + end.size() - at;
}

// A CDATA section's end: the first "]]>" that no other "]" stands before, as the renderer's
// pattern for the section cannot end its text with a "]".
std::size_t cdata_ended(std::string_view s, std::size_t from, std::size_t at, bool* no_end) {
  if (*no_end) return 0;
  // In "<![CDATA[a]]]>" the text starts at 9 and "]]>" stands at 11 after a "]", so it is passed
  // over. In "<![CDATA[]]>" it stands at 9, the text's start, and the result is 12.
  for (std::size_t e = s.find("]]>", from); e != std::string_view::npos; e = s.find("]]>", e + 1)) {
    if (e == from || s[e - 1] != ']') return e + 3 - at;
  }
  *no_end = true;
  return 0;
}

// The name must be in upper case with a space after it: "<!DOCTYPE html>" gives 15, "<!doctype
// html>" gives 0.
std::size_t declaration(std::string_view s, std::size_t at, bool* no_end) {
  std::size_t i = at + 2;
  if (i >= s.size() || !(s[i] >= 'A' && s[i] <= 'Z')) return 0;
  while (i < s.size() && s[i] >= 'A' && s[i] <= 'Z') ++i;
  if (i >= s.size() || !space_char(s[i])) return 0;
  return ended_by(s, i, at, ">", no_end);
}

std::size_t uri_autolink(std::string_view s, std::size_t at) {
  std::size_t i = at + 1;
  std::size_t scheme = i;
  if (i >= s.size() || !ascii_letter(s[i])) return 0;
  while (i < s.size() && (alnum(s[i]) || s[i] == '.' || s[i] == '+' || s[i] == '-')) ++i;
  // A scheme has 2 to 32 bytes, and nothing need follow its colon: "<a:b>" gives 0, "<ab:>" gives
  // 5.
  if (i - scheme < 2 || i - scheme > 32 || i >= s.size() || s[i] != ':') return 0;
  for (++i; i < s.size(); ++i) {
    // Unsigned, so that the bytes of non-ASCII characters, 0x80 and up, cannot turn negative and
    // be refused as control bytes.
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '>') return i + 1 - at;
    // A NUL byte is read as U+FFFD, which an autolink may hold.
    if ((c <= 0x20 && c != 0) || c == '<') return 0;
  }
  return 0;
}

std::size_t email_autolink(std::string_view s, std::size_t at) {
  std::size_t i = at + 1;
  std::size_t local = i;
  // strchr matches a NUL byte with its list's terminator, hence the separate test for NUL.
  while (i < s.size() && (alnum(s[i]) || std::strchr(".!#$%&'*+/=?^_`{|}~-", s[i]) != nullptr) &&
         s[i] != '\0') {
    ++i;
  }
  if (i == local || i >= s.size() || s[i] != '@') return 0;
  ++i;
  for (;;) {
    // A label stops at 63 bytes. A 64th is then neither "." nor ">", so the whole address fails.
    std::size_t label = i;
    while (i < s.size() && (alnum(s[i]) || s[i] == '-') && i - label < 63) ++i;
    if (i == label || s[label] == '-' || s[i - 1] == '-') return 0;
    if (i < s.size() && s[i] == '.') {
      ++i;
      continue;
    }
    return i < s.size() && s[i] == '>' ? i + 1 - at : 0;
  }
}

// Names here must be in lower case, as the comparison folds only the tag read from the line.
constexpr std::array<std::string_view, 62> block_tags = {
    "address",  "article",  "aside",    "base",       "basefont", "blockquote", "body",   "caption",
    "center",   "col",      "colgroup", "dd",         "details",  "dialog",     "dir",    "div",
    "dl",       "dt",       "fieldset", "figcaption", "figure",   "footer",     "form",   "frame",
    "frameset", "h1",       "h2",       "h3",         "h4",       "h5",         "h6",     "head",
    "header",   "hr",       "html",     "iframe",     "legend",   "li",         "link",   "main",
    "menu",     "menuitem", "nav",      "noframes",   "ol",       "optgroup",   "option", "p",
    "param",    "section",  "source",   "summary",    "table",    "tbody",      "td",     "tfoot",
    "th",       "thead",    "title",    "tr",         "track",    "ul"};

}  // namespace

std::size_t inline_html(std::string_view s, std::size_t at, html_memory* memory) {
  // Autolinks come before the switch because an address may begin with "/", "?" or "!": "<?a@b>"
  // is an autolink, not the start of an instruction.
  if (std::size_t n = uri_autolink(s, at)) return n;
  if (std::size_t n = email_autolink(s, at)) return n;
  if (at + 1 >= s.size()) return 0;
  switch (s[at + 1]) {
    case '/':
      return closing_tag(s, at);
    case '?':
      // The search starts past the "<?", so the "?" of "<?>" cannot serve as part of its end.
      return ended_by(s, at + 2, at, "?>", &memory->no_instruction_end);
    case '!':
      if (cdata_at(s, at)) {
        return cdata_ended(s, at + 9, at, &memory->no_cdata_end);
      }
      if (s.compare(at, 4, "<!--") == 0) {
        // The flag is tested here because comment() only sets it, unlike ended_by and cdata_ended.
        return memory->no_comment_end ? 0 : comment(s, at, &memory->no_comment_end);
      }
      return declaration(s, at, &memory->no_declaration_end);
    default:
      return open_tag(s, at);
  }
}

// The lowest kind that fits wins: "<div>" alone on a line is kind 6, not 7, and so is found even
// when `seven` is not set.
int html_block_start(std::string_view line, std::size_t at, bool seven) {
  std::size_t i = at + 1;
  // After a tag's name, for kinds 1 and 6: a space to the renderer, which counts a vertical tab
  // and a form feed, or the line's end.
  auto spaced = [&](std::size_t after) {
    return after >= line.size() || line[after] == ' ' || line[after] == '\t' ||
           line[after] == '\v' || line[after] == '\f';
  };
  for (std::string_view word : {"script", "pre", "style"}) {
    if (starts_with_folded(line, i, word)) {
      std::size_t after = i + word.size();
      if (spaced(after) || line[after] == '>') return 1;
    }
  }
  if (line.compare(at, 4, "<!--") == 0) return 2;
  if (line.compare(at, 2, "<?") == 0) return 3;
  if (line.compare(at, 2, "<!") == 0 && i + 1 < line.size() && line[i + 1] >= 'A' &&
      line[i + 1] <= 'Z') {
    return 4;
  }
  if (cdata_at(line, at)) return 5;
  // Stepping over the "/" lets "</div>" open a block of kind 6 as "<div>" does.
  std::size_t name = i < line.size() && line[i] == '/' ? i + 1 : i;
  std::size_t length = tag_name(line, name);
  if (length > 0) {
    std::string_view tag = line.substr(name, length);
    // The sizes must agree, as starts_with_folded alone would take "division" for "div".
    bool block = std::any_of(block_tags.begin(), block_tags.end(), [&](std::string_view t) {
      return t.size() == tag.size() && starts_with_folded(tag, 0, t);
    });
    std::size_t after = name + length;
    if (block && (spaced(after) || line[after] == '>' || line.compare(after, 2, "/>") == 0)) {
      return 6;
    }
  }
  if (!seven) return 0;
  // Kind 7 needs a whole tag within this line, where kind 6 is content with the name and the byte
  // after it.
  std::size_t tag = line.compare(at, 2, "</") == 0 ? closing_tag(line, at) : open_tag(line, at);
  if (tag == 0) return 0;
  // An open tag with one of these names gets this far when kind 1 refused the byte after it, as in
  // "<pre/>". A closing tag such as "</pre>" may still open kind 7.
  if (line.compare(at, 2, "</") != 0) {
    std::string_view n = line.substr(i, tag_name(line, i));
    for (std::string_view word : {"script", "pre", "style"}) {
      if (n.size() == word.size() && starts_with_folded(n, 0, word)) return 0;
    }
  }
  // Only spaces, tabs and form feeds may follow its tag.
  for (std::size_t j = at + tag; j < line.size(); ++j) {
    if (line[j] != ' ' && line[j] != '\t' && line[j] != '\f') return 0;
  }
  return 7;
}

// Kinds 6 and 7 have no closing text, so they give false for every line.
bool html_block_ends(int kind, std::string_view line) {
  switch (kind) {
    // Any of the three closing tags will do, whichever name opened the block: "</pre>" ends one
    // begun by "<script>".
    case 1:
      return find_folded(line, 0, "</script>") != std::string_view::npos ||
             find_folded(line, 0, "</pre>") != std::string_view::npos ||
             find_folded(line, 0, "</style>") != std::string_view::npos;
    case 2:
      return line.find("-->") != std::string_view::npos;
    case 3:
      return line.find("?>") != std::string_view::npos;
    case 4:
      return line.find('>') != std::string_view::npos;
    case 5:
      return line.find("]]>") != std::string_view::npos;
    default:
      return false;
  }
}

}  // namespace fnrenum::markdown
