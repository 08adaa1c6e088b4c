// Destinations read from every "](" of a text, in order, by matching its parentheses once: the
// same as each read on its own, on texts dense with parentheses, escapes and spaces.
#include "link_syntax.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace fnrenum::markdown {
namespace {

TEST(DestinationReader, AgreesWithEachDestinationReadOnItsOwn) {
  const char* pieces[] = {"(",    "](", "[a](", "\\",  "\\(", "a", "<",  ">", "((",
                          "\\\\", "\f", ")",    "\\)", "))",  " ", "\n", "\t"};
  std::size_t asked = 0;
  for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
    std::mt19937 random(seed);
    std::string s;
    // Half the texts have few closing parentheses and spaces, which end destinations: runs
    // longer than the 32 parentheses a destination may leave open.
    std::size_t kinds = seed % 2 == 0 ? std::size(pieces) : std::size(pieces) - 6;
    std::size_t n = 1 + random() % 400;
    for (std::size_t i = 0; i < n; ++i) {
      s += pieces[random() % (random() % 8 == 0 ? std::size(pieces) : kinds)];
    }
    destination_reader reader(s);
    for (std::size_t paren = 1; paren < s.size(); ++paren) {
      if (s[paren] != '(' || s[paren - 1] != ']') continue;
      // Not every "](" is asked about: some close no bracket.
      if (random() % 4 == 0) continue;
      std::size_t at = paren + 1 + space_chars(s, paren + 1);
      ASSERT_EQ(reader.at(paren, at), link_destination(s, at))
          << "seed " << seed << " at " << at << " of\n"
          << s;
      ++asked;
    }
  }
  EXPECT_GT(asked, 10000u);
}

// Matching from one "(" across more "](" than the reader keeps results for: those past the
// last it keeps are read on their own, and agree all the same.
TEST(DestinationReader, AgreesPastTheResultsItKeeps) {
  std::string s = "[a]([c](";
  for (int i = 0; i < 20000; ++i) s += i % 3 == 0 ? "[b](()" : "[b]()";
  s += " x)";
  destination_reader reader(s);
  std::size_t asked = 0;
  for (std::size_t paren = s.find("]("); paren != std::string::npos;
       paren = s.find("](", paren + 1)) {
    ++paren;
    ASSERT_EQ(reader.at(paren, paren + 1), link_destination(s, paren + 1)) << "at " << paren;
    ++asked;
  }
  EXPECT_EQ(asked, 20002u);
}

}  // namespace
}  // namespace fnrenum::markdown
