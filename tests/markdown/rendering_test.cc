// The Markdown reader against the renderer that defines the format: the notes it finds are
// those the page shows, and renumbering leaves the page as it was but for the notes' ids.
#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "notes.h"
#include "random_markdown.h"
#include "reading.h"
#include "renderer.h"

namespace fnrenum::testing {
namespace {

std::string renumbered(const std::string& text, bool* safe) {
  markdown::reading r;
  markdown::read(text, &r);
  markdown::notes n;
  markdown::resolve(text, r, &n);
  *safe = n.renumbering_safe();
  return markdown::applied(text, markdown::renumbering(text, r, n));
}

void expect_agreement(const std::string& text) {
  std::string html = rendered(text);
  ASSERT_EQ(read_notes(text), rendered_notes(html)) << "text:\n" << text << "\nhtml:\n" << html;
  bool safe = false;
  std::string after = renumbered(text, &safe);
  if (!safe) return;
  EXPECT_EQ(without_note_ids(rendered(after)), without_note_ids(html)) << "text:\n"
                                                                       << text << "\nrenumbered:\n"
                                                                       << after;
}

TEST(MarkdownRendering, HandWrittenCasesAgree) {
  const char* cases[] = {
      "A[^b] and [^7] and [^b] [^x]\n\n[^7]: seven [^c]\n[^b]: bee\n[^c]: sea\n[^d]: never\n",
      "a[^1] [^2]\n\n[^2]: two\n[^1]: one [^3]\n[^1]: dup [^4]\n[^3]: three\n[^4]: four\n",
      "> a[^3]\n> [^3]: x\n>\n>     more\n",
      "- a[^5]\n\n  [^5]: x\n\n      y\n",
      "a[^9]\n\n[^9]: x\n  \n    y\n",
      "a[^2](x) [^2][r] [^2] `[^1]` <a title=\"[^1]\">\n\n[r]: /u\n[^2]: x\n[^1]: y\n",
      "a[^A] [^ 4 ] [^a b]\n\n[^a]: x\n[^4]: y\n",
      "[^a[^2]] [^2]\n\n[^2]: x\n[^a[^2]]: y\n",
      "```\n[^1]\n```\n    [^1]\n<div>\n[^1]\n</div>\n\n[^2]\n\n[^1]: x\n[^2]: y\n",
      "a[^1]\r\n\r\n[^1]: x\r\r    y\r",
      "# h [^3] #\n\nt[^2]\n===\n\n[^3]: x\n[^2]: y\n",
      // A byte order mark, then a definition on the first line.
      "\xEF\xBB\xBF[^4]: x\n\na[^4]\n",
      // An item of only a link reference definition ends at the second blank line.
      "x[^s]\n\n[^s]:\n- [7]:n\n\n\n    [^s]\n",
      // Inside a block quote just opened, four spaces are code even after a paragraph.
      ";\n>>     d\n>><n e=\"\">\n>>[^S]:[^S]\n",
      // Nested definitions: the inner one is taken first, and rendered.
      "a[^2] [^s]\n\n> [^2]:[^2]: x[^7] [^2], [^s].\n\n[^s]: s\n",
      "[^s]:[^2]:[^s]\n\nb[^s]\n",
      // A label the page writes percent-encoded.
      "[^a^7]\n[^a^7]:\n",
      // A vertical tab is no space to the renderer: a link definition's destination.
      "[^7]:[^\t7]:\x0b\n",
      // A collapsed reference link takes its "[]", and the bracket before it opens no note.
      "[^[][^2] [s][]]\n\n[s]:l\n[^2]:\n",
      // Nor is a form feed a space in a label.
      "[^\fs]:[^s]\n\na[^s]\n",
      // A link made leaves the openers before it inactive, even once another "[" opens: the
      // last "]" closes no note, and [^2] stays one.
      "[^[^2] [^smith][[]]]\n\n[\n^smith]:n\n[^2]:",
      // A link reference definition labelled "^1" across two lines: renumbering [^2] to [^1]
      // would make it a link, and is not made.
      "[^1\n]:s\r[^2]\n[^2]:",
      // A form feed does not end a link's destination, nor start one in a definition.
      "[^2]:[^2 ]:\f\n\nb [a](u\fv) [^2] [c]\n\n[c]: \fw\n",
      // "<![CDATA[" in any case opens an HTML block, and inline HTML.
      "<![CDATa[^2]\n[^2]:\n\na <![cdata[x [^2] y]]> b[^3]\n\n[^3]: z\n",
      // A label the page writes with an apostrophe escaped.
      "a[^s'ih]\n\n[^s'ih]: x\n",
      // An escaped "^" opens a reference that names no note and takes in the one inside it.
      "[\\^[][^smith]]\n[^smith]:\n\nx[\\^a]\n\n[^a]: y\n",
      // Nor where "[^ 7]" would become "[^ 2]", the label of a link reference definition.
      "[^2][^ 7]\n[^7]:[^ 2]:.\n[^2]:",
      // A CDATA section does not end at a "]]>" with another "]" before it.
      "[^7]:h<![CDATA[^7]]]>\n\na <![CDATA[x]]]>y]]> [^7]\n",
      // A vertical tab or a form feed after a tag's name is a space to the renderer: these
      // lines open HTML blocks.
      "<th\v\n[^2]:[^2]\n\na[^3]\n<pre\f\n[^3]:\n\n<b>\f\n[^3]: x\n",
      // A backslash before anything but punctuation stays in a link's title, which goes on.
      "[](. (\\2[^))[^2]]\n[^2]:",
      // A link reference definition's title with more text after it on its line: the
      // definition ends before the title, whose text is read again as the paragraph's, but
      // the renderer gives the link that title all the same. Renumbering [^2] would change
      // the title too, and is not made.
      "[?^smith]:s\n([^2])[?^smith]\n[^2]:",
      // Quotes opened together and then continued in part: the lines that follow go on in
      // the outer ones, lazily or as a new paragraph, and a note there is in the right quote.
      ">>> a[^1]\n>> b [^2]\n> c\n>>\n>> [^1]: x\n> > > [^2]: y\n>>>>\n> [^3]:z [^3]\n",
      ">>>[^4]: a\n>    b[^4]\n>>\n>>>> c [^4]\n>> - >> d[^4]\n",
      // So too list items opened together, continued in part by indent or by a blank line.
      "- - - a[^1]\n    - b\n\n      [^1]: x\n- c [^1]\n",
      "- - [^2]: x\n  - y[^2]\n\n\n- z[^2]\n",
      "* + - a[^5]\n\n    b\n\n      [^5]: c\n",
      "- - - x[^7]\n  - - y\n    - [^7]: z\n\n      w\n",
      "> - - a[^9]\n>   - b\n> - c\n\n[^9]: f\n",
      // A link's title is the longest there is: a quote after a backslash ends it where no
      // later quote does, and one after two goes on where a later quote ends it; so too "(" in
      // parentheses.
      "[](`\n\"\\\")[^1]`\n[^1]:",
      "[]((\n\"\\\\\"[^2]\")\n[^2]:",
      "[](u\n(\\\\()) [^3]\n\n[^3]: x\n",
      // A reference in an image's description numbers its note, though the alt text the page
      // writes leaves it out.
      "c[^2] ![a [^2] b](u) ![[][^3]]()\n\n[^2]: x\n[^3]: y\n",
  };
  for (const char* c : cases) expect_agreement(c);
}

// Real documents, their labels of digits scrambled: the notes found are those the page shows,
// and renumbering gives back the document as it was written, whose notes were in order.
TEST(MarkdownRendering, RealDocumentsScrambledAndRenumberedBack) {
  for (const char* name :
       {"nodejs-BUILDING.md", "nodejs-maintaining-V8.md", "pip-local-project-installs.md"}) {
    std::ifstream in(std::string(FNRENUM_MARKDOWN_DOCUMENTS) + "/" + name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(text.empty()) << name;
    expect_agreement(text);
    markdown::reading r;
    markdown::read(text, &r);
    std::vector<markdown::label_edit> scramble;
    auto scrambled = [&](std::uint64_t open, std::uint64_t close) {
      std::string_view label = markdown::label_of(text, open, close);
      if (!markdown::digits_label(label)) return;
      auto from = static_cast<std::uint64_t>(label.data() - text.data());
      scramble.push_back({from, from + label.size(), "9" + std::string(label) + "7"});
    };
    for (const markdown::note_reference& ref : r.references) scrambled(ref.open, ref.close());
    for (const markdown::note_definition& def : r.definitions) scrambled(def.open, def.close);
    std::sort(scramble.begin(), scramble.end(),
              [](const auto& a, const auto& b) { return a.from < b.from; });
    ASSERT_GT(scramble.size(), 1u) << name;
    std::string mixed = markdown::applied(text, scramble);
    bool safe = false;
    EXPECT_EQ(renumbered(mixed, &safe), text) << name;
    EXPECT_TRUE(safe) << name;
  }
}

TEST(MarkdownRendering, RandomTextsAgree) {
  for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    expect_agreement(random_markdown(seed));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace fnrenum::testing
