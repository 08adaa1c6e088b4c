// The footnote actions run in process on marked text: "^" marks the cursor. Each case is the
// text before, the action asked for there, and the text after, byte for byte; then an
// invariant over random documents and places with every mix of line ends.
#include "actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "marked_actions.h"

namespace fnrenum::lsp {
namespace {

struct applied_action {
  std::string text;
  std::optional<place_after_edit> cursor;
};

// The text with the "^" taken out, and where it stood.
std::pair<std::string, std::uint64_t> unmarked(const std::string& marked) {
  marked_text m = unmark(marked);
  return {m.text, m.range.from};
}

std::vector<code_action> offered_here(const std::string& text, std::uint64_t at, action_kind k,
                                      bool disabled_offered = false, bool with_edits = true) {
  return offered(text, {at, at}, kind_bit(k), disabled_offered, with_edits);
}

// The first action of kind k at the mark, made on the text; nothing when none is offered.
std::optional<applied_action> apply_first(const std::string& marked, action_kind k) {
  std::optional<code_action> a = offered_at(marked, k);
  if (!a) return std::nullopt;
  return applied_action{applied(unmark(marked).text, a->edits), a->cursor};
}

// The line and column, in the text after the edits, of a place given from the text before.
std::pair<std::uint64_t, std::uint64_t> line_and_column(const std::string& before,
                                                        const place_after_edit& p) {
  std::vector<std::uint64_t> starts = plain_line_starts(before);
  std::uint64_t line = 0;
  while (line + 1 < starts.size() && starts[line + 1] <= p.from) ++line;
  return {line + p.lines_down, p.column};
}

struct action_case {
  const char* name;
  std::string before;  // with "^" at the cursor
  action_kind kind;
  std::string after;
};

const std::vector<action_case> action_cases = {
    {"Remove keeps the blank line before a line that belongs to no note",
     "See[1] and[2^].\n@footnote:\n[1] one\n[2] two\n\nChapter 2\n[3] three\n", action_kind::remove,
     "See[1] and.\n@footnote:\n[1] one\n\nChapter 2\n[2] three\n"},
    {"Remove takes the blank line before the next note",
     "a[1] b[2^] c[3]\n@footnote:\n[1] one\n\n[2] two\n\n[3] three\n", action_kind::remove,
     "a[1] b c[2]\n@footnote:\n[1] one\n\n[2] three\n"},
    {"Remove of the last note takes the blank line before it",
     "a[1] b[2^]\n@footnote:\n[1] one\n\n[2] two\n", action_kind::remove,
     "a[1] b\n@footnote:\n[1] one\n"},
    {"Remove between a lone CR and an LF line joins no line ends",
     "x[1] y[2^]\n@footnote:\n[1] one\r\r[2] two\n\ntrailing\n", action_kind::remove,
     "x[1] y\n@footnote:\n[1] one\r\rtrailing\n"},
    {"Remove of a citation alone on its line keeps the line",
     "x[1]\r[2^]\nmore [2]\n@footnote:\n[1] one\n[2] two\n", action_kind::remove,
     "x[1]\r\rmore [2]\n@footnote:\n[1] one\n[2] two\n"},
    {"Insert after a lone CR starts its lines with a CR",
     "x[1] y^\n@footnote:\n[1] one\r\r[2] two\n", action_kind::insert,
     "x[1] y[2]\n@footnote:\n[1] one\r\r[2] \r\r[3] two\n"},
    {"Insert before an empty LF line ends its line with an LF",
     "a\rb[1] c^\r@footnote:\r[1] one\n\n[2] two\r", action_kind::insert,
     "a\rb[1] c[2]\r@footnote:\r[1] one\n\n[2] \n\n[3] two\r"},
    {"Add a definition after a lone CR starts its lines with a CR",
     "x[1] y[5^]\n@footnote:\n[1] one\r\r[2] two\n", action_kind::add_definition,
     "x[1] y[5]\n@footnote:\n[1] one\r\r[5] \r\r[2] two\n"},
};

TEST(Actions, Cases) {
  for (const action_case& c : action_cases) {
    std::optional<applied_action> got = apply_first(c.before, c.kind);
    ASSERT_TRUE(got) << c.name << ": not offered";
    EXPECT_EQ(got->text, c.after) << c.name;
  }
}

// "Go to the new note" names the end of the new definition line in the text after the edit.
TEST(Actions, TheNewNoteIsWhereTheCursorGoes) {
  struct {
    std::string before;
    action_kind kind;
    const char* line;
  } cases[] = {
      {"x[1] y^\n@footnote:\n[1] one\r\r[2] two\n", action_kind::insert, "[2] "},
      {"x[1] y[5^]\n@footnote:\n[1] one\r\r[2] two\n", action_kind::add_definition, "[5] "},
      {"no notes^ yet\r\n", action_kind::insert, "[1] "},
  };
  for (const auto& c : cases) {
    std::optional<applied_action> got = apply_first(c.before, c.kind);
    ASSERT_TRUE(got && got->cursor) << c.before;
    auto [line, column] = line_and_column(unmarked(c.before).first, *got->cursor);
    std::vector<std::uint64_t> starts = plain_line_starts(got->text);
    ASSERT_LT(line, starts.size()) << c.before;
    EXPECT_EQ(got->text.substr(starts[line], column), c.line) << c.before;
  }
}

// An action that would make a reference that names no footnote name one waits, with its
// reason, where the client shows disabled actions, and is not offered elsewhere; the warning's
// own fix stays.
TEST(Actions, NoReferenceComesToNameANoteUnasked) {
  struct {
    std::string before;
    action_kind kind;
    const char* reason;  // nullptr: offered and enabled
  } cases[] = {
      {"a[4]\n@footnote:\n[4] four, see [3]\n[1] one\n[2] two\n", action_kind::sort,
       "[3] on line 3 names no footnote; it would come to name note 3"},
      {"a[5] b[1^]\n@footnote:\n[5] five, see [2]\n[1] one\n[3] three\n", action_kind::remove,
       "[2] on line 3 names no footnote; it would come to name note 2"},
      {"a[1] b^ c[3]\n@footnote:\n[1] one\n[2] two\n", action_kind::insert,
       "[3] on line 1 names no footnote; it would come to name note 3"},
      {"a[1] b^ c[4]\n@footnote:\n[1] one\n[2] two\n", action_kind::insert, nullptr},
      // The reference that would take the note is the one removed.
      {"a[1] b[2^]\n@footnote:\n[1] one\n[2] two, see [2]\n", action_kind::remove, nullptr},
      {"a[1] c[3^]\n@footnote:\n[1] one\n[2] two\n", action_kind::add_definition, nullptr},
  };
  for (const auto& c : cases) {
    auto [text, at] = unmarked(c.before);
    for (bool with_edits : {true, false}) {
      std::vector<code_action> shown = offered_here(text, at, c.kind, true, with_edits);
      ASSERT_EQ(shown.size(), 1u) << c.before;
      EXPECT_EQ(shown[0].disabled.value_or(""), c.reason ? c.reason : "") << c.before;
      EXPECT_EQ(offered_here(text, at, c.kind, false, with_edits).size(), c.reason ? 0u : 1u)
          << c.before;
    }
  }
}

// Offered without its edit, an action says what it will say once made: its title and the place
// of the new note, so that resolving it later changes nothing else.
TEST(Actions, AnOfferWithoutEditsIsTheSameAction) {
  const std::string docs[] = {
      "One[1] two^ three[2].\n@footnote:\n[1] a\n\n[2] b\n",
      "x[5] y[2^]\r\n@footnote:\r\n[5] five\r\n[2] two\r\n[2] again\r\n",
      "No notes^ yet.",
      "a[3^] b[1]\n@footnote:\n[1] one\n[3] three\n",
  };
  for (const std::string& marked : docs) {
    auto [text, at] = unmarked(marked);
    for (action_kind k : {action_kind::insert, action_kind::remove, action_kind::sort,
                          action_kind::renumber, action_kind::add_definition}) {
      std::vector<code_action> full = offered_here(text, at, k, true, true);
      std::vector<code_action> lazy = offered_here(text, at, k, true, false);
      ASSERT_EQ(full.size(), lazy.size()) << marked;
      for (std::size_t i = 0; i < full.size(); ++i) {
        EXPECT_EQ(lazy[i].title, full[i].title) << marked;
        EXPECT_EQ(lazy[i].disabled, full[i].disabled) << marked;
        ASSERT_EQ(lazy[i].cursor.has_value(), full[i].cursor.has_value()) << marked;
        if (full[i].cursor) {
          EXPECT_EQ(lazy[i].cursor->from, full[i].cursor->from) << marked;
          EXPECT_EQ(lazy[i].cursor->lines_down, full[i].cursor->lines_down) << marked;
          EXPECT_EQ(lazy[i].cursor->column, full[i].cursor->column) << marked;
        }
      }
    }
  }
}

// Many edits go to an editor as one that makes the same text; few go as they are, and so do
// many that are not in document order.
TEST(Edits, ManyCloseEditsJoinIntoFew) {
  std::string text;
  std::vector<byte_edit> edits;
  for (int i = 0; i < 30000; ++i) {
    std::uint64_t at = text.size() + 4;
    text +=
        "see [" + std::to_string(i % 977) + "] and " + (i % 50 == 0 ? std::string(600, 'x') : "");
    if (i % 7 == 0) edits.push_back({at + 1, at + 1, "+"});  // an insert where an edit starts
    edits.push_back({at + 1, at + 1 + std::to_string(i % 977).size(), std::to_string(i)});
  }
  std::vector<byte_edit> few = in_few_edits(text, edits);
  ASSERT_EQ(few.size(), 1u);
  EXPECT_EQ(few[0].from, edits.front().from);
  EXPECT_EQ(few[0].to, edits.back().to);
  EXPECT_EQ(applied(text, few), applied(text, edits));
  std::vector<byte_edit> disordered = edits;
  std::swap(disordered[10], disordered[11]);
  EXPECT_EQ(in_few_edits(text, disordered).size(), edits.size());
  std::vector<byte_edit> some(edits.begin(), edits.begin() + 100);
  std::vector<byte_edit> kept = in_few_edits(text, some);
  ASSERT_EQ(kept.size(), some.size());
  EXPECT_EQ(applied(text, kept), applied(text, some));
}

// The lines of a text, without their line ends, and the line ends, as a plain scan finds them.
struct split_text {
  std::vector<std::string> lines;
  std::size_t line_ends = 0;
};

split_text split(const std::string& text) {
  split_text s;
  std::vector<std::uint64_t> starts = plain_line_starts(text);
  s.line_ends = starts.size() - 1;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    std::uint64_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
    while (end > starts[i] && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
    s.lines.push_back(text.substr(starts[i], end - starts[i]));
  }
  return s;
}

// A line with its references' digits taken out: what renumbering cannot change.
std::string masked(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    out += line[i];
    if (line[i] != '[') continue;
    std::size_t j = i + 1;
    while (j < line.size() && line[j] >= '0' && line[j] <= '9') ++j;
    if (j > i + 1 && j < line.size() && line[j] == ']') i = j - 1;
  }
  return out;
}

bool is_definition(const std::string& line) {
  std::size_t j = 1;
  while (j < line.size() && line[j] >= '0' && line[j] <= '9') ++j;
  return !line.empty() && line[0] == '[' && j > 1 && j < line.size() && line[j] == ']';
}

bool blank(const std::string& line) {
  return line.find_first_not_of(" \t") == std::string::npos;
}

struct section_line {
  std::string masked;
  bool in_block;
  bool starts_block;
};

// The section's lines, each masked and marked with whether it belongs to a note's block.
std::vector<section_line> section_lines(const std::string& text) {
  split_text s = split(text);
  std::vector<section_line> out;
  bool in_section = false, in_block = false;
  for (const std::string& line : s.lines) {
    if (!in_section) {
      in_section = line == "@footnote:";
      continue;
    }
    if (is_definition(line)) {
      in_block = true;
    } else if (blank(line)) {
      in_block = false;
    }
    out.push_back({masked(line), in_block, is_definition(line)});
  }
  return out;
}

// The lines that stood in no block and are not blank, in order.
std::vector<std::string> free_lines(const std::string& text) {
  std::vector<std::string> out;
  for (const section_line& l : section_lines(text)) {
    if (!l.in_block && !blank(l.masked)) out.push_back(l.masked);
  }
  return out;
}

// Each block, its lines masked and joined.
std::vector<std::string> blocks(const std::string& text) {
  std::vector<std::string> out;
  for (const section_line& l : section_lines(text)) {
    if (!l.in_block) continue;
    if (l.starts_block) out.emplace_back();
    out.back() += l.masked + "|";
  }
  std::sort(out.begin(), out.end());
  return out;
}

// How many line ends the edits' texts hold and take away, from a plain scan of each: the
// change that the count of the text's line ends must show when none joins another.
std::ptrdiff_t line_ends_added(const std::string& text, const std::vector<byte_edit>& edits) {
  std::ptrdiff_t n = 0;
  for (const byte_edit& e : edits) {
    n += static_cast<std::ptrdiff_t>(split(e.text).line_ends);
    n -= static_cast<std::ptrdiff_t>(split(text.substr(e.from, e.to - e.from)).line_ends);
  }
  return n;
}

// Over random documents of every line-end mix, each action at random places: no line end
// joins another, every block but the one the action names is kept but for its digits, and every
// line that stood in no block stands in none, in the same order.
TEST(Actions, TouchOnlyWhatTheyName) {
  const char* eols[] = {"\n", "\r", "\r\n"};
  const char* body_words[] = {"word ", "[1]", "[2] ", "[3]", "[9]", "x", "[01]"};
  const char* note_lines[] = {"[1] one", "[2] two", "[3] three", "[4] four [1]",
                              "  more",  "",        "Chapter",   "[2] again"};
  std::mt19937 gen(5);
  int checked = 0;
  for (int round = 0; round < 3000; ++round) {
    unsigned mix = gen() % 4;
    auto eol = [&] { return eols[mix < 3 ? mix : gen() % 3]; };
    std::string text;
    for (unsigned l = 1 + gen() % 3; l > 0; --l) {
      for (unsigned w = gen() % 6; w > 0; --w) text += body_words[gen() % 7];
      text += eol();
    }
    text += std::string("@footnote:") + eol();
    for (unsigned l = gen() % 7; l > 0; --l) text += std::string(note_lines[gen() % 8]) + eol();
    if (gen() % 4 == 0 && !text.empty()) text.pop_back();
    const action_kind kinds[] = {action_kind::insert, action_kind::remove,
                                 action_kind::remove_unused, action_kind::add_definition,
                                 action_kind::sort};
    action_kind k = kinds[gen() % 5];
    std::uint64_t at = gen() % (text.size() + 1);
    std::vector<code_action> actions = offered_here(text, at, k);
    if (actions.empty()) continue;
    ++checked;
    std::string after = applied(text, actions[0].edits);
    SCOPED_TRACE(::testing::Message()
                 << "round " << round << " at " << at << ": " << ::testing::PrintToString(text)
                 << " -> " << ::testing::PrintToString(after));
    EXPECT_EQ(static_cast<std::ptrdiff_t>(split(after).line_ends),
              static_cast<std::ptrdiff_t>(split(text).line_ends) +
                  line_ends_added(text, actions[0].edits));
    EXPECT_EQ(free_lines(after), free_lines(text));
    std::vector<std::string> was = blocks(text), now = blocks(after);
    if (k == action_kind::sort) {
      EXPECT_EQ(now, was);
    } else if (k == action_kind::insert || k == action_kind::add_definition) {
      // One block more, the new note's line alone.
      EXPECT_EQ(now.size(), was.size() + 1);
      std::vector<std::string> extra;
      std::set_difference(now.begin(), now.end(), was.begin(), was.end(),
                          std::back_inserter(extra));
      ASSERT_EQ(extra.size(), 1u);
      EXPECT_EQ(extra[0], "[] |");
    } else {
      // The named block goes, and the named citation, which may stand in another block; the
      // rest stay.
      auto uncited = [](std::vector<std::string> v) {
        for (std::string& b : v) {
          for (std::size_t i = b.find("[]", 1); i != std::string::npos; i = b.find("[]", i)) {
            b.erase(i, 2);
          }
        }
        std::sort(v.begin(), v.end());
        return v;
      };
      bool citation = actions[0].title.rfind("Remove this citation", 0) == 0;
      EXPECT_EQ(now.size() + (citation ? 0 : 1), was.size());
      was = uncited(was);
      now = uncited(now);
      EXPECT_TRUE(std::includes(was.begin(), was.end(), now.begin(), now.end()));
    }
  }
  EXPECT_GT(checked, 300);
}

}  // namespace
}  // namespace fnrenum::lsp
