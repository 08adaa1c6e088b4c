// Completion on a section of many notes: at most completion_limit items, the first in section
// order, and typing narrows them.
#include "navigation.h"

#include <gtest/gtest.h>

#include <string>

#include "analysis.h"
#include "plain_notes.h"

namespace fnrenum::lsp {
namespace {

TEST(Completion, AnswersAFewHundredItemsAtMost) {
  std::string text = "See [\nSee [9\n@footnote:\n";
  for (int i = 1; i <= 1000; ++i)
    text += "[" + std::to_string(i) + "] note " + std::to_string(i) + "\n";
  document doc(text, 1);
  analyser a;
  findings f;
  ASSERT_EQ(a.check(doc.text(), &f).what, outcome::ok);
  plain_notes view(doc, f.notes);
  std::optional<completion_list> all = completion(view, 5);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->items.size(), completion_limit);
  EXPECT_EQ(all->items.front().label, "1");
  EXPECT_EQ(all->items.back().label, std::to_string(completion_limit));
  // 9, 90 to 99 and 900 to 999.
  std::optional<completion_list> nines = completion(view, 12);
  ASSERT_TRUE(nines);
  EXPECT_EQ(nines->items.size(), 111u);
}

// The outline of a section of very many notes: the first most_outline_entries, then one entry
// at the next that counts the rest.
TEST(Outline, EndsWithACountOfTheNotesNotListed) {
  std::string text = "See [1].\n@footnote:\n";
  std::size_t notes = most_outline_entries + 5;
  for (std::size_t i = 1; i <= notes; ++i) text += "[" + std::to_string(i) + "] n\n";
  document doc(text, 1);
  analyser a;
  findings f;
  ASSERT_EQ(a.check(doc.text(), &f).what, outcome::ok);
  plain_notes view(doc, f.notes);
  std::vector<outline_entry> entries = outline(view);
  ASSERT_EQ(entries.size(), most_outline_entries + 1);
  EXPECT_EQ(entries[0].name, "[1] n");
  EXPECT_EQ(entries[most_outline_entries - 1].name, "[10000] n");
  EXPECT_EQ(entries.back().name, "\u2026 5 more notes, from [10001]");
  EXPECT_EQ(text.substr(entries.back().line.from, 8), "[10001] ");
}

}  // namespace
}  // namespace fnrenum::lsp
