// Each action on marked text, checked against the command line: the text after an action that
// renumbers is the command line's output for the text put together by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "marked_actions.h"

namespace fnrenum::lsp {
namespace {

// A book of a repeated definition, an undefined reference, CRLF line ends and non-ASCII text
// before its references; "@" stands where a case puts its mark.
std::string book(const std::string& line0 = "Caf\u00e9 \u2615 \U0001d11e cites[3] and[1], then[9].",
                 const std::string& line1 = "Again[1][3]") {
  return line0 + "\r\n" + line1 +
         "\r\n\r\n@footnote:\r\n[1] First *note*, \u00e9.\r\n   more of it\r\n[3] Third.\r\n"
         "[1] Override.\r\n";
}

// The book with its mark put in at the place of `at` in the text.
std::string book_marked(const std::string& at, const std::string& mark = "^") {
  std::string text = book();
  std::size_t p = text.find(at);
  EXPECT_NE(p, std::string::npos) << at;
  return text.substr(0, p) + mark + text.substr(p);
}

TEST(ActionCases, AddADefinition) {
  struct {
    const char* name;
    std::string marked;
    std::string after;
  } cases[] = {
      {"CRLF, no note cited before it", "a[^9]\r\n@footnote:\r\n[1] x\r\n",
       "a[9]\r\n@footnote:\r\n[9] \r\n[1] x\r\n"},
      {"after the last note cited before it, no line end at the end",
       "a[1] [^9]\n@footnote:\n[1] x", "a[1] [9]\n@footnote:\n[1] x\n[9] "},
      {"before text set off after the notes",
       "a[1][^9]\n@footnote:\n[1]  x\n\n[2]  y\n\nThe end.\n",
       "a[1][9]\n@footnote:\n[1]  x\n\n[9]  \n\n[2]  y\n\nThe end.\n"},
      {"the marker is the last line", "a[^9]\n@footnote:", "a[9]\n@footnote:\n[9] "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(apply(c.marked, action_kind::add_definition, "Add a definition for [9]"), c.after)
        << c.name;
    std::optional<code_action> fix = offered_at(c.marked, action_kind::add_definition);
    ASSERT_TRUE(fix);
    EXPECT_TRUE(fix->preferred) << c.name;
  }
  // Only for a reference that names no footnote, and only in a document with a section.
  EXPECT_UNAVAILABLE(book_marked("3] and"), action_kind::add_definition, "");
  EXPECT_UNAVAILABLE("no section [^9]\n", action_kind::add_definition, "");
  // Over a range, one for each number that names no footnote, the first few of them.
  std::vector<code_action> line0 =
      offered(book(), {0, book().find('\r')}, kind_bit(action_kind::add_definition));
  ASSERT_EQ(line0.size(), 1u);
  EXPECT_EQ(line0[0].title, "Add a definition for [9]");
  std::string many;
  for (int n = 100; n < 200; ++n) many += "[" + std::to_string(n) + "]";
  std::vector<code_action> fixes = offered(many + "\n@footnote:\n[1] x\n", {0, many.size()},
                                           kind_bit(action_kind::add_definition));
  ASSERT_EQ(fixes.size(), most_definition_fixes);
  EXPECT_EQ(fixes.back().title, "Add a definition for [131]");
}

TEST(ActionCases, InsertAFootnoteHere) {
  // `hand` is the text with [99] put in by hand where the action puts the new note.
  struct {
    const char* name;
    std::string marked;
    std::string hand;
  } cases[] = {
      {"before every reference", "^One[1] two[2].\n@footnote:\n[1] a\n[2] b\n",
       "[99]One[1] two[2].\n@footnote:\n[99] \n[1] a\n[2] b\n"},
      {"between two", "One[1] ^two[2].\n@footnote:\n[1] a\n[2] b\n",
       "One[1] [99]two[2].\n@footnote:\n[1] a\n[99] \n[2] b\n"},
      {"at a reference: after it", "One^[1] two[2].\n@footnote:\n[1] a\n[2] b\n",
       "One[1][99] two[2].\n@footnote:\n[1] a\n[99] \n[2] b\n"},
      {"after the last", "One[1] two[2].^\n\n@footnote:\n[1] a\n[2] b\n",
       "One[1] two[2].[99]\n\n@footnote:\n[1] a\n[2] b\n[99] \n"},
      {"a note cited again after it", "A[1] B[2]. C he^re, D[1].\n\n@footnote:\n[1] a\n[2] b\n",
       "A[1] B[2]. C here[99], D[1].\n\n@footnote:\n[1] a\n[2] b\n[99] \n"},
      {"just before a word", "A[1] B[2]. C ^here, D[1].\n\n@footnote:\n[1] a\n[2] b\n",
       "A[1] B[2]. C [99]here, D[1].\n\n@footnote:\n[1] a\n[2] b\n[99] \n"},
      {"on a word's last letter", "In tha^t[1].\n@footnote:\n[1] a\n",
       "In that[1][99].\n@footnote:\n[1] a\n[99] \n"},
      {"inside don't and 3.14", "Don't 3.1^4 x[1]\n@footnote:\n[1] a\n",
       "Don't 3.14[99] x[1]\n@footnote:\n[99] \n[1] a\n"},
      {"between ideographs", "\u65e5^\u672c\u8a9e[1]\n@footnote:\n[1] a\n",
       "\u65e5[99]\u672c\u8a9e[1]\n@footnote:\n[99] \n[1] a\n"},
      {"inside a number too large to be a reference", "a[2]b[4^294967296]c\n@footnote:\n[2] x\n",
       "a[2]b[4294967296][99]c\n@footnote:\n[2] x\n[99] \n"},
      {"notes out of order", "A[2] ^B[1].\n@footnote:\n[1] one\n[2] two\n",
       "A[2] [99]B[1].\n@footnote:\n[1] one\n[2] two\n[99] \n"},
      {"an undefined reference before it", "A^[7] B[1].\n@footnote:\n[1] one\n",
       "A[7][99] B[1].\n@footnote:\n[99] \n[1] one\n"},
      {"defined twice", "A[1] ^B[2]\n@footnote:\n[2] b\n[1] a\n[2] c\n",
       "A[1] [99]B[2]\n@footnote:\n[2] b\n[1] a\n[99] \n[2] c\n"},
      {"the layout of the notes", "A[1] B[2] ^C.\n@footnote:\n[1]  a\n\n[2]  b\n",
       "A[1] B[2] [99]C.\n@footnote:\n[1]  a\n\n[2]  b\n\n[99]  \n"},
      {"text set off after the notes", "A[1] ^B.\n@footnote:\n[1]\ta\n\nLicence.\n",
       "A[1] [99]B.\n@footnote:\n[1]\ta\n[99]\t\n\nLicence.\n"},
      {"a section with no definition line: its lines stay in no note",
       "A^.\n@footnote:\n   [5] x\n", "A[99].\n@footnote:\n[99] \n\n   [5] x\n"},
      {"no marker line", "Just^ text[4].\n", "Just[99] text[4].\n@footnote:\n[99] \n"},
      {"no marker line nor line end", "Text^", "Text[99]\n@footnote:\n[99] "},
      {"an empty document", "^", "[99]\n@footnote:\n[99] "},
      {"no line end after the section", "A[1].^\n@footnote:\n[1] one",
       "A[1].[99]\n@footnote:\n[1] one\n[99] "},
      {"CRLF", "^A[1].\r\n\r\n@footnote:\r\n[1] one\r\n",
       "[99]A[1].\r\n\r\n@footnote:\r\n[99] \r\n[1] one\r\n"},
      {"non-ASCII before it", "\u00e9\U0001d11e^ [1]\n@footnote:\n[1] x\n",
       "\u00e9\U0001d11e[99] [1]\n@footnote:\n[99] \n[1] x\n"},
      {"on a later body line", "A[1]\nB[2]^\n@footnote:\n[1] a\n[2] b\n",
       "A[1]\nB[2][99]\n@footnote:\n[1] a\n[2] b\n[99] \n"},
      {"a selected word", "One[1] [[two]] three.\n@footnote:\n[1] a\n",
       "One[1] two[99] three.\n@footnote:\n[1] a\n[99] \n"},
      // As Vim's and Neovim's block cursor asks: the character under it, or a space's start.
      {"a block cursor on a word's first letter", "Two [[h]]ectares.\n@footnote:\n",
       "Two hectares[99].\n@footnote:\n[99] \n"},
      {"a block cursor on a full stop", "In standards[[.]] And\n@footnote:\n",
       "In standards.[99] And\n@footnote:\n[99] \n"},
      {"a block cursor on a space", "In standards.^ And\n@footnote:\n",
       "In standards.[99] And\n@footnote:\n[99] \n"},
      // As Kate asks when nothing is selected: the end of the line's text, not the next line's
      // first word.
      {"a whole line", "[[One[1] two.\r\n]]Three.\r\n@footnote:\r\n[1] a\r\n",
       "One[1] two.[99]\r\nThree.\r\n@footnote:\r\n[1] a\r\n[99] \r\n"},
  };
  for (const auto& c : cases) {
    std::string done = apply(c.marked, action_kind::insert, "Insert a footnote here");
    EXPECT_EQ(as_lines(done), renumbered_by_lines(c.hand)) << c.name;
    EXPECT_EQ(line_ends(done), line_ends(c.hand)) << c.name;
  }
  // Not on the marker line or in the section; in the body, also inside and after a reference.
  for (const char* at : {"@footnote:", "rst *note*", "\r\n[3] Third", "Override."}) {
    EXPECT_UNAVAILABLE(book_marked(at), action_kind::insert, "Insert a footnote here");
  }
  for (const char* at : {"[3]\r\n\r\n", "1][3]", "3] and"}) {
    EXPECT_AVAILABLE(book_marked(at), action_kind::insert, "Insert a footnote here");
  }
}

TEST(ActionCases, RemoveAFootnote) {
  // `hand` is the text with the reference and note taken out by hand.
  struct {
    const char* name;
    std::string marked;
    std::string title;
    std::string hand;
    action_kind kind = action_kind::remove;
  } cases[] = {
      {"the only citation, CRLF and non-ASCII",
       "\u00e9\U0001d11e a[2] b[^1].\r\n@footnote:\r\n[1] one\r\n  more\r\n[2] two\r\n",
       "Remove footnote [1] (2 lines)", "\u00e9\U0001d11e a[2] b.\r\n@footnote:\r\n[2] two\r\n"},
      {"notes set off by blank lines", "a[1] b[^2] c[3]\n@footnote:\n[1] x\n\n[2] y\n\n[3] z\n",
       "Remove footnote [2]", "a[1] b c[3]\n@footnote:\n[1] x\n\n[3] z\n"},
      {"a citation of a note cited twice", "a[^1] b[1] c[2]\n@footnote:\n[1] x\n[2] y\n",
       "Remove this citation of [1]", "a b[1] c[2]\n@footnote:\n[1] x\n[2] y\n"},
      {"a note that nothing cites", "a[2]\n@footnote:\n[1^] x\n[2] y\n", "Remove footnote [1]",
       "a[2]\n@footnote:\n[2] y\n", action_kind::remove_unused},
      {"the last note of a group keeps the group's blank line",
       "a[1] b[^2] c[3]\n@footnote:\n[1] x\n[2] y\n\n[3] z\n", "Remove footnote [2]",
       "a[1] b c[3]\n@footnote:\n[1] x\n\n[3] z\n"},
  };
  for (const auto& c : cases) {
    std::string done = apply(c.marked, c.kind, c.title);
    EXPECT_EQ(as_lines(done), renumbered_by_lines(c.hand)) << c.name;
    EXPECT_EQ(as_lines(done), renumbered_by_lines(done)) << c.name;
  }
  // A range offers the removals of the citations in it of the first few notes they cite, each
  // once: Kate sends the whole line when nothing is selected.
  const std::string line = "[[a[1] b[9] c[2] d[1] e[3] f[4] g[5]\n]]@footnote:\n";
  const std::string notes = "[1] x\n[2] y\n[3] z\n[4] w\n[5] v\n";
  marked_text m = unmark(line + notes);
  std::vector<std::string> titles;
  for (const code_action& a : offered(m.text, m.range, kind_bit(action_kind::remove))) {
    titles.push_back(a.title);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Remove this citation of [1]", "Remove footnote [2]",
                                              "Remove footnote [3]", "Remove footnote [4]"}));
  EXPECT_EQ(as_lines(apply(line + notes, action_kind::remove, "Remove footnote [2]")),
            renumbered_by_lines("a[1] b[9] c d[1] e[3] f[4] g[5]\n@footnote:\n[1] x\n[3] z\n"
                                "[4] w\n[5] v\n"));
  // Nothing to remove at a reference that names no footnote, or on prose.
  EXPECT_UNAVAILABLE(book_marked("9]."), action_kind::remove, "");
  EXPECT_UNAVAILABLE(book_marked("cites"), action_kind::remove, "");
}

// The warnings the engine gives for a text.
std::vector<warning::kind> warned(const std::string& text) {
  analyser a;
  findings f;
  EXPECT_EQ(a.check(text, &f).what, outcome::ok);
  std::vector<warning::kind> kinds;
  for (const warning& w : f.warnings) kinds.push_back(w.what);
  return kinds;
}

TEST(ActionCases, RemoveADefinitionMadeAgain) {
  // `hand` is the text with the block taken out by hand: the references follow the definition
  // of their number that is left.
  const std::string title = "Remove this definition of [1]";
  struct {
    const char* name;
    std::string marked;
    std::string hand;
    std::string lines = "";
  } cases[] = {
      {"the first", "a[1] b[2]\n@footnote:\n[^1] x\n[2] y\n[1] z\n",
       "a[1] b[2]\n@footnote:\n[2] y\n[1] z\n"},
      {"the last, which the references named", "a[1] b[2]\n@footnote:\n[1] x\n[2] y\n[1]^ z\n",
       "a[1] b[2]\n@footnote:\n[1] x\n[2] y\n"},
      {"a line pasted again under its first", "a[1] b[2]\n@footnote:\n[1] x\n[1]^ x\n\n[2] y\n",
       "a[1] b[2]\n@footnote:\n[1] x\n\n[2] y\n"},
      {"with its lines and blank line, CRLF",
       "a[1] b[2]\r\n@footnote:\r\n[1] x\r\n\r\n[2] y\r\n\r\n[1] z^\r\n  more\r\n",
       "a[1] b[2]\r\n@footnote:\r\n[1] x\r\n\r\n[2] y\r\n", " (2 lines)"},
  };
  for (const auto& c : cases) {
    std::string done = apply(c.marked, action_kind::remove_again, title + c.lines);
    EXPECT_EQ(as_lines(done), renumbered_by_lines(c.hand)) << c.name;
    EXPECT_EQ(warned(done), std::vector<warning::kind>{}) << c.name;
  }
  // Only on a definition line of a number defined more than once.
  EXPECT_UNAVAILABLE("a[1] b[2]\n@footnote:\n[1] x\n[^2] y\n[1] z\n", action_kind::remove_again,
                     "");
  EXPECT_UNAVAILABLE("a[^1] b[2]\n@footnote:\n[1] x\n[2] y\n[1] z\n", action_kind::remove_again,
                     "");
}

TEST(ActionCases, DefinitionLinesForASectionWithNone) {
  struct {
    const char* name;
    std::string marked;
    std::string title;
    std::string after;
  } cases[] = {
      {"RFC-style notes, indented",
       "a[2] b[1]\n@foot^note:\n   [1] one\n       more\n\t[2] two\n  see [1]\n",
       "Move the 2 indented notes to the first column",
       "a[2] b[1]\n@footnote:\n[1] one\n       more\n[2] two\n  see [1]\n"},
      {"none indented: one line per number, by first citation, set off from the text",
       "a[5] b[2] c[5]\r\n^@footnote:\r\nThe notes.\r\n", "Add definitions for the 2 numbers cited",
       "a[5] b[2] c[5]\r\n@footnote:\r\n[5] \r\n[2] \r\n\r\nThe notes.\r\n"},
      {"one number, the marker the last line", "a[3]\n@footnote:^", "Add a definition for [3]",
       "a[3]\n@footnote:\n[3] "},
  };
  for (const auto& c : cases) {
    std::string done = apply(c.marked, action_kind::definition_lines, c.title);
    EXPECT_EQ(done, c.after) << c.name;
    for (warning::kind k : warned(done)) EXPECT_NE(k, warning::no_definition_line) << c.name;
  }
  std::optional<code_action> moved = offered_at(cases[0].marked, action_kind::definition_lines);
  ASSERT_TRUE(moved);
  EXPECT_TRUE(moved->preferred);
  // Only on the marker line of a section with no definition line that something can mend.
  EXPECT_UNAVAILABLE("a^[3]\n@footnote:\n [3] x\n", action_kind::definition_lines, "");
  EXPECT_UNAVAILABLE("a[1]\n@footnote:^\n[1] x\n", action_kind::definition_lines, "");
  EXPECT_UNAVAILABLE("no references\n@footnote:^\nprose\n", action_kind::definition_lines, "");
}

TEST(ActionCases, SortByFirstCitation) {
  // `hand` is the text with its note blocks put in order by hand.
  struct {
    const char* name;
    std::string text;
    std::string hand;
  } cases[] = {
      {"two notes", "B cites[2] then[1].\n@footnote:\n[1] one\n[2] two\n",
       "B cites[2] then[1].\n@footnote:\n[2] two\n[1] one\n"},
      {"cited only from a note, and never",
       "x[3] y[1].\n@footnote:\n[1] a, see [4]\n[2] never\n[3] c\n[4] from a note\n",
       "x[3] y[1].\n@footnote:\n[3] c\n[1] a, see [4]\n[4] from a note\n[2] never\n"},
      {"blocks of lines around a heading, CRLF",
       "A[2] B[1]\r\n@footnote:\r\n[1] one\r\n  more one\r\n\r\nChapter\r\n[2] two\r\n",
       "A[2] B[1]\r\n@footnote:\r\n[2] two\r\n\r\nChapter\r\n[1] one\r\n  more one\r\n"},
      {"no line end at the end", "a[2] b[1]\n@footnote:\n[1] x\n[2] \u00e9y",
       "a[2] b[1]\n@footnote:\n[2] \u00e9y\n[1] x"},
  };
  const std::string title = "Sort footnotes by first citation";
  for (const auto& c : cases) {
    std::string done = apply(c.text, action_kind::sort, title);
    EXPECT_EQ(as_lines(done), renumbered_by_lines(c.hand)) << c.name;
    EXPECT_EQ(line_ends(done), line_ends(c.text)) << c.name;
    // Once sorted, there is nothing to sort.
    EXPECT_UNAVAILABLE(done, action_kind::sort, title) << c.name;
  }
  // Not where moving a definition would change what a reference names.
  EXPECT_UNAVAILABLE("a[2] b[1]\n@footnote:\n[1] x\n[2] y\n[1] z\n", action_kind::sort, title);
}

// Documents made at random, each action offered at a random place made: every action that
// renumbers leaves a text that the command line leaves as it is.
TEST(ActionCases, EveryActionLeavesTextInOrder) {
  std::mt19937 gen(1234);
  auto pick = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
  const std::vector<std::string> words = {"word",  "caf\u00e9", "\u65e5\u672c",
                                          "don't", "3.14",      "a"};
  std::map<action_kind, int> checked;
  for (int round = 0; round < 300; ++round) {
    int notes = 1 + pick(5);
    std::string text;
    for (int l = 0; l < 1 + pick(3); ++l) {
      for (int w = 0; w < 2 + pick(6); ++w) {
        text += words[pick(static_cast<int>(words.size()))];
        if (pick(3) == 0) text += "[" + std::to_string(1 + pick(notes + 1)) + "]";
        text += pick(4) == 0 ? ", " : " ";
      }
      text += "\n";
    }
    std::uint64_t at = static_cast<std::uint64_t>(pick(static_cast<int>(text.size())));
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80) --at;
    std::vector<int> order(notes);
    for (int i = 0; i < notes; ++i) order[i] = i + 1;
    std::shuffle(order.begin(), order.end(), gen);
    text += "@footnote:\n";
    for (int n : order) {
      text += "[" + std::to_string(n) + "]" + (pick(2) ? " " : "  ") + "note " + std::to_string(n);
      text += pick(3) == 0 ? " cites [" + std::to_string(1 + pick(notes)) + "]\n" : "\n";
      if (pick(3) == 0) text += "  more\n";
      if (pick(3) == 0) text += "\n";
    }
    for (const code_action& a : offered(text, {at, at}, all_kinds, true)) {
      if ((kind_bit(a.kind) & quick_fix_kinds) != 0 && a.kind != action_kind::remove_unused) {
        continue;
      }
      std::string done = applied(text, a.edits);
      EXPECT_EQ(as_lines(done), renumbered_by_lines(done)) << a.title << " on\n" << text;
      ++checked[a.kind];
    }
  }
  // The documents are made so that every kind of action that renumbers comes up.
  for (action_kind k :
       {action_kind::insert, action_kind::remove, action_kind::sort, action_kind::renumber}) {
    EXPECT_GT(checked[k], 0) << static_cast<int>(k);
  }
}

}  // namespace
}  // namespace fnrenum::lsp
