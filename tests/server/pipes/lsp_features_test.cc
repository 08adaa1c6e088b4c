// The footnote features over the protocol, in both encodings: hover, definition, references,
// the outline, completion, and each code action's positions and fields, on documents with CRLF
// line ends and non-ASCII text before their references. What each action does is tested in
// process, on marked text (tests/server/features/).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lsp_client.h"
#include "plain_text.h"

namespace fnrenum::lsp {
namespace {

const std::string uri = "file:///book.txt";

const std::vector<std::string> book_lines = {
    "Caf\u00e9 \u2615 \U0001d11e cites[3] and[1], then[9].",  // 0
    "Again[1][3]",                                            // 1
    "",                                                       // 2
    "@footnote:",                                             // 3
    "[1] First *note*, \u00e9.",                              // 4
    "   more of it",                                          // 5
    "[3] Third.",                                             // 6
    "[1] Override.",                                          // 7
};

std::string joined(const std::vector<std::string>& lines, const std::string& eol) {
  std::string s;
  for (const std::string& line : lines) s += line + eol;
  return s;
}

const std::string book = joined(book_lines, "\r\n");

// The characters of s in the encoding.
std::uint64_t units(const std::string& s, bool utf8) {
  if (utf8) return s.size();
  std::uint64_t n = 0;
  for (unsigned char b : s) n += ((b & 0xc0) != 0x80) + (b >= 0xf0);
  return n;
}

// The position just past `before`, the start of line `line`.
json pos(int line, const std::string& before, bool utf8) {
  return {{"line", line}, {"character", units(before, utf8)}};
}

json range(int line, const std::string& from, const std::string& to, bool utf8) {
  return {{"start", pos(line, from, utf8)}, {"end", pos(line, to, utf8)}};
}

json capabilities(bool markdown, bool hierarchical = true) {
  json kinds = markdown ? json::array({"markdown", "plaintext"}) : json::array({"plaintext"});
  return {{"textDocument",
           {{"hover", {{"contentFormat", kinds}}},
            {"completion", {{"completionItem", {{"documentationFormat", kinds}}}}},
            {"documentSymbol", {{"hierarchicalDocumentSymbolSupport", hierarchical}}}}}};
}

json at(lsp_client& c, const std::string& method, json position, json extra = json::object()) {
  extra["textDocument"] = {{"uri", uri}};
  extra["position"] = std::move(position);
  return c.request(method, std::move(extra))["result"];
}

json actions(lsp_client& c, json range, json only, const std::string& u = uri) {
  json context = {{"diagnostics", json::array()}};
  if (!only.is_null()) context["only"] = std::move(only);
  return c.request(
      "textDocument/codeAction",
      {{"textDocument", {{"uri", u}}}, {"range", range}, {"context", context}})["result"];
}

json titled(const json& list, const std::string& title) {
  for (const json& a : list) {
    if (a["title"] == title) return a;
  }
  return nullptr;
}

// The text as fnrenum writes its lines: each line end as "\n", and one after the last line.
std::string as_lines(const std::string& s) {
  std::string out = by_lines(s);
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

std::string fnrenum(const std::string& text) {
  char path[] = "/tmp/fnrenum-features-XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  close(fd);
  std::ofstream(path, std::ios::binary) << text;
  std::string command = std::string(FNRENUM_BINARY) + " " + path + " 2>/dev/null";
  std::FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  std::remove(path);
  return out;
}

// A client whose server is shut down at the end and must exit cleanly: under valgrind, a memory
// error makes its status 99.
class session : public lsp_client {
 public:
  ~session() {
    request("shutdown", nullptr);
    notify("exit", nullptr);
    EXPECT_EQ(finish(), 0) << errors();
  }
};

class LspFeatures : public ::testing::TestWithParam<bool> {
 protected:
  bool utf8() const { return GetParam(); }
  void start(session& c, bool markdown = true, bool hierarchical = true) {
    c.start(utf8(), capabilities(markdown, hierarchical));
    c.open(uri, book);
  }
};

INSTANTIATE_TEST_SUITE_P(Encodings, LspFeatures, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Utf8" : "Utf16"; });

const std::string cites = book_lines[0].substr(0, book_lines[0].find('['));

TEST_P(LspFeatures, Hover) {
  struct hover_case {
    int line;
    std::string before;
    const char* markdown;  // null: no hover
    const char* plain;
  };
  const char* three_md = "footnote [3], [2] once renumbered\n\nThird.";
  const char* three = "footnote [3], [2] once renumbered\n\nThird.";
  const hover_case cases[] = {
      {0, cites, three_md, three},
      {0, cites + "[3", three_md, three},
      {0, cites + "[3]", three_md, three},  // just after the reference
      {0, cites + "[3] and[", "footnote [1], [3] once renumbered\n\nOverride.",
       "footnote [1], [3] once renumbered\n\nOverride."},
      {0, cites + "[3] and[1], then[9", "reference [9] names no footnote",
       "reference [9] names no footnote"},
      {1, "Again[1]", three_md, three},  // touching: the second "[" is on [3]
      {4, "", "footnote [1], [3] once renumbered\n\nFirst \\*note\\*, \u00e9.\nmore of it",
       "footnote [1], [3] once renumbered\n\nFirst *note*, \u00e9.\nmore of it"},
      {0, "", nullptr, nullptr},
      {0, "Caf\u00e9", nullptr, nullptr},
      {3, "", nullptr, nullptr},
  };
  for (bool markdown : {true, false}) {
    session c;
    start(c, markdown);
    for (const hover_case& h : cases) {
      SCOPED_TRACE(std::to_string(h.line) + ":" + h.before + (markdown ? " markdown" : " plain"));
      json r = at(c, "textDocument/hover", pos(h.line, h.before, utf8()));
      if (h.markdown == nullptr) {
        EXPECT_TRUE(r.is_null()) << r;
        continue;
      }
      EXPECT_EQ(r["contents"]["kind"], markdown ? "markdown" : "plaintext");
      EXPECT_EQ(r["contents"]["value"], markdown ? h.markdown : h.plain);
    }
    json r = at(c, "textDocument/hover", pos(0, cites + "[", utf8()));
    EXPECT_EQ(r["range"], range(0, cites, cites + "[3]", utf8()));
  }

  // A note whose number stays shows its text alone; in markdown, what would not read as the
  // text is escaped, and only that.
  session c;
  c.start(utf8(), capabilities(true));
  c.open(uri,
         "See[1].\n@footnote:\n[1] Plain _text_ #1 & Co, <b>, [a](b), &amp; ~x~, 2*3 \\o/.\n"
         "- not a list\n1. nor this\n# nor a heading\n");
  EXPECT_EQ(at(c, "textDocument/hover", pos(0, "See", utf8()))["contents"]["value"],
            "Plain \\_text\\_ #1 & Co, \\<b>, [a\\](b), \\&amp; \\~x\\~, 2\\*3 \\\\o/.\n"
            "\\- not a list\n1\\. nor this\n\\# nor a heading");
}

TEST_P(LspFeatures, DefinitionAndReferences) {
  session c;
  start(c);
  auto location = [&](int line, const std::string& before) {
    std::size_t open = book_lines[line].find('[', before.size());
    std::size_t close = book_lines[line].find(']', open);
    return json{{"uri", uri},
                {"range", range(line, book_lines[line].substr(0, open),
                                book_lines[line].substr(0, close + 1), utf8())}};
  };
  struct {
    int line;
    std::string before;
    json expected;
  } definitions[] = {
      {0, cites, location(6, "")},
      {0, cites + "[3] and[", location(7, "")},  // defined twice: the last
      {1, "Again[1][", location(6, "")},
      {4, "[1", location(4, "")},  // a definition line's own reference
      {0, cites + "[3] and[1], then[", nullptr},
      {2, "", nullptr},
  };
  for (const auto& d : definitions) {
    SCOPED_TRACE(std::to_string(d.line) + ":" + d.before);
    EXPECT_EQ(at(c, "textDocument/definition", pos(d.line, d.before, utf8())), d.expected);
  }

  auto references = [&](int line, const std::string& before, bool declarations) {
    return at(c, "textDocument/references", pos(line, before, utf8()),
              {{"context", {{"includeDeclaration", declarations}}}});
  };
  json ones = {location(0, cites + "[3] and"), location(1, "Again")};
  EXPECT_EQ(references(0, cites + "[3] and[1", false), ones);
  ones.push_back(location(4, ""));
  ones.push_back(location(7, ""));
  EXPECT_EQ(references(7, "", true), ones);
  EXPECT_EQ(references(6, "[3]", false), json({location(0, cites), location(1, "Again[1]")}));
  EXPECT_EQ(references(0, cites + "[3] and[1], then[", true),
            json({location(0, cites + "[3] and[1], then")}));
  EXPECT_TRUE(references(2, "", true).is_null());
}

TEST_P(LspFeatures, Outline) {
  for (bool hierarchical : {true, false}) {
    session c;
    start(c, true, hierarchical);
    json symbols =
        c.request("textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}})["result"];
    const char* names[] = {"[1] First *note*, \u00e9. more of it", "[3] Third.", "[1] Override."};
    int lines[] = {4, 6, 7};
    ASSERT_EQ(symbols.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      const json& s = symbols[i];
      EXPECT_EQ(s["name"], names[i]);
      json line = range(lines[i], "", book_lines[lines[i]], utf8());
      if (hierarchical) {
        EXPECT_EQ(s["range"], line);
        EXPECT_EQ(s["selectionRange"], range(lines[i], "", "[1]", utf8()));
      } else {
        EXPECT_EQ(s["location"], json({{"uri", uri}, {"range", line}}));
      }
    }
  }

  // A long note is cut at a character, not a byte.
  session c;
  c.start(utf8());
  std::string long_note;
  for (int i = 0; i < 80; ++i) long_note += "\u00e9";
  c.open(uri, "x[5]\n@footnote:\n[5] " + long_note + "\n[6] " + long_note.substr(0, 120) + "\n");
  json symbols =
      c.request("textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}})["result"];
  EXPECT_EQ(symbols[0]["name"], "[5] " + long_note.substr(0, 59 * 2) + "\u2026");
  EXPECT_EQ(symbols[1]["name"], "[6] " + long_note.substr(0, 120));  // 60 characters: whole
}

TEST_P(LspFeatures, Completion) {
  session c;
  start(c);
  c.notify(
      "textDocument/didChange",
      {{"textDocument", {{"uri", uri}, {"version", 2}}},
       {"contentChanges", json::array({{{"range", range(1, "Again[1][3]", "Again[1][3]", utf8())},
                                        {"text", " [1"}}})}});
  auto items = [&](int line, const std::string& before) {
    return at(c, "textDocument/completion", pos(line, before, utf8()),
              {{"context", {{"triggerKind", 2}, {"triggerCharacter", "["}}}});
  };
  json list = items(1, "Again[1][3] [");
  ASSERT_TRUE(list.is_object()) << list;
  ASSERT_EQ(list["items"].size(), 2u);  // each defined number once, in reading order
  const json& three = list["items"][0];
  EXPECT_EQ(list["isIncomplete"], true);  // the server matches as the writer types
  EXPECT_EQ(three["label"], "3");
  EXPECT_EQ(three["filterText"], "");
  EXPECT_EQ(three["detail"], "Third.");
  EXPECT_EQ(three["documentation"], json({{"kind", "plaintext"}, {"value", "Third."}}));
  EXPECT_EQ(three["textEdit"]["newText"], "3]");
  EXPECT_EQ(three["textEdit"]["range"], range(1, "Again[1][3] [", "Again[1][3] [", utf8()));
  EXPECT_EQ(list["items"][1]["label"], "1");
  EXPECT_EQ(list["items"][1]["detail"], "Override.");
  EXPECT_LT(three["sortText"], list["items"][1]["sortText"]);

  // Digits typed after the bracket find the numbers they start, a word the notes with a word it
  // starts, whatever its case; what was typed is written over, and so is the rest of a
  // reference.
  json by_number = items(1, "Again[1][3] [1");
  ASSERT_EQ(by_number["items"].size(), 1u);
  EXPECT_EQ(by_number["items"][0]["label"], "1");
  EXPECT_EQ(by_number["items"][0]["filterText"], "1");
  EXPECT_EQ(by_number["items"][0]["textEdit"]["range"],
            range(1, "Again[1][3] [", "Again[1][3] [1", utf8()));
  c.notify("textDocument/didChange",
           {{"textDocument", {{"uri", uri}, {"version", 3}}},
            {"contentChanges",
             json::array({{{"range", range(1, "Again[1][3] [", "Again[1][3] [1", utf8())},
                           {"text", "oV"}}})}});
  json by_word = items(1, "Again[1][3] [oV");
  ASSERT_EQ(by_word["items"].size(), 1u) << by_word;
  EXPECT_EQ(by_word["items"][0]["label"], "1");
  EXPECT_EQ(by_word["items"][0]["filterText"], "oV");
  EXPECT_EQ(by_word["items"][0]["insertText"], "1]");
  EXPECT_FALSE(by_word["items"][0].contains("textEdit"));
  EXPECT_EQ(items(1, "Again[1][3] [o")["items"].size(), 1u);
  EXPECT_EQ(items(1, "Again[1][3] [")["items"].size(), 2u);
  EXPECT_EQ(items(1, "Again[")["items"][0]["textEdit"]["range"],
            range(1, "Again[", "Again[1]", utf8()));
  for (auto [line, before] :
       {std::pair<int, std::string>{0, "Caf\u00e9"}, {1, "Again[1][3]"}, {5, "   more"}}) {
    EXPECT_TRUE(items(line, before).is_null()) << line << ":" << before;
  }
}

// Completing a word where the editor closed the typed "[" as "[]": a client that names itself
// gets an edit over the word and the "]"; one that does not (eglot 1.9), and Eglot by name, an
// insertText, which it writes over the word alone.
TEST_P(LspFeatures, CompletionOverAClosedBracket) {
  const std::string text = "See \u00e9 [wh]\n@footnote:\n[1] A whale.\n";
  struct {
    json client;
    bool text_edit;
  } clients[] = {{{{"name", "Visual Studio Code"}}, true},
                 {{{"name", "Kate"}}, true},
                 {{{"name", "Eglot"}}, false},
                 {nullptr, false}};
  for (const auto& k : clients) {
    session c;
    c.start(utf8(), json::object(), k.client);
    c.open(uri, text);
    json list = at(c, "textDocument/completion", pos(0, "See \u00e9 [wh", utf8()));
    ASSERT_EQ(list["items"].size(), 1u) << k.client;
    const json& item = list["items"][0];
    if (k.text_edit) {
      EXPECT_EQ(item["textEdit"]["newText"], "1]") << k.client;
      EXPECT_EQ(item["textEdit"]["range"], range(0, "See \u00e9 [", "See \u00e9 [wh]", utf8()));
      EXPECT_FALSE(item.contains("insertText"));
    } else {
      EXPECT_EQ(item["insertText"], "1]") << k.client;
      EXPECT_FALSE(item.contains("textEdit"));
    }
  }
}

TEST_P(LspFeatures, AReferenceSplitByAnEdit) {
  session c;
  start(c);
  // "cites[3]" becomes "cites[" and, on a line of its own, "3]".
  c.notify(
      "textDocument/didChange",
      {{"textDocument", {{"uri", uri}, {"version", 2}}},
       {"contentChanges",
        json::array({{{"range", range(0, cites + "[", cites + "[", utf8())}, {"text", "\r\n"}}})}});
  EXPECT_TRUE(at(c, "textDocument/hover", pos(1, "", utf8())).is_null());
  EXPECT_TRUE(at(c, "textDocument/definition", pos(0, cites, utf8())).is_null());
  json refs = at(c, "textDocument/references", pos(7, "", utf8()),
                 {{"context", {{"includeDeclaration", true}}}});
  EXPECT_EQ(refs, json({{{"uri", uri}, {"range", range(2, "Again[1]", "Again[1][3]", utf8())}},
                        {{"uri", uri}, {"range", range(7, "", "[3]", utf8())}}}));
  EXPECT_EQ(at(c, "textDocument/hover", pos(1, "3] and", utf8()))["contents"]["value"],
            "footnote [1], [3] once renumbered\n\nOverride.");
}

// The text once the one action of kind `only` offered over `here` is applied; it must be
// titled `title`. Empty, with a failure, when there is not exactly one.
std::string applied(lsp_client& c, const std::string& text, json here, const char* only,
                    const std::string& title, bool utf8) {
  json offered = actions(c, std::move(here), json::array({only}));
  EXPECT_EQ(offered.size(), 1u) << offered;
  if (offered.size() != 1) return "";
  EXPECT_EQ(offered[0]["title"], title);
  return apply_edits(text, offered[0]["edit"]["changes"][uri], utf8);
}

TEST_P(LspFeatures, AddADefinition) {
  struct add_case {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"CRLF, no note cited before it", "a[9]\r\n@footnote:\r\n[1] x\r\n",
       "a[9]\r\n@footnote:\r\n[9] \r\n[1] x\r\n"},
      {"non-ASCII before it", "\u00e9\U0001d11e a[9]\n@footnote:\n[1] x",
       "\u00e9\U0001d11e a[9]\n@footnote:\n[9] \n[1] x"},
  };
  for (const add_case& a : cases) {
    SCOPED_TRACE(a.name);
    session c;
    c.start(utf8());
    c.open(uri, a.text);
    std::optional<json> published = c.diagnostics(uri);
    ASSERT_TRUE(published);
    json here = range(0, a.text.substr(0, a.text.find("[9]") + 1),
                      a.text.substr(0, a.text.find("[9]") + 1), utf8());
    json context = {{"diagnostics", (*published)["diagnostics"]}};
    json offered = c.request(
        "textDocument/codeAction",
        {{"textDocument", {{"uri", uri}}}, {"range", here}, {"context", context}})["result"];
    json fix = titled(offered, "Add a definition for [9]");
    ASSERT_FALSE(fix.is_null()) << offered;
    EXPECT_EQ(fix["kind"], "quickfix");
    json reported = json::array();  // the client's own diagnostic for [9], and only that
    for (const json& d : (*published)["diagnostics"]) {
      if (d["code"] == "names-no-footnote") reported.push_back(d);
    }
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(fix["diagnostics"], reported);
    EXPECT_EQ(apply_edits(a.text, fix["edit"]["changes"][uri], utf8()), a.expected);
  }
}

TEST_P(LspFeatures, InsertAFootnoteHere) {
  // `hand` is the text with [99] put in by hand where the action puts the new note. The range
  // asked for is empty, at `before` on `line`, unless it runs on to `before_end` on `end_line`.
  struct insert_case {
    const char* name;
    std::string text;
    int line;
    std::string before;
    std::string hand;
    int end_line = -1;
    std::string before_end = "";
  } cases[] = {
      {"non-ASCII before it", "\u00e9\U0001d11e [1]\n@footnote:\n[1] x\n", 0, "\u00e9\U0001d11e",
       "\u00e9\U0001d11e[99] [1]\n@footnote:\n[99] \n[1] x\n"},
      {"on a later line, CRLF", "A[1].\r\n\u00e9 b\r\n@footnote:\r\n[1] one\r\n", 1, "\u00e9",
       "A[1].\r\n\u00e9[99] b\r\n@footnote:\r\n[1] one\r\n[99] \r\n"},
      // As Kate asks when nothing is selected: the end of the line's text, not the next line's
      // first word.
      {"a whole line", "One[1] \u00e9.\r\nThree.\r\n@footnote:\r\n[1] a\r\n", 0, "",
       "One[1] \u00e9.[99]\r\nThree.\r\n@footnote:\r\n[1] a\r\n[99] \r\n", 1, ""},
  };
  for (const insert_case& k : cases) {
    SCOPED_TRACE(k.name);
    session c;
    c.start(utf8());
    c.open(uri, k.text);
    json here = range(k.line, k.before, k.before, utf8());
    if (k.end_line >= 0) here["end"] = pos(k.end_line, k.before_end, utf8());
    std::string done =
        applied(c, k.text, here, "refactor.insert", "Insert a footnote here", utf8());
    EXPECT_EQ(as_lines(done), fnrenum(as_lines(k.hand)));
    EXPECT_EQ(line_ends(done), line_ends(k.hand));
  }
}

TEST_P(LspFeatures, RemoveAFootnote) {
  // `hand` is the text with the reference and note taken out by hand, for fnrenum to renumber.
  struct remove_case {
    const char* name;
    std::string text;
    std::string before;  // on line 0, up to the reference
    std::string title;
    std::string hand;
  } cases[] = {
      {"the only citation, CRLF and non-ASCII",
       "\u00e9\U0001d11e a[2] b[1].\r\n@footnote:\r\n[1] one\r\n  more\r\n[2] two\r\n",
       "\u00e9\U0001d11e a[2] b[", "Remove footnote [1] (2 lines)",
       "\u00e9\U0001d11e a[2] b.\r\n@footnote:\r\n[2] two\r\n"},
  };
  for (const remove_case& k : cases) {
    SCOPED_TRACE(k.name);
    session c;
    c.start(utf8());
    c.open(uri, k.text);
    std::string done = applied(c, k.text, range(0, k.before, k.before, utf8()), "refactor.remove",
                               k.title, utf8());
    EXPECT_EQ(as_lines(done), fnrenum(as_lines(k.hand)));
    EXPECT_EQ(as_lines(done), fnrenum(as_lines(done)));
  }
}

TEST_P(LspFeatures, SortByFirstCitation) {
  // `hand` is the text with its note blocks put in order by hand, for fnrenum to renumber.
  struct sort_case {
    const char* name;
    std::string text;
    std::string hand;
  } cases[] = {
      {"blocks of lines around a heading, CRLF",
       "A[2] B[1]\r\n@footnote:\r\n[1] one\r\n  more one\r\n\r\nChapter\r\n[2] two\r\n",
       "A[2] B[1]\r\n@footnote:\r\n[2] two\r\n\r\nChapter\r\n[1] one\r\n  more one\r\n"},
  };
  for (const sort_case& k : cases) {
    SCOPED_TRACE(k.name);
    session c;
    c.start(utf8());
    c.open(uri, k.text);
    std::string done = applied(c, k.text, range(0, "", "", utf8()), "source.sortFootnotes",
                               "Sort footnotes by first citation", utf8());
    EXPECT_EQ(as_lines(done), fnrenum(as_lines(k.hand)));
    EXPECT_EQ(as_lines(done), fnrenum(as_lines(done)));
    EXPECT_EQ(line_ends(done), line_ends(k.text));
    // Once sorted, there is nothing to sort.
    c.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                        {"contentChanges", {{{"text", done}}}}});
    EXPECT_EQ(actions(c, range(0, "", "", utf8()), json::array({"source.sortFootnotes"})),
              json::array());
  }
}

}  // namespace
}  // namespace fnrenum::lsp
