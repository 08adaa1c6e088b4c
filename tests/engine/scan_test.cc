/*
 * Checks the low-level text scanning functions against simple loops and tables. Random strings
 * from a fixed seed feed the line feed counter, the byte scanner and the digit readers, whose
 * results are compared with a byte-by-byte count or with each other. The marker finder gets its
 * input cut into blocks of each size up to the whole text, with finish() called after the last
 * block, since a marker at the end of the input may be settled only there.
 */
#include "scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace fnrenum {
namespace {

// Random text over a few bytes that matter, at every length and alignment up to a few blocks
// of the vector code.
std::vector<std::string> samples(const std::string& alphabet = "\n[]0123456789a@",
                                 std::size_t longest = 300) {
  // The fixed seed makes a failing sample come back on the next run. Lengths go from 0 to longest
  // - 1.
  std::mt19937 gen(7);
  std::vector<std::string> out;
  for (std::size_t len = 0; len < longest; ++len) {
    std::string s(len, ' ');
    for (char& c : s) c = alphabet[gen() % alphabet.size()];
    out.push_back(s);
  }
  return out;
}

TEST(Scan, CountLineFeedsMatchesAPlainCount) {
  for (const std::string& s : samples()) {
    // Moving the start by up to two bytes changes the alignment without changing the sample.
    for (std::size_t from = 0; from < 3 && from <= s.size(); ++from) {
      std::uint64_t expected = 0;
      for (std::size_t i = from; i < s.size(); ++i) expected += s[i] == '\n';
      ASSERT_EQ(count_line_feeds(s.data() + from, s.data() + s.size()), expected) << s.size();
    }
  }
  std::string many(70000, '\n');  // more than 255 per byte lane
  EXPECT_EQ(count_line_feeds(many.data(), many.data() + many.size()), many.size());
}

TEST(Scan, ByteScannerFindsEveryOccurrenceInOrder) {
  // '/' and ':' are the neighbours of '0' and '9' in ASCII, so a digit test that is off by one
  // shows up.
  std::vector<std::string> inputs = samples("[]a@fF09/:");
  // Here a bracket is one byte in 151, leaving long stretches without a match.
  for (std::string& s : samples(std::string(150, 'a') + "[", 700)) inputs.push_back(s);
  for (const std::string& s : inputs) {
    for (char then : {'\0', 'f', byte_scanner::any_digit}) {
      std::vector<std::size_t> expected;
      for (std::size_t i = 0; i < s.size(); ++i) {
        // A match on the last byte counts as followed, because the byte after it is not known yet;
        // a caller reading in blocks must look at it again.
        bool followed = then == 0 || i + 1 == s.size() ||
                        (then == 'f' ? s[i + 1] == 'f' || s[i + 1] == 'F' : is_digit(s[i + 1]));
        if (s[i] == '[' && followed) expected.push_back(i);
      }
      for (bool sparse : {false, true}) {
        std::vector<std::size_t> found;
        byte_scanner scan(s.data(), s.data() + s.size(), '[', sparse, then);
        while (const char* p = scan.next()) {
          found.push_back(static_cast<std::size_t>(p - s.data()));
        }
        ASSERT_EQ(found, expected) << s.size() << (sparse ? " sparse" : "") << " then " << then;
      }
    }
  }
}

TEST(Scan, ShortDigitsAgreesWithDigitRun) {
  for (const std::string& s : samples()) {
    // Nine bytes are kept available from each start, room for eight digits and the byte that ends
    // them.
    for (std::size_t i = 0; i + 9 <= s.size(); ++i) {
      std::uint32_t value = 0;
      unsigned n = short_digits(s.data() + i, &value);
      digit_run run;
      const char* end = run.feed(s.data() + i, s.data() + s.size());
      auto length = static_cast<std::size_t>(end - (s.data() + i));
      // Below 8 the count is exact and the value can be used. A result of 8 only says that the run
      // has at least eight digits.
      if (n < 8) {
        ASSERT_EQ(n, length) << s.substr(i, 9);
        if (n > 0) {
          ASSERT_EQ(value, run.value()) << s.substr(i, 9);
        }
      } else {
        ASSERT_GE(length, 8u) << s.substr(i, 9);
      }
    }
  }
}

// What the finder should report for one input. Lines count from 1, and section_start is the offset
// just past the marker line: in "x\n\n@footnote:\n" the marker begins at 3 and takes 11 bytes,
// giving 14.
struct marker_case {
  const char* input;
  std::uint64_t marker_line;  // 0: no marker
  std::uint64_t section_start;
  std::uint64_t lookalike_line;  // 0: none
  // True if the carriage return is the line's last byte; a blank after it makes this false.
  bool lookalike_cr;
};

const marker_case marker_cases[] = {
    {"", 0, 0, 0, false},
    {"@footnote:\n[1] a\n", 1, 11, 0, false},
    {"x\n\n@footnote:\n", 3, 14, 0, false},
    {"x\n@footnote:", 2, 12, 0, false},
    {"x\n @footnote:\n", 0, 0, 2, false},
    {"x\n@footnote: ", 0, 0, 2, false},
    {"\t@FOOTNOTE:\r", 0, 0, 1, true},
    {"@Footnote:\r \n", 0, 0, 1, false},
    {"@FootNote: \r\n@footnote:\n", 2, 24, 1, true},
    {"a\n  \t @footnote:\r\n @footnote:\n", 0, 0, 2, true},
    {"a@footnote:\n@foot\n@footnote:x\n@@footnote:\n", 0, 0, 0, false},
    {"@footnote:@footnote:\n@footnote\n", 0, 0, 0, false},
    {"[1] @\n@ footnote:\n @\n@footnote:\n", 4, 32, 0, false},
};

TEST(Scan, MarkerFinderAtEveryBlockSize) {
  for (const marker_case& c : marker_cases) {
    std::string input = c.input;
    for (std::size_t block = 1; block <= input.size() + 1; ++block) {
      marker_finder finder;
      std::uint64_t start = 0;
      // Feeding stops once the marker is found, so look-alikes further on are not seen.
      for (std::size_t at = 0; at < input.size() && !finder.found(); at += block) {
        const char* b = input.data() + at;
        const char* end = input.data() + std::min(input.size(), at + block);
        const char* section = finder.feed(b, end);
        if (finder.found()) start = at + static_cast<std::uint64_t>(section - b);
      }
      finder.finish();
      // Without a final line feed the marker is accepted by finish(), after the loop, and the
      // start is taken from the finder: 12 for "x\n@footnote:", the end of the input.
      if (finder.found() && start == 0) start = finder.section_start();
      std::string where = std::string(c.input) + " at block size " + std::to_string(block);
      EXPECT_EQ(finder.marker_line(), c.marker_line) << where;
      if (c.marker_line != 0) {
        EXPECT_EQ(start, c.section_start) << where;
        EXPECT_EQ(finder.section_start(), c.section_start) << where;
      }
      EXPECT_EQ(finder.lookalike_line(), c.lookalike_line) << where;
      EXPECT_EQ(finder.lookalike_ends_with_cr(), c.lookalike_cr) << where;
    }
  }
}

TEST(Scan, FormatDecimal) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0"},
      {7, "7"},
      {10, "10"},
      {99, "99"},
      {100, "100"},
      {2147483647, "2147483647"},
      {4294967295u, "4294967295"},
      {4294967296u, "4294967296"},
      {UINT64_MAX, "18446744073709551615"},
  };
  for (const auto& [v, text] : cases) {
    char buf[decimal_room];
    // The string is bounded by the return value, so no terminating NUL is needed. The largest case
    // has 20 digits, which decimal_room must hold.
    EXPECT_EQ(std::string(buf, format_decimal(v, buf)), text);
  }
}

}  // namespace
}  // namespace fnrenum
