// fnrenum-check's parts in process: the verdict on a text, the text put in order, the diff, the
// three report forms read back, and the command line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "diff.h"
#include "judge.h"
#include "options.h"
#include "report.h"

namespace fnrenum::check {
namespace {

// Judges one text with an engine of its own, so nothing carries over from one case to the next. A
// failed judge() is recorded as a test failure but does not stop the caller, which then gets the
// verdict as far as it was filled.
verdict judged(const std::string& text) {
  engine e;
  verdict v;
  EXPECT_EQ(judge(text, e, &v).what, outcome::ok);
  return v;
}

// Each case gives the expected count of rewritten references, definitions included: "A[2] b[1]"
// with its two definitions counts 4, while "A[01]" over "[1] x" counts 1, since only the
// zero-padded one changes. A count of 0 is not enough for in_order(): the cases with an unmatched
// [9] and with "@Footnote:" have nothing to rewrite, yet their warning makes them out of order.
TEST(Check, Verdicts) {
  struct {
    const char* name;
    std::string text;
    bool in_order;
    std::uint64_t renumbered;
    std::uint64_t warnings;
    bool footnoted;
  } cases[] = {
      {"in order", "A[1] b[2].\n@footnote:\n[1] x\n[2] y\n", true, 0, 0, true},
      {"out of order", "A[2] b[1].\n@footnote:\n[2] y\n[1] x\n", false, 4, 0, true},
      {"a leading zero", "A[01].\n@footnote:\n[1] x\n", false, 1, 0, true},
      {"CRLF, by its lines", "A[2] b[1].\r\n@footnote:\r\n[2] y\r\n[1] x\r\n", false, 4, 0, true},
      {"lone CRs", "A[1].\r@footnote:\r[1] x\r", true, 0, 0, true},
      {"a warning", "A[1] [9].\n@footnote:\n[1] x\n", false, 0, 1, true},
      {"no marker: [007] stays", "Just [007] text.\n", true, 0, 0, false},
      {"a line that looks like the marker", "A[1].\n@Footnote:\n[1] x\n", false, 0, 1, true},
      {"empty", "", true, 0, 0, false},
  };
  for (const auto& c : cases) {
    verdict v = judged(c.text);
    EXPECT_EQ(v.in_order(), c.in_order) << c.name;
    EXPECT_EQ(v.renumbered, c.renumbered) << c.name;
    EXPECT_EQ(v.warnings.total(), c.warnings) << c.name;
    EXPECT_EQ(v.footnoted(), c.footnoted) << c.name;
    // Read in blocks of any size, a "\r\n" split between two reads among them, the same.
    for (std::size_t block : {1, 2, 3, 7}) {
      // With blocks of 1 even "[2]" and the marker line are spread over several reads, so a result
      // that depended on where a block ends would differ from the one above.
      engine small(block, block);
      verdict w;
      ASSERT_EQ(judge(c.text, small, &w).what, outcome::ok);
      EXPECT_EQ(w.renumbered, v.renumbered) << c.name << " in blocks of " << block;
      // A default warning stands in when none is shown, so a verdict with no warnings can be
      // compared without indexing an empty list. Only the first shown warning is compared.
      EXPECT_EQ(message(w.warnings.shown().empty() ? warning{} : w.warnings.shown()[0]),
                message(v.warnings.shown().empty() ? warning{} : v.warnings.shown()[0]))
          << c.name << " in blocks of " << block;
      EXPECT_EQ(w.by_lines, v.by_lines) << c.name;
    }
  }
}

// One analyser serves all the cases, so state left over from one text would show in the next. In
// the last case the notes are 1, 2 and 4, so [3] names none; renumbering that gave 3 to a note
// would silently turn it into a reference to that note, hence the refusal.
TEST(Check, PutInOrderKeepsLineEndsAndRefusesWhatRenumberingDoesNotMend) {
  lsp::analyser a;
  struct {
    const char* name;
    std::string text;
    std::string after;  // empty when refused
    const char* refused;
  } cases[] = {
      {"LF", "A[2] b[1].\n@footnote:\n[2] y\n[1] x\n", "A[1] b[2].\n@footnote:\n[1] y\n[2] x\n",
       ""},
      {"CRLF stays CRLF", "A[2] b[1].\r\n@footnote:\r\n[2] y\r\n[1] x",
       "A[1] b[2].\r\n@footnote:\r\n[1] y\r\n[2] x", ""},
      {"defined twice", "A[2] b[1].\n@footnote:\n[2] y\n[1] x\n[2] z\n", "", "is defined again"},
      {"a reference that would come to name a note",
       "A[3] b[4].\n@footnote:\n[1] x\n[2] y\n[4] z\n", "", "[3] on line 1"},
  };
  for (const auto& c : cases) {
    verdict v = judged(c.text);
    renumbering r = put_in_order(c.text, v, a);
    // An empty expected text marks a refusal here, so this table cannot hold a case whose correct
    // result is the empty text. The refusal is asserted before it is dereferenced.
    if (c.after.empty()) {
      ASSERT_TRUE(r.refused) << c.name;
      EXPECT_NE(r.refused->find(c.refused), std::string::npos) << *r.refused;
    } else {
      EXPECT_FALSE(r.refused) << c.name;
      EXPECT_EQ(r.text, c.after) << c.name;
    }
  }
}

// Numbers follow the first reference, and a named note uses up a place: [^7], [^smith], [^2]
// become 1, smith, 3. The count there is 4, a reference and a definition for each of the two
// numbers. An uncited note comes after the cited ones, so [^9] becomes 2 once [^5] has become 1.
TEST(Check, MarkdownVerdictsAndRenumbering) {
  struct {
    const char* name;
    std::string text;
    std::uint64_t renumbered;
    const char* after;  // or the words of the refusal
  } cases[] = {
      {"in order", "A[^1] b[^2].\n\n[^1]: x\n[^2]: y\n", 0, "A[^1] b[^2].\n\n[^1]: x\n[^2]: y\n"},
      {"by first reference, names keep theirs",
       "A[^7] [^smith] b[^2].\n\n[^2]: y\n[^7]: x\n[^smith]: s\n", 4,
       "A[^1] [^smith] b[^3].\n\n[^3]: y\n[^1]: x\n[^smith]: s\n"},
      {"never cited: after, in order", "A[^5].\n\n[^9]: n\n[^5]: x\n", 3,
       "A[^1].\n\n[^2]: n\n[^1]: x\n"},
      {"code and escapes are not notes", "`[^3]` \\[^3] A[^3].\n\n[^3]: x\n", 2,
       "`[^3]` \\[^3] A[^1].\n\n[^1]: x\n"},
      {"CRLF kept", "A[^4]\r\n\r\n[^4]: x\r\n", 2, "A[^1]\r\n\r\n[^1]: x\r\n"},
      {"literal text would become a note", "A[^2] b[^1].\n\n[^2]: x\n", 2,
       "renumbering would make [^1] on line 1, which names no footnote, name a note"},
  };
  for (const auto& c : cases) {
    verdict v;
    judge_markdown(c.text, &v);
    EXPECT_EQ(v.renumbered, c.renumbered) << c.name;
    // This equality holds because no case here has a warning with nothing to renumber; such a case
    // would need an expected value of its own.
    EXPECT_EQ(v.in_order(), c.renumbered == 0) << c.name;
    renumbering r = put_markdown_in_order(c.text);
    // The table does not say which cases are refused. An unexpected refusal still fails, as its
    // words do not begin with the expected text, and a missing refusal fails because the text does
    // not equal the expected words. The rfind from position 0 tests for a prefix.
    if (r.refused) {
      EXPECT_EQ(r.refused->rfind(c.after, 0), 0u) << c.name << ": " << *r.refused;
    } else {
      EXPECT_EQ(r.text, c.after) << c.name;
    }
  }
}

TEST(Check, MarkdownWarningsNameLabels) {
  // Flattens the warnings to one "line:column code message" line each, so that their order is
  // checked along with their content.
  auto said_of = [](const std::string& text) {
    verdict v;
    judge_markdown(text, &v);
    std::string out;
    for (const said& w : v.shown_warnings()) {
      out += std::to_string(w.line) + ":" + std::to_string(w.column) + " " + w.code + " " +
             w.message + "\n";
    }
    // True only while a text has no more warnings than are shown, so the 150-warning text below
    // does not go through this helper.
    EXPECT_EQ(v.warning_count(), v.shown_warnings().size());
    return out;
  };
  EXPECT_EQ(
      said_of("A[^2] [^x] b[^1] [^a b] `[^y]`.\n\n[^1]: one\n[^9]: never\r\n[^1]: again\n"
              "[^2]: two\n"),
      "1:7 names-no-footnote reference [^x] names no footnote\n"
      "4:1 never-referenced footnote [^9] is never referenced\n"
      "5:1 defined-again footnote [^1] is defined again; the definition shown is on line 3\n");
  EXPECT_EQ(said_of("In order[^1].\n\n[^1]: x\n"), "");
  // The shown ones are the first hundred by line; the count has them all.
  std::string many;
  // One unmatched reference to a line, so the line of the last warning shown equals the number
  // shown.
  for (int i = 0; i < 150; ++i) many += "[^n" + std::to_string(i) + "]\n";
  verdict v;
  judge_markdown(many, &v);
  EXPECT_EQ(v.warning_count(), 150u);
  ASSERT_EQ(v.shown_warnings().size(), warning_list::default_limit);
  EXPECT_EQ(v.shown_warnings().back().line, warning_list::default_limit);
  EXPECT_FALSE(v.in_order());
}

TEST(Check, UnifiedDiff) {
  std::string before, after;
  for (int i = 1; i <= 12; ++i) {
    before += "line " + std::to_string(i) + (i == 2 || i == 11 ? " [2]" : "") + "\n";
    after += "line " + std::to_string(i) + (i == 2 || i == 11 ? " [1]" : "") + "\n";
  }
  EXPECT_EQ(unified_diff("a.txt", before, after),
            "--- a.txt\n+++ a.txt\n"
            "@@ -1,5 +1,5 @@\n line 1\n-line 2 [2]\n+line 2 [1]\n line 3\n line 4\n line 5\n"
            "@@ -8,5 +8,5 @@\n line 8\n line 9\n line 10\n-line 11 [2]\n+line 11 [1]\n line 12\n");
  // Each side lacks its final newline, so the marker follows both the removed and the added line.
  // The range is written in full as "1,1".
  EXPECT_EQ(unified_diff("b.txt", "x[2]", "x[1]"),
            "--- b.txt\n+++ b.txt\n@@ -1,1 +1,1 @@\n-x[2]\n\\ No newline at end of file\n"
            "+x[1]\n\\ No newline at end of file\n");
  // Equal texts give no file header either, so an empty result means no change.
  EXPECT_EQ(unified_diff("c.txt", "same\n", "same\n"), "");
}

TEST(Check, ReportForms) {
  verdict out_of_order = judged("A[2] b[1] [9].\r\n@footnote:\r\n[2] y\r\n[1] x\r\n");
  file_report r;
  // The comma and colon are there for the GitHub form, which must escape them in a property; the
  // other two forms print the path as it is.
  r.path = "dir/a,b:c.txt";
  // The report holds a pointer, so the verdict must outlive each use of r.
  r.v = &out_of_order;
  // The compilers' form: fnrenum's warnings, then the renumbering's line.
  reporter gcc(form::gcc);
  std::string text;
  gcc.file(r, text);
  EXPECT_EQ(text,
            "dir/a,b:c.txt:1:11: warning: reference [9] names no footnote\n"
            "dir/a,b:c.txt:1:1: error: 4 references would be renumbered (read by its lines: it has "
            "CRLF or CR line ends)\n");
  EXPECT_EQ(gcc.summary(), "1 file checked: 0 in order, 1 would be renumbered, 1 with 1 warning");
  // JSON Lines, read back.
  reporter json(form::json);
  // file() appends to the string, so it is emptied before another form is tested.
  text.clear();
  json.file(r, text);
  nlohmann::json j = nlohmann::json::parse(text);
  EXPECT_EQ(j["path"], "dir/a,b:c.txt");
  EXPECT_EQ(j["in_order"], false);
  EXPECT_EQ(j["renumbered"], 4);
  EXPECT_EQ(j["by_lines"], true);
  ASSERT_EQ(j["warnings"].size(), 1u);
  EXPECT_EQ(j["warnings"][0]["code"], "names-no-footnote");
  EXPECT_EQ(j["warnings"][0]["column"], 11);
  // GitHub's commands: properties and data escaped, at most 10 of a level, the rest counted.
  reporter github(form::github);
  text.clear();
  // Each file gives one error and one warning, so 12 files give 10 of each and 2 notices for the 2
  // left over of each level: 22 lines.
  for (int i = 0; i < 12; ++i) github.file(r, text);
  github.finish(text);
  std::vector<std::string> lines;
  for (std::size_t p = 0, q; (q = text.find('\n', p)) != std::string::npos; p = q + 1) {
    lines.push_back(text.substr(p, q - p));
  }
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[0],
            "::error file=dir/a%2Cb%3Ac.txt,line=1,col=1::4 references would be renumbered (read "
            "by its lines: it has CRLF or CR line ends)");
  EXPECT_EQ(lines[1],
            "::warning file=dir/a%2Cb%3Ac.txt,line=1,col=11::reference [9] names no footnote");
  EXPECT_EQ(lines[20].rfind("::notice::2 more files with errors", 0), 0u) << lines[20];
  EXPECT_EQ(lines[21].rfind("::notice::2 more warnings", 0), 0u) << lines[21];
  // In message text the percent sign and line ends are escaped; the colon in the message of
  // lines[0] stays as it is, unlike the one in its path.
  EXPECT_EQ(github_data("50% of\r\nit"), "50%25 of%0D%0Ait");
}

TEST(Check, CommandLine) {
  // Puts the program name in front, as in a real argv. The list is taken by value, so the caller's
  // own is unchanged.
  auto read = [](std::vector<const char*> args, std::string* why) {
    args.insert(args.begin(), "fnrenum-check");
    return read_options(static_cast<int>(args.size()), const_cast<char**>(args.data()), why);
  };
  std::string why;
  // Covers both ways to give a value, after "=" and as the next argument, and "--", after which
  // "-a" is a path and not an option.
  std::optional<options> o = read(
      {"--fix", "--format=json", "--include", "*.txt", "--exclude=draft*", "--", "-a", "b"}, &why);
  ASSERT_TRUE(o) << why;
  EXPECT_TRUE(o->fix);
  EXPECT_EQ(o->format, form::json);
  EXPECT_EQ(o->walk.include, std::vector<std::string>{"*.txt"});
  EXPECT_EQ(o->walk.exclude, std::vector<std::string>{"draft*"});
  EXPECT_EQ(o->paths, (std::vector<std::string>{"-a", "b"}));
  for (auto [args, words] : std::vector<std::pair<std::vector<const char*>, const char*>>{
           {{}, "no path given"},
           {{"--fox", "a"}, "unknown option '--fox'"},
           {{"--format=xml", "a"}, "unknown format 'xml'"}}) {
    EXPECT_FALSE(read(args, &why));
    EXPECT_NE(why.find(words), std::string::npos) << why;
  }
  // Help is accepted without a path, although an empty command line is refused for lacking one.
  EXPECT_TRUE(read({"--help"}, &why));
}

}  // namespace
}  // namespace fnrenum::check
