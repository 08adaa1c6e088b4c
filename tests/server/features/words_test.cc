// Where a new reference goes in a line of prose, and which words a typed prefix finds, in
// scripts whose letters, punctuation and case the Unicode Character Database defines.
#include "words.h"

#include <gtest/gtest.h>

#include <string>

namespace fnrenum::lsp {
namespace {

TEST(Words, ReferencePointEndsTheWordInEveryScript) {
  struct {
    std::string line;  // "^" at the place pointed at, "|" where the reference goes
  } cases[] = {
      {"wh^ale| and"},
      {"don^'t| go"},
      {"don\xe2\x80\x99t^| go"},  // U+2019 between letters
      {"pi is 3^.14|, nearly"},   // a point between digits
      {"1^,000| men"},            // a comma between digits
      {"end^|. Next"},            // a full stop before a space ends the word
      {"e.^g|. this"},            // between letters it does not
      {"\xe0\xa4\xa8\xe0\xa4\xae^\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87|"
       "\xe0\xa5\xa4 \xe0\xa4\xa6"},  // नमस्ते। before the danda
      {"\xd9\x83\xd9\x84^\xd9\x85\xd8\xa9|\xd8\x8c \xd8\xa3"},  // كلمة، before the Arabic comma
      {"a^|\xf0\x9d\x84\x9e"
       "b c"},                              // a𝄞b: the clef, a symbol, ends the word
      {"\xe6\x97\xa5^|\xe6\x9c\xac"},       // 日本: each ideograph a word
      {"\xc5\x81\xc3\xb3^d\xc5\xba| and"},  // Łódź
  };
  for (const auto& c : cases) {
    std::string line = c.line;
    std::size_t at = line.find('^');
    line.erase(at, 1);
    std::size_t want = line.find('|');
    line.erase(want, 1);
    EXPECT_EQ(reference_point(line, 0, line.size(), at), want) << c.line;
  }
}

TEST(Words, PrefixesMatchWhateverTheirCase) {
  struct {
    const char* text;
    const char* prefix;
    bool found;
  } cases[] = {
      {"\xc5\x81\xc3\xb3"
       "d\xc5\xba and \xc5\xbb"
       "aga\xc5\x84",
       "\xc5\x82", true},  // ł: Łódź
      {"\xc5\x81\xc3\xb3"
       "d\xc5\xba and \xc5\xbb"
       "aga\xc5\x84",
       "\xc5\xbc", true},  // ż: Żagań
      {"\xc5\xbd"
       "i\xc5\xbek"
       "a",
       "\xc5\xbe", true},  // ž: Žižka
      {"\xc5\x83"
       "ewton",
       "\xc5\x82", false},  // ł: not Ńewton
      {"\xc8\x98"
       "tefan",
       "\xc8\x99", true},  // ș: Ștefan
      {"\xce\x86"
       "\xce\xbb\xcf\x86\xce\xb1",
       "\xce\xac", true},  // ά: Άλφα
      {"\xe1\xba\xa4"
       "n",
       "\xe1\xba\xa5", true},  // ấ: Ấn
      {"\xc7\x85"
       "ur",
       "\xc7\x86", true},  // ǆ: ǅur
      {"\xf0\x9d\x84\x9e"
       "x",
       "x", true},  // 𝄞x: x starts a word
      {"Whale", "wh", true},
      {"narwhal", "wh", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(has_word_starting_with(c.text, c.prefix), c.found) << c.text << " / " << c.prefix;
  }
}

}  // namespace
}  // namespace fnrenum::lsp
