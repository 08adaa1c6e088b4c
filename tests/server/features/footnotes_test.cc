/*
 * Checks the footnote index that an analyser's check leaves in its findings: which reference an
 * offset touches, which definition a reference belongs to, the number it will be written with, and
 * the lines of a note. Most tests share one small text whose offsets are noted beside it, with
 * CRLF line ends, a footnote defined twice and a reference after the section's blank line. The
 * index is asked about a text by passing that text in again, so it has to be the one that was
 * analysed.
 */
#include "footnotes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis.h"

namespace fnrenum::lsp {
namespace {

// The findings are returned by value and used after the analyser that filled them is gone.
findings indexed(const std::string& text) {
  analyser a;
  findings f;
  EXPECT_EQ(a.check(text, &f).what, outcome::ok);
  EXPECT_TRUE(f.indexed);
  return f;
}

std::string shown(const footnote_index::reference* r, const std::string& text) {
  if (r == nullptr) return "none";
  return text.substr(r->offset, footnote_index::end_of(text, *r) - r->offset);
}

const std::string doc =
    "A[2][1] b[9] c[007].\r\n"  // 0
    "@footnote:\r\n"            // 22
    "[1] one *starred*\r\n"     // 34
    "  continues\r\n"           // 53
    "[7] seven\r\n"             // 66
    "[1] again\r\n"             // 77
    "\r\n"
    "tail [1]";

TEST(FootnoteIndex, PositionsOnReferences) {
  findings f = indexed(doc);
  // Both edges of a reference count as on it. Offset 4 is just after "[2]" and also at the "[" of
  // "[1]", and there the one that starts wins.
  struct {
    std::uint64_t offset;
    const char* on;
  } cases[] = {
      {0, "none"},  {1, "[2]"},  {2, "[2]"},    {3, "[2]"},  // "[", digits, "]"
      {4, "[1]"},                                            // touching: the second "["
      {7, "[1]"},                                            // just after "]"
      {8, "none"},  {9, "[9]"},  {14, "[007]"}, {19, "[007]"},
      {20, "none"}, {34, "[1]"}, {37, "[1]"},   {38, "none"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(f.notes.at(doc, c.offset), doc), c.on) << "at offset " << c.offset;
  }
}

TEST(FootnoteIndex, DefinitionsAndTheNumbersTheyGive) {
  findings f = indexed(doc);
  const footnote_index& n = f.notes;
  EXPECT_TRUE(n.has_section());
  EXPECT_EQ(n.marker(), 22u);
  EXPECT_EQ(n.section(), 34u);
  ASSERT_EQ(n.definitions().size(), 3u);
  EXPECT_EQ(n.definitions()[0].offset, 34u);
  EXPECT_EQ(n.definitions()[0].last, 2u);  // [1] is defined again
  EXPECT_EQ(n.definitions()[1].last, 1u);
  ASSERT_EQ(n.references().size(), 8u);
  // footnote is a position in definitions(), and here the number written is one more: [1] goes
  // with its last definition, at 2, and is written 3. [2] names no footnote and keeps its 2.
  // leading is set just for the references that open a definition.
  struct {
    std::size_t ref;
    std::uint32_t footnote;
    std::uint64_t written;
    std::uint32_t leading;
  } cases[] = {
      {0, footnote_index::none, 2, footnote_index::none},  // [2] names none
      {1, 2, 3, footnote_index::none},                     // [1] belongs to its last definition
      {3, 1, 2, footnote_index::none},                     // [007] is [7]
      {4, 2, 3, 0},                                        // the first definition of [1]
      {5, 1, 2, 1},
      {6, 2, 3, 2},
      {7, 2, 3, footnote_index::none},  // after the blank line
  };
  for (const auto& c : cases) {
    const footnote_index::reference& r = n.references()[c.ref];
    EXPECT_EQ(r.footnote, c.footnote) << c.ref;
    EXPECT_EQ(n.written(r), c.written) << c.ref;
    EXPECT_EQ(n.leading(r), c.leading) << c.ref;
  }

  // Without a marker there is no section, yet references are still indexed.
  findings plain = indexed("no marker [3]\n");
  EXPECT_FALSE(plain.notes.has_section());
  EXPECT_EQ(plain.notes.references().size(), 1u);
}

TEST(FootnoteIndex, NoteLines) {
  findings f = indexed(doc);
  using lines = std::vector<std::string_view>;
  EXPECT_EQ(f.notes.note_lines(doc, 0), lines({" one *starred*", "  continues"}));
  EXPECT_EQ(f.notes.note_lines(doc, 1), lines({" seven"}));
  EXPECT_EQ(f.notes.note_lines(doc, 2), lines({" again"}));  // the blank line ends it

  std::string tall = "x[1]\n@footnote:\n[1]\n";
  for (int i = 0; i < 30; ++i) tall += "line " + std::to_string(i) + "\n";
  findings t = indexed(tall);
  lines got = t.notes.note_lines(tall, 0);
  ASSERT_EQ(got.size(), footnote_index::note_line_limit);
  EXPECT_EQ(got[0], "");
  EXPECT_EQ(got[19], "line 18");

  std::string last = "x[1]\n@footnote:\n[1] end";  // no line end after the last line
  EXPECT_EQ(indexed(last).notes.note_lines(last, 0), lines({" end"}));
}

TEST(FootnoteIndex, CostsAtMostItsShare) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "[" + std::to_string(i % 700) + "] ";
  text += "\n@footnote:\n";
  for (int i = 0; i < 1000; ++i) text += "[" + std::to_string(i) + "] note\n";
  findings f = indexed(text);
  std::size_t defs = f.notes.definitions().size(), refs = f.notes.references().size();
  ASSERT_EQ(defs, 1000u);
  // The label that opens each definition is a reference as well: 20000 in the prose and 1000 in
  // the section. The bound is then 32000 + 336000 = 368000 bytes.
  ASSERT_EQ(refs, 21000u);
  EXPECT_LE(f.notes.bytes(), 32 * defs + 16 * refs);
}

}  // namespace
}  // namespace fnrenum::lsp
