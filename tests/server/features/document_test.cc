/*
 * Checks that a document turns line and character positions into byte offsets, applies batches of
 * edits and keeps its line starts in step with its text. Two tables hold cases worked by hand; the
 * random tests make the same edits on a std::string and take the expected answers from
 * plain_line_starts and plain_offset. A message of changes passed to apply counts as one: either
 * all of it is made or the text stays as it was. line_end_finder and position_cursor are reused
 * from call to call, and their answers are set against a fresh instance or against known offsets.
 */
#include "document.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "line_index.h"
#include "plain_text.h"

namespace fnrenum::lsp {
namespace {

// "é" is two bytes and one UTF-16 unit; "𝄞" is four bytes and a surrogate pair.
const std::string accented = "\xc3\xa9";
const std::string clef = "\xf0\x9d\x84\x9e";

// The last two members have defaults, so a row that stops after the offset expects a position that
// is neither refused nor clamped. A clamped row has to spell out position_error::none to reach the
// flag.
struct position_case {
  const char* name;
  std::string text;
  text_position at;
  encoding enc;
  // Compared for refused positions too: one byte into "é" in UTF-8 expects 1, while one unit into
  // the clef in UTF-16 expects 0, the start of the character.
  std::uint64_t offset;
  position_error error = position_error::none;
  bool clamped = false;
};

// Offsets count bytes whatever the encoding of the position. In "ab\rcd\ref" the lines start at 0,
// 3 and 6, so {2, 1} is 7; in "a\r\n\rb" they start at 0, 3 and 4, since the CRLF is one line end
// and the CR after it another.
const std::vector<position_case> position_cases = {
    {"start", "ab\ncd", {0, 0}, encoding::utf16, 0},
    {"second line", "ab\ncd", {1, 1}, encoding::utf16, 4},
    {"end of the last line", "ab\ncd", {1, 2}, encoding::utf16, 5},
    {"past a line's end is its end",
     "ab\ncd",
     {0, 9},
     encoding::utf16,
     2,
     position_error::none,
     true},
    {"past the last line is the end",
     "ab\ncd",
     {7, 0},
     encoding::utf16,
     5,
     position_error::none,
     true},
    {"the empty line after a final line feed", "ab\n", {1, 0}, encoding::utf16, 3},
    {"CRLF ends a line once", "ab\r\ncd", {1, 0}, encoding::utf16, 4},
    {"past the end of a CRLF line stops before the CR",
     "ab\r\ncd",
     {0, 5},
     encoding::utf16,
     2,
     position_error::none,
     true},
    {"a lone CR ends a line", "ab\rcd\ref", {2, 1}, encoding::utf16, 7},
    {"CR then LF then CR", "a\r\n\rb", {2, 0}, encoding::utf16, 4},
    {"accented letter: one unit", accented + "x[1]", {0, 2}, encoding::utf16, 3},
    {"accented letter: two bytes", accented + "x[1]", {0, 3}, encoding::utf8, 3},
    {"inside a UTF-8 character",
     accented + "x",
     {0, 1},
     encoding::utf8,
     1,
     position_error::inside_character},
    {"beyond the BMP: two units", clef + "[1]", {0, 2}, encoding::utf16, 4},
    {"inside a surrogate pair",
     clef + "[1]",
     {0, 1},
     encoding::utf16,
     0,
     position_error::inside_character},
    {"beyond the BMP: four bytes", "a" + clef + "b", {0, 5}, encoding::utf8, 5},
    {"empty text", "", {0, 0}, encoding::utf16, 0},
    {"empty text, past its end", "", {0, 3}, encoding::utf8, 0, position_error::none, true},
};

TEST(Document, Positions) {
  for (const position_case& c : position_cases) {
    document doc(c.text, 1);
    offset_result r = doc.offset_of(c.at, c.enc);
    EXPECT_EQ(r.offset, c.offset) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_EQ(r.clamped, c.clamped) << c.name;
    offset_result plain = plain_offset(c.text, c.at, c.enc);
    // The plain scan's offset is compared only where it accepts the position; for a refused one
    // the table alone says what to expect.
    if (plain.error == position_error::none) {
      EXPECT_EQ(plain.offset, c.offset) << c.name;
    }
  }
}

// For a refused message, expected repeats the starting text, so the same comparison also proves
// that the changes before the refused one were undone.
struct change_case {
  const char* name;
  std::string text;
  std::vector<text_change> changes;
  std::string expected;
  position_error error = position_error::none;
};

// Builds a change of the range from line l0, character c0 up to but not including l1, c1; equal
// ends make it an insertion. The leading false says that the range counts, where the whole-text
// rows give true and an empty range.
text_change at(std::uint64_t l0, std::uint64_t c0, std::uint64_t l1, std::uint64_t c1,
               std::string text) {
  return {false, {{l0, c0}, {l1, c1}}, std::move(text)};
}

// Each change is placed in the text the one before it left. "abc" with its first letter replaced
// by "xy" is "xybc", and "-" at character 2 of that gives "xy-bc"; placed in the first text it
// would have given "xyb-c".
const std::vector<change_case> change_cases = {
    {"insert", "ab\ncd", {at(1, 1, 1, 1, "X")}, "ab\ncXd"},
    {"delete across lines", "ab\ncd\nef", {at(0, 1, 2, 1, "")}, "af"},
    {"changes apply in order", "abc", {at(0, 0, 0, 1, "xy"), at(0, 2, 0, 2, "-")}, "xy-bc"},
    {"whole text, then a range in the new text",
     "old",
     {{true, {}, "new\ntext"}, at(1, 0, 1, 4, "line")},
     "new\nline"},
    {"a LF after a CR joins their line ends", "a\rb", {at(1, 0, 1, 0, "\n")}, "a\r\nb"},
    {"reversed range refused, earlier changes undone",
     "abc",
     {at(0, 0, 0, 1, "X"), at(0, 2, 0, 1, "Y")},
     "abc",
     position_error::reversed},
    {"inside a surrogate pair refused",
     clef,
     {at(0, 1, 0, 2, "")},
     clef,
     position_error::inside_character},
    {"a whole text undone when a later change is refused",
     "abc",
     {{true, {}, "xyz"}, at(0, 1, 0, 0, "")},
     "abc",
     position_error::reversed},
};

TEST(Document, Changes) {
  for (const change_case& c : change_cases) {
    document doc(c.text, 1);
    std::vector<text_change> changes = c.changes;
    change_result r = doc.apply(changes, encoding::utf16);
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_EQ(doc.text(), c.expected) << c.name;
    // Equal text does not prove the line index right. Putting a LF after the CR of "a\rb" must
    // leave two lines, not three.
    EXPECT_EQ(doc.lines(), plain_line_starts(c.expected).size()) << c.name;
  }
}

// Random edits, many of them line ends, on a text long enough for many index points, some
// lines longer than the index's spacing in bytes: the document agrees with a plain string after
// each, at its line starts.
TEST(Document, RandomEditsAgreeWithAPlainString) {
  const std::string pieces[] = {"\n",     "\r", "\r\n",   "a",   "[12]",
                                accented, clef, "\n\n\n", "xyz", std::string(30000, 'w')};
  std::mt19937 gen(7);
  // The 30000-byte piece comes up about once in 400 draws, the nine short ones otherwise. The
  // fixed seed makes each run draw the same sequence.
  auto piece = [&]() -> const std::string& { return pieces[gen() % 400 == 0 ? 9 : gen() % 9]; };
  std::string plain;
  for (int i = 0; i < 3000; ++i) plain += piece();
  document doc(plain, 0);
  for (int step = 0; step < 400; ++step) {
    std::vector<std::uint64_t> starts = plain_line_starts(plain);
    auto pick = [&]() -> text_position {
      // Up to two lines past the last one, and below up to character 11, so that some positions
      // are clamped and some fall inside a character.
      std::uint64_t line = gen() % (starts.size() + 2);
      return {line, gen() % 12};
    };
    text_position a = pick(), b = pick();
    // With the ends in order a change can't be refused as reversed, which leaves inside_character
    // as the one error to expect below. It also keeps to.offset - from.offset from going below
    // zero.
    if (std::tie(b.line, b.character) < std::tie(a.line, a.character)) std::swap(a, b);
    encoding enc = gen() % 2 ? encoding::utf8 : encoding::utf16;
    offset_result from = plain_offset(plain, a, enc), to = plain_offset(plain, b, enc);
    std::string text;
    for (unsigned n = gen() % 4; n > 0; --n) text += piece();
    std::vector<text_change> changes = {{false, {a, b}, text}};
    change_result r = doc.apply(changes, enc);
    // A refused change is not made on the plain string either, so the checks after it require the
    // document to be unchanged.
    if (from.error != position_error::none || to.error != position_error::none) {
      EXPECT_EQ(r.error, position_error::inside_character) << "step " << step;
    } else {
      // Stops the test here, because once the two texts differ each later step would be compared
      // from a different start.
      ASSERT_EQ(r.error, position_error::none) << "step " << step;
      plain.replace(from.offset, to.offset - from.offset, text);
    }
    ASSERT_EQ(doc.text(), plain) << "step " << step;
    starts = plain_line_starts(plain);
    ASSERT_EQ(doc.lines(), starts.size()) << "step " << step;
    for (std::uint64_t l = 0; l < starts.size(); l += 1 + gen() % 16) {
      ASSERT_EQ(doc.line_start(l), starts[l]) << "line " << l << " at step " << step;
    }
  }
}

// Line ends of every kind, at and across the finder's chunk boundaries, on lines far longer
// than a chunk and in runs of one kind: a finder walked over the text, and one made afresh at
// each line, find the line starts a plain scan does.
TEST(LineEndFinder, FindsEveryLineEndWhateverItsKindAndPlace) {
  std::mt19937 gen(11);
  const char* ends[] = {"\n", "\r", "\r\n"};
  for (int round = 0; round < 200; ++round) {
    std::string text;
    while (text.size() < 6000) {
      unsigned kind = gen() % 4;
      // A quarter of the runs are 250 to 261 bytes long; half of those get no line end, so they
      // join the next run into a longer line. Other runs may be empty, which puts line ends side
      // by side.
      std::size_t run = kind == 0 ? 250 + gen() % 12 : gen() % (gen() % 8 == 0 ? 3000 : 30);
      text.append(run, 'x');
      // Every fourth round mixes the three kinds, and there a CR followed by an empty run and a LF
      // becomes one CRLF. The other rounds keep to one kind.
      if (kind != 0 || gen() % 2) text += ends[round % 4 == 3 ? gen() % 3 : round % 3];
    }
    std::vector<std::uint64_t> starts = plain_line_starts(text);
    const char* end = text.data() + text.size();
    line_end_finder walk(end);
    std::uint64_t s = 0;
    for (std::size_t l = 1; l < starts.size(); ++l) {
      line_end_finder fresh(end);
      const char* e = fresh.next(text.data() + s);
      ASSERT_EQ(walk.next(text.data() + s), e) << "round " << round << " line " << l;
      // The next line starts after the whole line end: in "xx\r\nx" the finder stops at 2 and the
      // two bytes of the CRLF make it 4.
      s = static_cast<std::uint64_t>(e - text.data()) + line_end_at(e, end);
      ASSERT_EQ(s, starts[l]) << "round " << round << " line " << l;
    }
    // No line end is left after the last line start, so the answer is the end of the text, even
    // when the text closes with a line end and the search starts there.
    EXPECT_EQ(walk.next(text.data() + s), end);
  }
}

// Many changes in one message, last first, first first or in no order, of every kind of line
// end, some refused: the document agrees with a plain string that takes them one by one, and a
// refused message leaves the text as it was.
TEST(Document, ManyChangesInOneMessageAgreeWithAPlainString) {
  const std::string pieces[] = {"\n", "\r", "\r\n", "a", "[12]", accented, clef, "xyz", ""};
  std::mt19937 gen(3);
  for (int round = 0; round < 300; ++round) {
    std::string plain;
    for (int i = 0; i < 200; ++i) plain += pieces[gen() % 8];
    document doc(plain, 0);
    encoding enc = gen() % 2 ? encoding::utf8 : encoding::utf16;
    unsigned order = gen() % 3;  // last first, first first, any
    std::vector<std::uint64_t> starts = plain_line_starts(plain);
    std::vector<text_change> changes;
    std::string expected = plain;
    bool refused = false;
    std::uint64_t line = order == 0 ? starts.size() : 0;
    for (int n = 1 + gen() % 30; n > 0; --n) {
      std::vector<std::uint64_t> now = plain_line_starts(expected);
      if (order == 0) {
        if (line == 0) break;
        // line is unsigned, so taking 3 from 1 wraps round to a huge number; the comparison with
        // now.size() then ends the message.
        line -= 1 + gen() % 3;
        if (line > now.size()) break;
      } else if (order == 1) {
        line += gen() % 3;
        if (line >= now.size()) break;
      } else {
        // May be one past the last line, a position that is clamped to the end of the text.
        line = gen() % (now.size() + 1);
      }
      text_position a{line, gen() % 6}, b{line + gen() % 2, gen() % 6};
      if (std::tie(b.line, b.character) < std::tie(a.line, a.character)) std::swap(a, b);
      std::string text;
      for (unsigned k = gen() % 3; k > 0; --k) text += pieces[gen() % 9];
      changes.push_back({false, {a, b}, text});
      offset_result from = plain_offset(expected, a, enc), to = plain_offset(expected, b, enc);
      if (from.error != position_error::none || to.error != position_error::none) {
        // The refused change is the last of its message. Those before it are already in expected,
        // which is why expected is set back to plain once apply has answered.
        refused = true;
        break;
      }
      expected.replace(from.offset, to.offset - from.offset, text);
    }
    change_result r = doc.apply(changes, enc);
    SCOPED_TRACE(::testing::Message() << "round " << round << ", order " << order);
    if (refused) {
      EXPECT_NE(r.error, position_error::none);
      EXPECT_EQ(doc.text(), plain);
      expected = plain;
    } else {
      ASSERT_EQ(r.error, position_error::none);
      ASSERT_EQ(doc.text(), expected);
    }
    std::vector<std::uint64_t> want = plain_line_starts(expected);
    ASSERT_EQ(doc.lines(), want.size());
    for (std::uint64_t l = 0; l < want.size(); ++l) ASSERT_EQ(doc.line_start(l), want[l]);
  }
}

TEST(PositionCursor, CountsCharactersOnFromTheLastColumn) {
  document doc("x\n" + accented + "a" + clef + "b\n", 1);
  position_cursor utf16(doc, encoding::utf16);
  EXPECT_EQ(utf16.at(1, 2).character, 1u);
  EXPECT_EQ(utf16.at(1, 7).character, 4u);
  EXPECT_EQ(utf16.at(1, 3).character, 2u);  // back again
  EXPECT_EQ(utf16.at(0, 1).character, 1u);
  position_cursor utf8(doc, encoding::utf8);
  EXPECT_EQ(utf8.at(1, 7).character, 7u);
  // Lines a few on are walked to, over every kind of line end.
  document lines("a\r\nb\rc\n\n[1]", 1);
  position_cursor walk(lines, encoding::utf16);
  EXPECT_EQ(walk.at(0, 1).character, 1u);
  EXPECT_EQ(walk.line_start(2), 5u);
  EXPECT_EQ(walk.line_start(4), 8u);
  EXPECT_EQ(walk.line_start(1), 3u);
}

}  // namespace
}  // namespace fnrenum::lsp
