// The server's actions on Markdown, run in process on marked text ("$0" is the cursor), and
// checked against the renderer: Insert changes the page by the one new note, and Remove and the
// fixes leave a text whose labels are in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "analysis.h"
#include "markdown_actions.h"
#include "markdown_findings.h"
#include "markdown_note_index.h"
#include "markdown_notes.h"
#include "navigation.h"
#include "random_markdown.h"
#include "renderer.h"

namespace fnrenum::lsp {
namespace {

struct marked {
  std::string text;
  std::uint64_t at;
};

marked unmark(const std::string& s) {
  std::size_t at = s.find("$0");
  if (at == std::string::npos) return {s, 0};
  return {s.substr(0, at) + s.substr(at + 2), at};
}

std::vector<code_action> offered(const std::string& text, std::uint64_t at, action_kinds kinds,
                                 bool with_edits = true) {
  document doc(text, 1);
  markdown_findings m;
  read_markdown(doc.text(), warning_limit, markdown::depth::notes, &m);
  action_request req{{at, at}, kinds, {}, with_edits, true};
  return markdown_code_actions(doc, m, req);
}

std::optional<code_action> offered_at(const std::string& marked_text, action_kind k,
                                      const std::string& title = "") {
  marked m = unmark(marked_text);
  for (code_action& a : offered(m.text, m.at, kind_bit(k))) {
    if (title.empty() || a.title.rfind(title, 0) == 0) return std::move(a);
  }
  return std::nullopt;
}

// The text once the action is made; the text as it was, and a failure, when it is not offered
// or waits.
std::string apply(const std::string& marked_text, action_kind k, const std::string& title = "") {
  std::optional<code_action> a = offered_at(marked_text, k, title);
  std::string text = unmark(marked_text).text;
  if (!a || a->disabled) {
    ADD_FAILURE() << (a ? *a->disabled : "not offered") << " at\n" << marked_text;
    return text;
  }
  return applied(text, a->edits);
}

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += text[i];
    }
  }
  return lines;
}

