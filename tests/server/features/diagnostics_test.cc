// The warnings as diagnostics: the span each covers, its message, and what it points to.
#include "diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "action.h"
#include "analysis.h"

namespace fnrenum::lsp {
namespace {

struct seen {
  std::uint64_t from;
  std::string covered;
  warning::kind what;
  std::string message;
  std::string pointed;  // the text of the span it points to, if any
  std::uint64_t pointed_from;
};

std::vector<seen> seen_in(const std::string& text, bool disabled_offered) {
  document doc(text, 1);
  analyser a;
  findings f;
  EXPECT_EQ(a.check(doc.text(), &f).what, outcome::ok);
  std::vector<seen> out;
  for (const diagnostic& g : diagnostics({doc, f.notes, f.warnings}, disabled_offered)) {
    auto cut = [&](byte_span s) { return text.substr(s.from, s.to - s.from); };
    out.push_back({g.span.from, cut(g.span), g.what, g.message,
                   g.points_to ? cut(g.points_to->span) : "",
                   g.points_to ? g.points_to->span.from : 0});
    if (g.points_to) {
      EXPECT_EQ(g.points_to->message, "first definition of footnote [2]");
    }
  }
  return out;
}

TEST(Diagnostics, SpansMessagesAndWhatTheyPointTo) {
  const std::string text = "See [2] and [9]\r\n@footnote:\n[2] two\n[2] again\n[3] never\n";
  std::vector<seen> got = seen_in(text, true);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].from, text.find("[9]"));
  EXPECT_EQ(got[0].covered, "[9]");
  EXPECT_EQ(got[0].what, warning::names_no_footnote);
  EXPECT_EQ(got[0].message.find(';'), std::string::npos);
  EXPECT_EQ(got[1].covered, "[2]");
  EXPECT_EQ(got[1].from, text.find("[2] again"));
  EXPECT_EQ(got[1].what, warning::defined_again);
  EXPECT_EQ(got[1].pointed, "[2]");
  EXPECT_EQ(got[1].pointed_from, text.find("[2] two"));
  EXPECT_EQ(got[2].covered, "[3]");
  EXPECT_EQ(got[2].what, warning::never_referenced);
}

TEST(Diagnostics, AWholeLineWarningCoversItsLine) {
  std::vector<seen> got = seen_in("See [1].\r\n @footnote: \r\n[1] one\r\n", true);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].what, warning::marker_lookalike);
  EXPECT_EQ(got[0].covered, " @footnote: ");
  EXPECT_EQ(got[0].from, 10u);
}

// Where disabled actions cannot be shown, a reference whose number a note would take says why
// the actions are not offered; one past that number does not.
TEST(Diagnostics, AReferenceANoteWouldTakeSaysTheActionsWait) {
  const std::string text = "a[1] b[2] c[3]\n@footnote:\n[1] one\n";
  std::vector<seen> shown = seen_in(text, false);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].message, "reference [2] names no footnote" + std::string(waiting_actions));
  EXPECT_EQ(shown[1].message, "reference [3] names no footnote");
  EXPECT_EQ(seen_in(text, true)[0].message, "reference [2] names no footnote");
}

}  // namespace
}  // namespace fnrenum::lsp
