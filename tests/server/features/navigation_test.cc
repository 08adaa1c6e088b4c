// Completion on a section of many notes: at most completion_limit items, the first in section
// order, and typing narrows them.
#include "navigation.h"

#include <gtest/gtest.h>

#include <string>

#include "analysis.h"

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
  document_view view{doc, f.notes, f.warnings};
  std::optional<completion_list> all = completion(view, 5);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->items.size(), completion_limit);
  EXPECT_EQ(all->items.front().number, 1u);
  EXPECT_EQ(all->items.back().number, completion_limit);
  // 9, 90 to 99 and 900 to 999.
  std::optional<completion_list> nines = completion(view, 12);
  ASSERT_TRUE(nines);
  EXPECT_EQ(nines->items.size(), 111u);
}

}  // namespace
}  // namespace fnrenum::lsp