TEST(MarkdownActions, InsertPutsTheNoteAfterTheLastCitedBeforeInItsContainer) {
  struct row {
    const char* marked;
    const char* after;
  } rows[] = {
      {"A word$0 here.\n", "A word[^1] here.\n\n[^1]: \n"},
      {"A wo$0rd", "A word[^1]\n\n[^1]: "},
      {"Text.$0\n\n", "Text.[^1]\n\n[^1]: \n"},
      {"One[^1] two$0 three[^2].\n\n[^1]: a\n[^2]: b\n",
       "One[^1] two[^2] three[^3].\n\n[^1]: a\n[^2]: \n[^3]: b\n"},
      // Labels out of order are renumbered with it; a name keeps its name and its place.
      {"One[^7] two[^n] three$0.\n\n[^n]: en\n[^7]: a\n",
       "One[^1] two[^n] three[^3].\n\n[^n]: en\n[^3]: \n[^1]: a\n"},
      {"> One[^1] two$0.\n>\n> [^1]: a\n>     more\n",
       "> One[^1] two[^2].\n>\n> [^1]: a\n>     more\n> [^2]: \n"},
      // An empty definition in a list item would make the list loose: at the end instead.
      {"- One[^1] two$0.\n\n- [^1]: a\n", "- One[^1] two[^2].\n\n- [^1]: a\n\n[^2]: \n"},
      {"1. One[^1] two$0.\n\n   > [^1]: a\n", "1. One[^1] two[^2].\n\n   > [^1]: a\n   > [^2]: \n"},
      {"A[^1] b$0\r\n\r\n[^1]: x\r\n", "A[^1] b[^2]\r\n\r\n[^1]: x\r\n[^2]: \r\n"},
      {"A[^1] b$0\r\r[^1]: x\r", "A[^1] b[^2]\r\r[^1]: x\r[^2]: \r"},
      // On a reference, after it.
      {"A[^1$0] b\n\n[^1]: x\n", "A[^1][^2] b\n\n[^1]: x\n[^2]: \n"},
      // In a note's own text, which counts where it stands.
      {"A[^1] b[^2]\n\n[^1]: x$0\n[^2]: y\n", "A[^1] b[^2]\n\n[^1]: x[^3]\n[^2]: y\n[^3]: \n"},
      {"A[^1]\n\n[^1]: x$0\n\nB[^2]\n\n[^2]: y\n",
       "A[^1]\n\n[^1]: x[^2]\n[^2]: \n\nB[^3]\n\n[^3]: y\n"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(apply(r.marked, action_kind::insert), r.after) << r.marked;
  }
}

TEST(MarkdownActions, InsertPutsTheWriterOnTheNewDefinition) {
  for (const char* marked_text : {"A word$0 here.\n", "> One[^1] two$0.\n>\n> [^1]: a\n",
                                  "A[^1] b$0\r\n\r\n[^1]: x", "A wo$0rd"}) {
    for (bool with_edits : {true, false}) {
      marked m = unmark(marked_text);
      std::vector<code_action> a = offered(m.text, m.at, kind_bit(action_kind::insert), true);
      std::vector<code_action> lazy = offered(m.text, m.at, kind_bit(action_kind::insert), false);
      ASSERT_EQ(a.size(), 1u) << marked_text;
      ASSERT_EQ(lazy.size(), 1u) << marked_text;
      const code_action& chosen = with_edits ? a[0] : lazy[0];
      ASSERT_TRUE(chosen.cursor.has_value());
      std::vector<std::string> lines = lines_of(applied(m.text, a[0].edits));
      std::uint64_t line =
          document(m.text, 1).line_of(chosen.cursor->from).line + chosen.cursor->lines_down;
      ASSERT_LT(line, lines.size()) << marked_text;
      const std::string& text_line = lines[line];
      std::uint64_t column = chosen.cursor->column;
      EXPECT_EQ(text_line.substr(0, column).find("]: "), column - 3) << marked_text;
      EXPECT_EQ(column, text_line.size()) << marked_text;
    }
  }
}

TEST(MarkdownActions, InsertIsNotOfferedOutsideProseAndWaitsWhereALiteralWouldBecomeANote) {
  for (const char* marked_text :
       {"```\ncode$0\n```\n", "    code$0\n", "<div>\nx$0\n</div>\n", "a `co$0de` b\n"}) {
    std::optional<code_action> a = offered_at(marked_text, action_kind::insert);
    // A code span inside a paragraph is offered, but what it would make is checked: no edit.
    EXPECT_TRUE(!a || a->edits.empty()) << marked_text;
  }
  std::optional<code_action> waits =
      offered_at("a$0 b[^1] c[^2]\n\n[^1]: x\n", action_kind::insert);
  ASSERT_TRUE(waits.has_value());
  EXPECT_EQ(waits->disabled, "[^2] on line 1 names no footnote; it would come to name note 2");
}

TEST(MarkdownActions, RemoveTakesTheCitationOrTheNoteAndRenumbers) {
  struct row {
    const char* marked;
    const char* title;
    const char* after;
  } rows[] = {
      {"A[^1] b[^$02] c[^3]\n\n[^1]: one\n\n[^2]: two\n  more\n\n[^3]: three\n",
       "Remove footnote [^2]", "A[^1] b c[^2]\n\n[^1]: one\n\n[^2]: three\n"},
      {"A[^1] b[^$02] c[^2]\n\n[^1]: one\n[^2]: two\n", "Remove this citation of [^2]",
       "A[^1] b c[^2]\n\n[^1]: one\n[^2]: two\n"},
      {"A [^$01] b[^2]\n\n[^1]: one\n\n[^2]: two", "Remove footnote [^1]", "A b[^1]\n\n[^1]: two"},
      {"A[^1] b[^$02]\n\n[^1]: one\n\n[^2]: two\n", "Remove footnote [^2]",
       "A[^1] b\n\n[^1]: one\n"},
      // A citation at a line's end takes the blanks before it, which would make a hard break.
      {"A[^1] b   [^$02]\nc[^2]\n\n[^1]: one\n[^2]: two\n", "Remove this citation of [^2]",
       "A[^1] b\nc[^2]\n\n[^1]: one\n[^2]: two\n"},
      // One that is all its line's prose takes the line, so that no blank line ends the
      // paragraph.
      {"> A[^1] b\n> [^$02]\n> c[^2]\n\n[^1]: one\n[^2]: two\n", "Remove this citation of [^2]",
       "> A[^1] b\n> c[^2]\n\n[^1]: one\n[^2]: two\n"},
      // Between a paragraph and one it would join, a blank line stays.
      {"A[^$01] b\n[^1]: # one\nc\n", "Remove footnote [^1]", "A b\n\nc\n"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(apply(r.marked, action_kind::remove, r.title), r.after) << r.marked;
  }
}

// Where taking a note's block away would change the page around it, Remove is not offered: a
// definition that opens a list item, one in a list item (its blank line makes the list tight
// or loose), and one between two lists, which would become one.
TEST(MarkdownActions, RemoveIsNotOfferedWhereTheBlocksAroundWouldChange) {
  for (const char* marked_text :
       {"A[^$01]\n\n- [^1]: one\n- b\n", "A[^$01]\n\n- b\n\n  [^1]: one\n- c\n",
        "A[^$01]\n\n- b\n\n[^1]: one\n\n- c\n"}) {
    EXPECT_FALSE(offered_at(marked_text, action_kind::remove).has_value()) << marked_text;
  }
}

TEST(MarkdownActions, SortMovesTheBlocksWithinTheirContainerAndRenumbers) {
  struct row {
    const char* before;
    const char* after;
  } rows[] = {
      {"A[^2] b[^1]\n\n[^1]: one\n[^2]: two\n  more\n\n[^9]: never\n",
       "A[^1] b[^2]\n\n[^1]: two\n  more\n[^2]: one\n\n[^3]: never\n"},
      {"> A[^b] c[^a]\n>\n> [^a]: x\n> [^b]: y\n\nd[^c]\n\n[^c]: z",
       "> A[^b] c[^a]\n>\n> [^b]: y\n> [^a]: x\n\nd[^c]\n\n[^c]: z"},
      {"A[^2] b[^1]\r\n\r\n[^1]: one\r\n[^2]: two", "A[^1] b[^2]\r\n\r\n[^1]: two\r\n[^2]: one"},
  };
  for (const row& r : rows) EXPECT_EQ(apply(r.before, action_kind::sort), r.after) << r.before;
  // Not offered where the notes are in order, a label is defined twice, or moving a block that
  // cites notes would change the numbers the page shows.
  for (const char* text : {"A[^1] b[^2]\n\n[^1]: one\n[^2]: two\n",
                           "A[^2] b[^1]\n\n[^1]: one\n[^2]: two\n[^1]: again\n",
                           "A[^a] B[^b]\n\n[^b]: bee [^d]\n[^a]: ay [^c]\n[^c]: c\n[^d]: d\n"}) {
    EXPECT_FALSE(offered_at(text, action_kind::sort).has_value()) << text;
  }
}

TEST(MarkdownActions, EachWarningHasItsFix) {
  EXPECT_EQ(apply("A[^1] b[^x$0]\n\n[^1]: one\n", action_kind::add_definition,
                  "Add a definition for [^x]"),
            "A[^1] b[^x]\n\n[^1]: one\n[^x]: \n");
  EXPECT_EQ(apply("A[^2]\n\n[^$01]: never\n[^2]: two\n", action_kind::remove_unused,
                  "Remove footnote [^1]"),
            "A[^1]\n\n[^1]: two\n");
  EXPECT_EQ(apply("A[^1]\n\n[^1]: one\n\n[^$01]: again\n", action_kind::remove_again,
                  "Remove this definition of [^1]"),
            "A[^1]\n\n[^1]: one\n");
}

// Random documents and places: an Insert that is offered and does not wait changes the page by
// one note, its reference and its definition, and leaves the labels in order.
TEST(MarkdownActions, InsertChangesThePageByTheNewNoteAlone) {
  std::mt19937 pick(7);
  int inserted = 0;
  for (std::uint32_t seed = 1; seed <= 5000; ++seed) {
    std::string text = testing::random_markdown(seed);
    if (text.empty()) continue;
    std::uint64_t at = pick() % (text.size() + 1);
    std::vector<code_action> a = offered(text, at, kind_bit(action_kind::insert));
    if (a.empty() || a[0].disabled) continue;
    ++inserted;
    std::string made = applied(text, a[0].edits);
    ASSERT_EQ(testing::rendered_notes(testing::rendered(made)), testing::read_notes(made))
        << text << "\n--\n"
        << made;
    std::string html = testing::rendered(text), made_html = testing::rendered(made);
    EXPECT_EQ(testing::page_body(made_html), testing::page_body(html))
        << "seed " << seed << " at " << at;
    std::vector<std::string> was = testing::listed_notes(html),
                             is = testing::listed_notes(made_html);
    bool one_more = false;
    for (std::size_t i = 0; i < is.size() && !one_more; ++i) {
      std::vector<std::string> without = is;
      without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
      one_more = without == was;
    }
    EXPECT_TRUE(one_more) << "seed " << seed << " at " << at;
    markdown_findings m;
    read_markdown(made, 0, markdown::depth::notes, &m);
    bool before_in_order = false;
    {
      markdown_findings b;
      read_markdown(text, 0, markdown::depth::notes, &b);
      before_in_order = b.relabelled == 0;
    }
    if (before_in_order) {
      EXPECT_EQ(m.relabelled, 0u) << text << "\n--\n" << made;
    }
  }
  EXPECT_GT(inserted, 150);
}

// Random documents: a sort that is offered and does not wait leaves the page as it was but for
// the notes' ids.
TEST(MarkdownActions, SortKeepsThePage) {
  int sorted = 0;
  for (std::uint32_t seed = 1; seed <= 5000; ++seed) {
    std::string text = testing::random_markdown(seed);
    std::vector<code_action> a = offered(text, 0, kind_bit(action_kind::sort));
    if (a.empty() || a[0].disabled) continue;
    ++sorted;
    std::string made = applied(text, a[0].edits);
    EXPECT_EQ(testing::without_note_ids(testing::rendered(made)),
              testing::without_note_ids(testing::rendered(text)))
        << "seed " << seed;
  }
  EXPECT_GT(sorted, 20);
}

// Completion after "[^" finds a note by its label's start or by a word of its text, and writes
// over what follows up to the "]"; the outline has an entry for each definition.
TEST(MarkdownNavigation, CompletionAndOutline) {
  const std::string text =
      "See [^ and [^sm and [^Wal] and [^1\n\n[^smith]: Smith, 1999\n> [^10]: Walden pond\n"
      "[^smith]: again\n";
  document doc(text, 1);
  markdown_findings m;
  read_markdown(text, warning_limit, markdown::depth::notes, &m);
  markdown_note_index notes(doc, m);
  struct row {
    std::size_t after;  // the cursor, after this many bytes of the text
    std::vector<std::string> labels;
    std::uint64_t replaced_to;
  } rows[] = {
      {6, {"smith", "10"}, 6},
      {15, {"smith"}, 15},
      {25, {"10"}, 26},
      {34, {"10"}, 34},
  };
  for (const row& r : rows) {
    std::optional<completion_list> list = completion(notes, r.after);
    ASSERT_TRUE(list.has_value()) << r.after;
    std::vector<std::string> labels;
    for (const completion_item& item : list->items) labels.push_back(item.label);
    EXPECT_EQ(labels, r.labels) << r.after;
    EXPECT_EQ(list->replaced.to, r.replaced_to) << r.after;
  }
  EXPECT_FALSE(completion(notes, 3).has_value());
  std::vector<outline_entry> outline = lsp::outline(notes);
  ASSERT_EQ(outline.size(), 3u);
  EXPECT_EQ(outline[0].name, "[^smith] Smith, 1999");
  EXPECT_EQ(outline[1].name, "[^10] Walden pond");
  EXPECT_EQ(text.substr(outline[1].number.from, outline[1].number.to - outline[1].number.from),
            "[^10]");
}

// Hover, definition and references read a Markdown document through the same features as the
// plain format: a note with no text is named in the heading, and a reference that names no note
// has no others to find.
TEST(MarkdownNavigation, HoverDefinitionAndReferences) {
  const std::string text = "a[^7] b[^x] c[^7]\n\n[^7]:\n";
  document doc(text, 1);
  markdown_findings m;
  read_markdown(text, warning_limit, markdown::depth::notes, &m);
  markdown_note_index notes(doc, m);
  std::optional<hover_text> empty = lsp::hover(notes, 2);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->heading, "footnote [^7], [^1] once renumbered");
  EXPECT_TRUE(empty->lines.empty());
  std::optional<hover_text> unnamed = lsp::hover(notes, 8);
  ASSERT_TRUE(unnamed.has_value());
  EXPECT_EQ(unnamed->heading, "reference [^x] names no footnote");
  EXPECT_FALSE(lsp::references(notes, 8, true).has_value());
  std::optional<byte_span> defined = lsp::definition(notes, 14);
  ASSERT_TRUE(defined.has_value());
  EXPECT_EQ(defined->from, text.find("[^7]:"));
  std::optional<std::vector<byte_span>> all = lsp::references(notes, 2, true);
  ASSERT_TRUE(all.has_value());
  std::vector<std::uint64_t> starts;
  for (const byte_span& s : *all) starts.push_back(s.from);
  EXPECT_EQ(starts, (std::vector<std::uint64_t>{1, 13, text.find("[^7]:")}));
  EXPECT_EQ(lsp::references(notes, 2, false)->size(), 2u);
}

}  // namespace
}  // namespace fnrenum::lsp
