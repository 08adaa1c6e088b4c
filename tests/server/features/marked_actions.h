// Actions run in process on marked text: "^" marks the cursor, "[[" and "]]" a range. The
// command line's engine, run in process on a text put together by hand, is the oracle for an
// action's renumbering.
#ifndef FNRENUM_TESTS_MARKED_ACTIONS_H
#define FNRENUM_TESTS_MARKED_ACTIONS_H

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "actions.h"
#include "analysis.h"
#include "edits.h"
#include "engine.h"
#include "memory_io.h"
#include "plain_text.h"

namespace fnrenum::lsp {

// A text with its marks taken out, and the range they marked (empty at a "^").
struct marked_text {
  std::string text;
  byte_span range;
};

inline marked_text unmark(const std::string& marked) {
  std::size_t caret = marked.find('^');
  if (caret != std::string::npos) {
    return {marked.substr(0, caret) + marked.substr(caret + 1), {caret, caret}};
  }
  std::size_t open = marked.find("[["), close = marked.find("]]");
  if (open != std::string::npos && close != std::string::npos && open < close) {
    std::string text = marked.substr(0, open) + marked.substr(open + 2, close - open - 2) +
                       marked.substr(close + 2);
    return {text, {open, close - 2}};
  }
  return {marked, {0, 0}};
}

// The actions of the kinds offered for the range of the text.
inline std::vector<code_action> offered(const std::string& text, byte_span range,
                                        action_kinds kinds, bool disabled_offered = false,
                                        bool with_edits = true) {
  document doc(text, 1);
  analyser a;
  findings f;
  EXPECT_EQ(a.check(doc.text(), &f).what, outcome::ok);
  document_view view{doc, f.notes, f.warnings};
  action_request req{range, kinds, {}, with_edits, disabled_offered};
  return code_actions({view, a, f.renumbering_changes, req});
}

// The action of kind k at the marks titled `title` (any, when empty).
inline std::optional<code_action> offered_at(const std::string& marked, action_kind k,
                                             const std::string& title = "") {
  marked_text m = unmark(marked);
  for (code_action& a : offered(m.text, m.range, kind_bit(k))) {
    if (title.empty() || a.title == title) return std::move(a);
  }
  return std::nullopt;
}

#define EXPECT_AVAILABLE(marked, kind, title) \
  EXPECT_TRUE(offered_at(marked, kind, title).has_value()) << (title) << " at\n" << (marked)
#define EXPECT_UNAVAILABLE(marked, kind, title) \
  EXPECT_FALSE(offered_at(marked, kind, title).has_value()) << (title) << " at\n" << (marked)

// The text once the action of kind k at the marks titled `title` is made; the text as it was,
// and a failure, when it is not offered.
inline std::string apply(const std::string& marked, action_kind k, const std::string& title = "") {
  std::optional<code_action> a = offered_at(marked, k, title);
  std::string text = unmark(marked).text;
  if (!a) {
    ADD_FAILURE() << (title.empty() ? "no action" : title) << " offered at\n" << marked;
    return text;
  }
  return applied(text, a->edits);
}

// The text as the command line writes it: its line ends as "\n", one after the last line, and
// its footnotes renumbered.
inline std::string renumbered_by_lines(const std::string& text) {
  std::string lines = by_lines(text);
  if (!lines.empty() && lines.back() != '\n') lines += '\n';
  engine e;
  memory_source in(lines);
  string_sink out;
  EXPECT_EQ(e.renumber(in, out).what, outcome::ok);
  return out.text;
}

// The text by its lines, as the command line reads it.
inline std::string as_lines(const std::string& text) {
  std::string lines = by_lines(text);
  if (!lines.empty() && lines.back() != '\n') lines += '\n';
  return lines;
}

}  // namespace fnrenum::lsp

#endif
