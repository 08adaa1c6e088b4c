/*
 * Defines a table of footnote texts with their expected output and warnings, and holds both the
 * renumbering engine and a model function to it. The table is run with many block and buffer
 * sizes, so that markers, numbers and brackets are cut at different places. Further tests build
 * large or random inputs, keep one engine for several files, and vary the seed. Fake sources and
 * sinks play a file that changes between the engine's two reads, a failing read and a full disk.
 * Expected warnings are plain strings, so changing a message's wording means changing the
 * constants here as well.
 */
#include "engine.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "memory_io.h"
#include "model.h"

namespace fnrenum {
namespace {

using namespace std::string_literals;

// One input with the exact output and warnings it must give. Leaving `warnings` out is itself a
// claim: the tests compare it, so an empty string means that no warning may appear.
struct format_case {
  const char* name;
  std::string input;
  std::string expected;
  // Each warning as "LINE:COLUMN: MESSAGE\n", then "+N more\n" past the cap.
  std::string warnings = "";
};

// Ten bytes and a line feed. A case that needs the marker at the end of the input, or slightly
// wrong, spells it out instead.
const std::string marker_line = "@footnote:\n";
// Expected when the file has no exact marker but a line that differs from it only in letter case
// or in blanks and carriage returns around it. The first such line is reported, at column 1 even
// if it is indented.
const std::string lookalike =
    "this line looks like the marker \"@footnote:\" but is not exactly it, so no footnotes are "
    "renumbered";
// Follows the look-alike message if the carriage return is the last byte of the line. In "
// @footnote:\r \n" a blank comes after it, so the hint is left out.
const std::string crlf_hint = " (it ends with a carriage return: CRLF line ends?)";
// Reported at the marker line. An indented "   [1] RFC 2119" is not a definition, so such a file
// gets this warning and also one for each number it refers to.
const std::string no_definitions =
    "the footnote section has no definition line (a definition line begins with a bracketed "
    "number in its first column)";

// New numbers count the definition lines after the marker. In the worked example [2] is defined
// first and [1] second, so 2 becomes 1 and 1 becomes 2 everywhere. A repeated definition still
// uses up a position and the last one wins: [5] [3] [5] makes 3 into 2 and 5 into 3, on both lines
// of 5. Undefined numbers stay and may then equal a new number. Without a marker, references only
// lose leading zeros, and numbers above 2147483647 are copied as they stand.
const std::vector<format_case> format_cases = {
    {"worked example",
     "A claim[2] and another[1].\n\n" + marker_line +
         "[2] Second source.\n[1] First source, see also [2].\n",
     "A claim[1] and another[2].\n\n" + marker_line +
         "[1] Second source.\n[2] First source, see also [1].\n"},
    {"three definitions reordered",
     "see [1], [2] and [3]\n" + marker_line + "[3] first\n[1] second\n[2] third\n",
     "see [2], [3] and [1]\n" + marker_line + "[1] first\n[2] second\n[3] third\n"},
    {"repeated definition ends with its last number",
     "[5] [3]\n" + marker_line + "[5] first\n[3] second\n[5] third\n",
     "[3] [2]\n" + marker_line + "[3] first\n[2] second\n[3] third\n",
     "5:1: footnote [5] is defined again (first defined on line 3)\n"},
    {"undefined reference keeps its number", "a[9] b[1]\n" + marker_line + "[1] one\n",
     "a[9] b[1]\n" + marker_line + "[1] one\n", "1:2: reference [9] names no footnote\n"},
    {"body line starting with a reference defines nothing",
     "[4] x [1]\n" + marker_line + "[1] a\n[4] b\n",
     "[2] x [1]\n" + marker_line + "[1] a\n[2] b\n"},
    {"second marker is an ordinary section line", marker_line + "[2] a\n" + marker_line + "[5] b\n",
     marker_line + "[1] a\n" + marker_line + "[2] b\n",
     "2:1: footnote [2] is never referenced\n4:1: footnote [5] is never referenced\n"},
    {"reference on the marker line's neighbours", "[2]\n" + marker_line + "[7] a\n[2] b [7]\n",
     "[2]\n" + marker_line + "[1] a\n[2] b [1]\n"},

    // Marker variants: only the exact ten bytes on a line of their own divide the file.
    {"marker with trailing space", "[2]\n@footnote: \n[2] a\n", "[2]\n@footnote: \n[2] a\n",
     "2:1: " + lookalike + "\n"},
    {"marker with carriage return", "[2]\r\n@footnote:\r\n[2] a\r\n",
     "[2]\r\n@footnote:\r\n[2] a\r\n", "2:1: " + lookalike + crlf_hint + "\n"},
    {"marker with capital F", "[2]\n@Footnote:\n[2] a\n", "[2]\n@Footnote:\n[2] a\n",
     "2:1: " + lookalike + "\n"},
    {"marker with leading space", "[2]\n @footnote:\n[2] a\n", "[2]\n @footnote:\n[2] a\n",
     "2:1: " + lookalike + "\n"},
    {"only the first look-alike, blanks around it", "x\n\t @FOOTNOTE: \r\n@Footnote:\n",
     "x\n\t @FOOTNOTE: \r\n@Footnote:\n", "2:1: " + lookalike + crlf_hint + "\n"},
    {"look-alike ending in a blank after the carriage return", " @footnote:\r \n[1]",
     " @footnote:\r \n[1]\n", "1:1: " + lookalike + "\n"},
    {"look-alike as the last line without line feed", "[1]\n@footNote:\r", "[1]\n@footNote:\r\n",
     "2:1: " + lookalike + crlf_hint + "\n"},
    {"no look-alike warning where the marker follows", "@Footnote:\n" + marker_line + "[1] x [1]\n",
     "@Footnote:\n" + marker_line + "[1] x [1]\n"},
    {"not look-alikes", "@footnote:x\nx @footnote:\n@foot note:\n@footnote\n",
     "@footnote:x\nx @footnote:\n@foot note:\n@footnote\n"},
    {"marker doubled on one line", "[2]\n@footnote:@footnote:\n[2] a\n",
     "[2]\n@footnote:@footnote:\n[2] a\n"},
    {"marker prefix only", "[2]\n@footnote\n[2] a\n", "[2]\n@footnote\n[2] a\n"},
    {"marker after an at sign mid-line", "x@footnote:\n[2] a\n", "x@footnote:\n[2] a\n"},
    {"marker as first line", marker_line + "[3] a\n", marker_line + "[1] a\n",
     "2:1: footnote [3] is never referenced\n"},
    {"marker as last line without line feed", "[007] x\n@footnote:", "[7] x\n@footnote:\n",
     "1:1: reference [7] names no footnote\n2:1: " + no_definitions + "\n"},
    {"marker as last line", "[5]\n" + marker_line, "[5]\n" + marker_line,
     "1:1: reference [5] names no footnote\n2:1: " + no_definitions + "\n"},
    {"a section of indented notes only", "See [1].\n" + marker_line + "   [1] RFC 2119\n",
     "See [1].\n" + marker_line + "   [1] RFC 2119\n",
     "1:5: reference [1] names no footnote\n2:1: " + no_definitions + "\n"},
    {"seven and eight digits", "[1234567] [12345678] [0000007] [00000007] [0000000] [0000000x]\n",
     "[1234567] [12345678] [7] [7] [0] [0000000x]\n"},
    {"definitions with seven and eight digits",
     "[9]\n" + marker_line + "[0000009] a\n[00000009] b\n[1234567]\n",
     "[2]\n" + marker_line + "[2] a\n[2] b\n[3]\n",
     "4:1: footnote [9] is defined again (first defined on line 3)\n"
     "5:1: footnote [1234567] is never referenced\n"},
    {"no marker drops leading zeros only", "[007] and [0] and [00]\n[3] x\n",
     "[7] and [0] and [0]\n[3] x\n"},

    // Definition-line variants.
    {"definitions [0] [12] [007]", "[7][12][0]\n" + marker_line + "[0] a\n[12] b\n[007] c\n",
     "[3][2][1]\n" + marker_line + "[1] a\n[2] b\n[3] c\n"},
    {"lines that are no definition lines",
     "[1]\n" + marker_line + "[ 1] a\n[1 ] b\n[+1] c\n[-1] d\n[1a] e\n[] f\n [1] g\n[1] h\n",
     "[1]\n" + marker_line + "[ 1] a\n[1 ] b\n[+1] c\n[-1] d\n[1a] e\n[] f\n [1] g\n[1] h\n"},
    {"definition line without text", marker_line + "[4]\n[3]", marker_line + "[1]\n[2]\n",
     "2:1: footnote [4] is never referenced\n3:1: footnote [3] is never referenced\n"},
    {"double bracket", "[[3]]\n" + marker_line + "[1] a\n[3] b\n",
     "[[2]]\n" + marker_line + "[1] a\n[2] b\n", "3:1: footnote [1] is never referenced\n"},
    {"adjacent references", "[1][2]\n" + marker_line + "[2] a\n[1] b\n",
     "[2][1]\n" + marker_line + "[1] a\n[2] b\n"},
    {"bracket runs that are no references",
     "[ 3] [3 ] [3a] [] [[ ]] [x3]\n" + marker_line + "[3] a\n",
     "[ 3] [3 ] [3a] [] [[ ]] [x3]\n" + marker_line + "[1] a\n",
     "3:1: footnote [3] is never referenced\n"},
    {"unclosed reference at end of file", marker_line + "[1] a [1", marker_line + "[1] a [1\n",
     "2:1: footnote [1] is never referenced\n"},

    // Warnings of a file with a marker.
    {"defined three times", "[5]\n" + marker_line + "[5] a\n[05] b\n[5] c\n",
     "[3]\n" + marker_line + "[3] a\n[3] b\n[3] c\n",
     "4:1: footnote [5] is defined again (first defined on line 3)\n"
     "5:1: footnote [5] is defined again (first defined on line 3)\n"},
    {"an undefined number reported once", "x [1] [8] [008]\n" + marker_line + "[1] see [8]\n",
     "x [1] [8] [8]\n" + marker_line + "[1] see [8]\n", "1:7: reference [8] names no footnote\n"},
    {"references from notes count, a note's own leading one does not",
     marker_line + "[1] a, see [2]\n[2] b\n[3] c, see [3]\n",
     marker_line + "[1] a, see [2]\n[2] b\n[3] c, see [3]\n",
     "2:1: footnote [1] is never referenced\n"},
    {"warnings on one line in order", marker_line + "[1] a\n[1] b [9] [7]\n",
     marker_line + "[2] a\n[2] b [9] [7]\n",
     "3:1: footnote [1] is defined again (first defined on line 2)\n"
     "3:1: footnote [1] is never referenced\n"
     "3:7: reference [9] names no footnote\n"
     "3:11: reference [7] names no footnote\n"},
    {"too large numbers get no warning",
     "[2147483648]\n" + marker_line + "[1] x [1] [99999999999]\n",
     "[2147483648]\n" + marker_line + "[1] x [1] [99999999999]\n"},
    {"unclosed leading zeros at end of file", "x [000", "x [000\n"},

    // The 32-bit boundary.
    {"largest footnote number", "[2147483647]\n" + marker_line + "[2147483647] a\n",
     "[1]\n" + marker_line + "[1] a\n"},
    {"leading zeros never count towards the limit",
     "[000000000000000000002147483647]\n" + marker_line + "[2147483647] a\n",
     "[1]\n" + marker_line + "[1] a\n"},
    {"too large a number is copied and later references still rewritten",
     "x [3] y [2147483648] z [4]\n" + marker_line + "[4] a\n[3] b\n",
     "x [2] y [2147483648] z [1]\n" + marker_line + "[1] a\n[2] b\n"},
    {"too large keeps its leading zeros",
     "[0002147483648] [04294967296] [99999999999999999999] [007]\n",
     "[0002147483648] [04294967296] [99999999999999999999] [7]\n"},
    {"too large at the start of a section line defines nothing",
     "[3]\n" + marker_line + "[2147483648] x [3]\n[3] a\n",
     "[1]\n" + marker_line + "[2147483648] x [1]\n[1] a\n"},

    // Line ends and bytes.
    {"carriage returns are copied", "a[2]\r\n" + marker_line + "[2] b\r\n",
     "a[1]\r\n" + marker_line + "[1] b\r\n"},
    {"NUL and high bytes", "\0[2]\xff\x80\n"s + marker_line + "[2] \xe2\x80\x94\0\n"s,
     "\0[1]\xff\x80\n"s + marker_line + "[1] \xe2\x80\x94\0\n"s},
    {"empty file", "", ""},
    {"one line feed", "\n", "\n"},
    {"last line gains a line feed", "a[2]\n" + marker_line + "[2] b",
     "a[1]\n" + marker_line + "[1] b\n"},
    {"line without line feed and no marker", "[01]", "[1]\n"},
};

// More warnings than are shown: the first 100 by line are kept whatever order they are found in.
format_case capped() {
  // Makes 120 warnings, 20 more than are shown. The 60 about unreferenced notes can be known only
  // at the end of the file, yet they belong to the earliest lines, so a list that kept the first
  // 100 found would drop the wrong ones.
  format_case c{"warnings past the cap", "", ""};
  std::string section, late;
  for (int i = 1; i <= 60; ++i) {  // lines 2 to 61, found last
    section += "[" + std::to_string(i) + "] note\n";
    c.warnings +=
        std::to_string(i + 1) + ":1: footnote [" + std::to_string(i) + "] is never referenced\n";
  }
  for (int i = 1; i <= 60; ++i) {  // lines 62 to 121, found first
    late += " see [" + std::to_string(1000 + i) + "]\n";
    if (i <= 40) {
      c.warnings += std::to_string(61 + i) + ":6: reference [" + std::to_string(1000 + i) +
                    "] names no footnote\n";
    }
  }
  // The notes are already numbered 1 to 60 in order and the numbers from 1001 are undefined, so
  // renumbering changes nothing.
  c.input = c.expected = marker_line + section + late;
  c.warnings += "+20 more\n";
  return c;
}

// Read block and output buffer sizes that put every case across their boundaries, and the
// defaults.
const std::pair<std::size_t, std::size_t> buffer_sizes[] = {
    {1, 1},
    {1, engine::default_block},
    {2, 3},
    {3, 2},
    {7, 1},
    {7, 22},
    {64, 5},
    {engine::default_block, 1},
    {engine::default_block, 23},
    {engine::default_block, engine::default_block},
};

// Builds a new engine for each call, so cases cannot affect one another. `block` is the read size,
// `out_size` the output buffer and `chunk` goes to the memory source. A null `warnings` means that
// the engine runs without a list; otherwise the string is replaced, not added to.
std::string renumber(const std::string& input, std::size_t block, std::size_t chunk = 0,
                     std::string* warnings = nullptr,
                     std::size_t out_size = engine::default_block) {
  engine e(block, out_size);
  memory_source in(input, chunk);
  string_sink out;
  warning_list list;
  outcome o = e.renumber(in, out, warnings != nullptr ? &list : nullptr);
  EXPECT_EQ(o.what, outcome::ok);
  if (warnings != nullptr) {
    warnings->clear();
    for (const warning& w : list.shown())
      *warnings +=
          std::to_string(w.line) + ":" + std::to_string(w.column) + ": " + message(w) + "\n";
    // The list keeps a limited number but counts them all, and the difference becomes the last
    // line, as in the expected strings.
    if (list.total() > list.shown().size()) {
      *warnings += "+" + std::to_string(list.total() - list.shown().size()) + " more\n";
    }
  }
  return out.text;
}

TEST(Engine, FormatTableAtEveryBufferSize) {
  std::vector<format_case> cases = format_cases;
  cases.push_back(capped());
  for (const format_case& c : cases) {
    // With one byte per block the engine never sees a whole marker or reference at once, so its
    // state has to survive each boundary. The output size varies separately, since a full buffer
    // can also fall in the middle of a number.
    for (const auto& [block, out_size] : buffer_sizes) {
      std::string warnings;
      EXPECT_EQ(renumber(c.input, block, 0, &warnings, out_size), c.expected)
          << c.name << " at block size " << block << ", output buffer " << out_size;
      EXPECT_EQ(warnings, c.warnings) << c.name << " at block size " << block;
      // The output has to be the same when nobody asks for warnings.
      EXPECT_EQ(renumber(c.input, block, 0, nullptr, out_size), c.expected)
          << c.name << " without warnings";
    }
  }
}

TEST(Model, AgreesWithTheFormatTable) {
  std::vector<format_case> cases = format_cases;
  cases.push_back(capped());
  for (const format_case& c : cases) {
    // Gives the model the same cases as the engine. A case on which the two differ fails in one of
    // the tests, which shows whether the engine or the model left the table.
    model_result r = model_renumber(c.input);
    EXPECT_EQ(r.output, c.expected) << c.name;
    std::string warnings;
    for (const std::string& w : r.warnings) warnings += w + "\n";
    if (r.total > r.warnings.size()) {
      warnings += "+" + std::to_string(r.total - r.warnings.size()) + " more\n";
    }
    EXPECT_EQ(warnings, c.warnings) << c.name;
  }
}

TEST(Engine, OutputAndWarningsDoNotDependOnTheSeed) {
  // Numbers spread over the whole range, some defined twice, some never referenced and some
  // undefined, more warnings than are shown.
  std::mt19937 gen(11);
  std::string body, section;
  for (int i = 0; i < 400; ++i) {
    // Draws from 0 to 2147483647, the range of valid footnote numbers. Of the 400 notes, 58 are
    // defined twice and 134 are referenced on purpose; 80 more references use fresh draws that are
    // almost surely undefined.
    std::uint32_t n = gen() % 2147483648u;
    section += "[" + std::to_string(n) + "] note\n";
    if (i % 7 == 0) section += "[" + std::to_string(n) + "] again\n";
    if (i % 3 == 0) body += " [" + std::to_string(n) + "]";
    if (i % 5 == 0) body += " [" + std::to_string(gen() % 2147483648u) + "]\n";
  }
  std::string input = body + "\n" + marker_line + section;
  std::string expected_out, expected_warnings;
  for (std::uint64_t seed : {1u, 2u, 987654321u}) {
    // A block of 512 and a buffer of 64 are far smaller than the input, so reading and writing
    // take many rounds.
    engine e(512, 64, seed);
    memory_source in(input);
    string_sink out;
    warning_list list;
    ASSERT_EQ(e.renumber(in, out, &list).what, outcome::ok);
    // The total is compared too, so the seeds have to agree on the warnings that were dropped.
    std::string warnings = std::to_string(list.total()) + "\n";
    for (const warning& w : list.shown()) warnings += std::to_string(w.line) + message(w) + "\n";
    // The first seed sets the expected result for the other two. The check on the limit makes sure
    // that warnings really were dropped, because choosing which to keep is where table order could
    // leak into the result.
    if (seed == 1) {
      expected_out = out.text;
      expected_warnings = warnings;
      EXPECT_GT(list.total(), warning_list::limit);
    } else {
      EXPECT_EQ(out.text, expected_out) << "seed " << seed;
      EXPECT_EQ(warnings, expected_warnings) << "seed " << seed;
    }
  }
}

TEST(Engine, ShortReadsGiveTheSameOutput) {
  for (const format_case& c : format_cases) {
    // The source chunk of 5 is far below the block of 4096, so the engine has to go on after a
    // read that leaves its block partly empty. Warnings are not collected here.
    EXPECT_EQ(renumber(c.input, 4096, 5), c.expected) << c.name;
  }
}

TEST(Engine, FilesAreNumberedIndependently) {
  // The same engine handles both files, and the table has to be empty again for the second. In the
  // first file 1 becomes 2; a leftover entry would turn the second file's [1] into [2]. The shared
  // sink collects both outputs one after the other.
  engine e(3);
  string_sink out;
  std::string a = "[2] [1]\n" + marker_line + "[2] x\n[1] y\n",
              b = "[1]\n" + marker_line + "[1] z\n";
  memory_source in_a(a), in_b(b);
  ASSERT_EQ(e.renumber(in_a, out).what, outcome::ok);
  ASSERT_EQ(e.renumber(in_b, out).what, outcome::ok);
  EXPECT_EQ(out.text, "[1] [2]\n" + marker_line + "[1] x\n[2] y\n[1]\n" + marker_line + "[1] z\n");

  // After a file with many notes, whose table grew large, a small one with a large number.
  std::string many = marker_line;
  // Counting down makes 10000 the 10001st note of this file. The next file has two notes, with 9
  // first and 10000 second, so they must become 1 and 2 whatever the table held before.
  for (int i = 20000; i > 0; --i) many += "[" + std::to_string(i) + "]\n";
  std::string c = "[10000] [9]\n" + marker_line + "[9] a\n[10000] b\n";
  memory_source in_many(many), in_c(c);
  string_sink ignored, out_c;
  ASSERT_EQ(e.renumber(in_many, ignored).what, outcome::ok);
  ASSERT_EQ(e.renumber(in_c, out_c).what, outcome::ok);
  EXPECT_EQ(out_c.text, "[2] [1]\n" + marker_line + "[1] a\n[2] b\n");
}

TEST(Engine, DigitRunsLongerThanABlock) {
  std::string zeros(100000, '0');
  // The zeros before 5 are leading zeros, so this is footnote 5, the second definition, and
  // becomes [2]. The run ending in "x" is no reference, and 12345678901 is above the limit, so
  // both are written back with all 100000 zeros. The engine learns which it is only long after the
  // run's first block is gone.
  std::string input = "a [" + zeros + "5] b [" + zeros + "x [" + zeros + "12345678901] c\n" +
                      marker_line + "[6] x\n[5] y\n";
  std::string expected =
      "a [2] b [" + zeros + "x [" + zeros + "12345678901] c\n" + marker_line + "[1] x\n[2] y\n";
  for (std::size_t block : {std::size_t{7}, std::size_t{4096}, engine::default_block}) {
    EXPECT_EQ(renumber(input, block), expected) << "block size " << block;
  }
}

TEST(Engine, ManyDefinitions) {
  std::string body, section, expected_body, expected_section;
  const int n = 50000;
  for (int i = 0; i < n; ++i) {
    // The factor has no divisor in common with 50000, so each number comes up once. The products
    // stay below 2^31, within the range of int.
    int number = (i * 7919) % n;  // a permutation of 0..n-1
    section += "[" + std::to_string(number) + "] note\n";
    expected_section += "[" + std::to_string(i + 1) + "] note\n";
  }
  // For i = 97 the number is 768143 % 50000 = 18143, and it becomes 98.
  for (int i = 0; i < n; i += 97) {
    // Footnote number (i * 7919) % n stands at position i, so it becomes i + 1.
    body += "[" + std::to_string((i * 7919) % n) + "]";
    expected_body += "[" + std::to_string(i + 1) + "]";
  }
  EXPECT_EQ(renumber(body + "\n" + marker_line + section, 1000),
            expected_body + "\n" + marker_line + expected_section);
}

// A file read twice that serves `first` to the first read and `second` after the rewind, as a
// file changing in between would, and says it changed when `marked` is set, as fstat would;
// `fail_read` (1 or 2) makes that read fail after its first block.
class two_read_source : public source {
 public:
  // `fail_read` counts passes, not calls: 1 is the read before the rewind, 2 the one after it, and
  // the default 0 never fails.
  two_read_source(std::string first, std::string second, bool marked = false, int fail_read = 0)
      : first_text_(std::move(first)),
        second_text_(std::move(second)),
        marked_(marked),
        fail_read_(fail_read) {}
  source_error read(char* buf, std::size_t n, std::size_t* got) override {
    // Lets the first call of the chosen pass through and fails the next, so the engine has already
    // taken in data when the error comes. A source that fits in one block fails as well if the
    // engine reads on to find the end.
    if (fail_read_ == (rewound_ ? 2 : 1) && started_) return {EIO};
    started_ = true;
    return (rewound_ ? second_ : first_).read(buf, n, got);
  }
  // Switches to the second text and clears `started_`, so that the new pass again gets one good
  // call. It is made for a single rewind: second_ itself is not set back to its start.
  source_error rewind() override {
    rewound_ = true;
    started_ = false;
    return {};
  }
  bool changed() const override { return marked_; }

