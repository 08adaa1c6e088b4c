/*
 * Holds inputs for renumbering bracketed footnotes, each paired with the text and the warnings
 * expected back; nothing here runs the formatter or compares results. Definition lines after the
 * marker are numbered 1, 2, 3 in the order they stand, and references to them take the new
 * numbers. The constants at the top are pieces of input and of warning text, and both the table
 * and capped() assemble their strings from such pieces and literals. The table's initializer reads
 * those constants at startup, so they must stay defined above it. capped() builds in loops one
 * further case that would be too long to spell out, and it is not an entry of the table.
 */
#include "format_cases.h"

namespace fnrenum {

using namespace std::string_literals;

// The line feed is part of the string, so whatever is appended starts in column 1 of the next
// line. Cases that vary the marker, or end the file right after it, spell it out instead. capped()
// reads this string when it is called, so a call from another file's static initializer could come
// before it is constructed.
const std::string marker_line = "@footnote:\n";
// Has neither position nor line feed, so that a case can put "2:1: " before it and the hint below
// after it. The column is 1 even where blanks precede the look-alike, as in " @footnote:".
const std::string lookalike =
    "this line looks like the marker \"@footnote:\" but is not exactly it, so no footnotes are "
    "renumbered";
// Starts with a space because it is appended directly to the look-alike text. It is expected only
// where the carriage return is the last byte of the line: "@footnote:\r\n" gets it, while
// "@footnote:\r \n" gets the plain warning.
const std::string crlf_hint = " (it ends with a carriage return: CRLF line ends?)";
// Expected at column 1 of the marker's line, in addition to warnings about references in the body.
// A note that is indented, such as "   [1] RFC 2119", doesn't count as a definition.
const std::string no_definitions =
    "the footnote section has no definition line (a definition line begins with a bracketed "
    "number in its first column)";

// Each entry is a label, the input, the expected output and, if there are any, the warnings in
// order of line and column, both counted from 1. Numbering counts definition lines, so with [5],
// [3], [5] the last line wins: 5 becomes 3 on both of its lines, 3 becomes 2, and 1 goes unused.
// An undefined reference keeps its value but loses leading zeros; one above 2147483647 is copied
// unchanged. Except for the empty file, expected text ends in a line feed even if the input
// doesn't. Literals containing NUL need the s suffix, or they would be cut short there.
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

    {"runs of brackets around references, at every alignment of the scanner's 64 bytes",
     std::string(63, '[') + "[2]" + std::string(64, '[') + "x[1]" + std::string(65, '[') + "[[3]]" +
         std::string(70, ']') + "[9[1[2]\n" + marker_line + "[3] c\n[2] b\n[1] a\n[",
     std::string(63, '[') + "[2]" + std::string(64, '[') + "x[3]" + std::string(65, '[') + "[[1]]" +
         std::string(70, ']') + "[9[1[2]\n" + marker_line + "[1] c\n[2] b\n[3] a\n[\n"},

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
  // Input and expected text are filled in at the end; the warnings grow in the loops, which must
  // therefore run in line order.
  format_case c{"warnings past the cap", "", ""};
  std::string section, late;
  // That a note is unreferenced can be known only once all the text after it has been read, which
  // is why these warnings come last although their lines come first.
  for (int i = 1; i <= 60; ++i) {  // lines 2 to 61, found last
    section += "[" + std::to_string(i) + "] note\n";
    c.warnings +=
        std::to_string(i + 1) + ":1: footnote [" + std::to_string(i) + "] is never referenced\n";
  }
  // Keeping the first 100 warnings as they are found would take all 60 of these and only 40 of the
  // notes above, so this order exposes a cap applied before sorting.
  for (int i = 1; i <= 60; ++i) {  // lines 62 to 121, found first
    // The leading space keeps the line from being a definition and puts the bracket in column 6.
    // Numbers from 1001 up match none of the notes 1 to 60, and each is different because an
    // undefined number is reported only once.
    late += " see [" + std::to_string(1000 + i) + "]\n";
    // The 60 warnings above leave room for 40 of these under the cap of 100. A different cap would
    // change this bound and the count in the last line.
    if (i <= 40) {
      // The first is 62:6 for [1001] and the last one shown is 101:6 for [1040].
      c.warnings += std::to_string(61 + i) + ":6: reference [" + std::to_string(1000 + i) +
                    "] names no footnote\n";
    }
  }
  // The text comes back unchanged: notes 1 to 60 already stand in order, and the undefined
  // references keep their numbers.
  c.input = c.expected = marker_line + section + late;
  // 60 + 60 warnings less the 100 shown leaves 20. This closing line carries no position.
  c.warnings += "+20 more\n";
  return c;
}

}  // namespace fnrenum