 private:
  // Members are initialized in declaration order, so the texts have to stay above the sources
  // built from them.
  std::string first_text_, second_text_;
  memory_source first_{first_text_}, second_{second_text_};
  bool marked_;
  int fail_read_;
  bool rewound_ = false;
  bool started_ = false;
};

TEST(Engine, FileChangingBetweenReads) {
  const std::string text = "a [2] b\n" + marker_line + "[2] x\n";
  struct change {
    const char* name;
    std::string second;
    bool marked;  // what fstat would say
    outcome::kind what;
    std::string output;
  };
  // The first text is 25 bytes. The shrunk ones end sooner, which is enough to report the change
  // with `marked` false. With equal size only `marked` tells; the table from the first read holds
  // 2 and not 3, so [3] is copied as it is. The grown text has 34 bytes, of which the first 25 are
  // renumbered. A reference still open at an early end is dropped, and no line feed is added after
  // it.
  const change changes[] = {
      {"unchanged", text, false, outcome::ok, "a [1] b\n" + marker_line + "[1] x\n"},
      // Found by the early end, whatever fstat says; what was rewritten stays.
      {"shrunk", "a [2] b\n", false, outcome::changed, "a [1] b\n"},
      {"shrunk in a reference", "a [2", false, outcome::changed, "a "},
      {"same size, other bytes", "a [3] b\n" + marker_line + "[3] x\n", true, outcome::changed,
       "a [3] b\n" + marker_line + "[3] x\n"},
      // Read to its first size only: the second read cannot run on without end.
      {"grown", text + "[2] more\n", true, outcome::changed, "a [1] b\n" + marker_line + "[1] x\n"},
  };
  for (const change& c : changes) {
    // A block of 3 makes the early end fall in a later read than the first, beside the default
    // size.
    for (std::size_t block : {std::size_t{3}, engine::default_block}) {
      engine e(block);
      two_read_source in(text, c.second, c.marked);
      string_sink out;
      warning_list warnings;
      EXPECT_EQ(e.renumber(in, out, &warnings).what, c.what) << c.name << " at " << block;
      EXPECT_EQ(out.text, c.output) << c.name << " at " << block;
    }
  }
}

// Fails from the first write on, like a disk without room. The returned error number is expected
// in the outcome's err.
class full_sink : public sink {
 public:
  int write(const char*, std::size_t) override { return ENOSPC; }
};

TEST(Engine, FailuresAreReported) {
  std::string text = "[2] abc\n" + marker_line + "[2] x\n";
  // One engine goes through all three failures, so a run that broke off must not spoil the next.
  // The 25 bytes of text take several blocks of 4, which two_read_source needs in order to fail
  // after the first.
  engine e(4);
  {
    two_read_source in(text, text, false, 1);
    string_sink out;
    outcome o = e.renumber(in, out);
    EXPECT_EQ(o.what, outcome::read_failed);
    EXPECT_EQ(o.err, EIO);
    // Output starts only with the second read, when all definitions are known.
    EXPECT_EQ(out.text, "") << "a failure in the first read writes nothing";
  }
  {
    two_read_source in(text, text, false, 2);
    string_sink out;
    // Nothing is said about the output here: part of the text may already have been written when
    // the second read fails.
    EXPECT_EQ(e.renumber(in, out).what, outcome::read_failed);
  }
  {
    memory_source in(text);
    full_sink out;
    outcome o = e.renumber(in, out);
    EXPECT_EQ(o.what, outcome::write_failed);
    EXPECT_EQ(o.err, ENOSPC);
  }
}

}  // namespace
}  // namespace fnrenum
