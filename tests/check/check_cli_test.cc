// fnrenum-check run by a shell as CI and pre-commit run it: exit statuses and reports, the walk
// of a folder, --fix on links, on a full disk and on a file that changes as it is read, and the
// problem matcher read against real output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
// GCC 12 takes libstdc++'s own regex internals for uninitialized under the sanitizers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <string>
#include <utility>
#include <vector>

#include "scratch.h"

namespace fnrenum {
namespace {

const std::string in_order = "A[1] b[2].\n@footnote:\n[1] x\n[2] y\n";
const std::string out_of_order = "A[2] b[1].\n@footnote:\n[2] y\n[1] x\n";
const std::string put_in_order = "A[1] b[2].\n@footnote:\n[1] y\n[2] x\n";
const std::string warned = "A[1] [9].\n@footnote:\n[1] x\n";
const std::string crlf = "A[2] b[1].\r\n@footnote:\r\n[2] y\r\n[1] x\r\n";

result check(const scratch_dir& dir, const std::string& args) {
  return run_script(dir, "FNRENUM=" FNRENUM_BINARY " PATH=\"$(dirname " FNRENUM_CHECK_BINARY
                         "):$PATH\" " FNRENUM_CHECK_BINARY " " +
                             args);
}

TEST(CheckCli, StatusesAndReports) {
  struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string args;
    int status;
    std::string out;
    std::string summary;
  } cases[] = {
      {"in order", {{"a.txt", in_order}}, "a.txt", 0, "", "1 file checked: 1 in order\n"},
      {"out of order",
       {{"a.txt", out_of_order}},
       "a.txt",
       1,
       "a.txt:1:1: error: 4 references would be renumbered\n",
       "1 file checked: 0 in order, 1 would be renumbered\n"},
      {"warned, as fnrenum warns",
       {{"a.txt", warned}},
       "a.txt",
       1,
       "a.txt:1:6: warning: reference [9] names no footnote\n",
       "1 file checked: 0 in order, 1 with 1 warning\n"},
      {"CRLF, judged by its lines",
       {{"a.txt", crlf}},
       "a.txt",
       1,
       "a.txt:1:1: error: 4 references would be renumbered (read by its lines: it has CRLF or CR "
       "line ends)\n",
       "1 file checked: 0 in order, 1 would be renumbered\n"},
      {"no marker line",
       {{"a.txt", "Just [007].\n"}},
       "a.txt",
       0,
       "",
       "1 file checked: 1 in order\n"},
      {"a file that cannot be read wins over one out of order",
       {{"a.txt", out_of_order}},
       "a.txt nowhere.txt",
       2,
       "a.txt:1:1: error: 4 references would be renumbered\n",
       "fnrenum-check: nowhere.txt: No such file or directory\n1 file checked: 0 in order, 1 would "
       "be renumbered, 1 could not be read or written\n"},
      {"--diff",
       {{"a.txt", out_of_order}},
       "--diff a.txt",
       1,
       "a.txt:1:1: error: 4 references would be renumbered\n--- a.txt\n+++ a.txt\n@@ -1,4 +1,4 @@\n"
       "-A[2] b[1].\n+A[1] b[2].\n @footnote:\n-[2] y\n-[1] x\n+[1] y\n+[2] x\n",
       "1 file checked: 0 in order, 1 would be renumbered\n"},
      {"no path", {}, "", 2, "", ""},
      {"an unknown option", {}, "--fox a.txt", 2, "", ""},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    for (const auto& [name, text] : c.files) write_file(dir, name, text);
    result r = check(dir, c.args);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    if (!c.summary.empty()) {
      EXPECT_EQ(r.err, c.summary) << c.name;
    }
    if (c.files.empty()) {
      EXPECT_NE(r.err.find("usage: fnrenum-check"), std::string::npos) << c.name;
    }
  }
  scratch_dir dir;
  result help = check(dir, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: fnrenum-check", 0), 0u);
  // fnrenum itself keeps every argument a path, and says where the options are.
  result plain = run_script(dir, FNRENUM_BINARY " --help");
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.err,
            "fnrenum: --help: No such file or directory (fnrenum takes only paths; see fnrenum(1), "
            "or fnrenum-check for options)\n");
}

TEST(CheckCli, WalkingAFolder) {
  scratch_dir dir;
  run_script(dir,
             "mkdir -p book/.git book/notes book/drafts outside && "
             "printf 'A[2] b[1].\\n@footnote:\\n[2] y\\n[1] x\\n' > book/one.txt && "
             "cp book/one.txt book/notes/two.txt && cp book/one.txt book/drafts/three.txt && "
             "cp book/one.txt book/.git/hidden.txt && cp book/one.txt book/README.md && "
             "cp book/one.txt outside/far.txt && ln -s ../outside/far.txt book/far.txt && "
             "ln -s one.txt book/near.txt && ln -s ../outside book/linked && "
             "printf 'no marker [2][1]\\n' > book/plain.txt && "
             "printf 'A[^2] b[^1].\\n\\n[^2]: y\\n[^1]: x\\n' > book/notes/ch.markdown && "
             "printf 'No notes, only `[^2]` in code.\\n' > book/notes/none.md && "
             "cp book/one.txt book/.one.txt.fnrenum-Ab12Cd && "
             "printf 'x\\0[2]\\n@footnote:\\n[2] y\\n' > book/binary.txt");
  auto listed = [&](const std::string& args) {
    result r = check(dir, args);
    EXPECT_EQ(r.status, 1) << args;
    std::string files;
    for (std::size_t p = 0, q; (q = r.out.find(':', p)) != std::string::npos;
         p = r.out.find('\n', q) + 1) {
      files += r.out.substr(p, q - p) + " ";
    }
    return files;
  };
  // No .git, no binary file, no file without a marker line, no Markdown without footnotes, no
  // link out of the folder; a link to a file inside it is followed. Markdown with a marker line
  // is read as the plain format.
  EXPECT_EQ(listed("book"),
            "book/README.md book/drafts/three.txt book/near.txt book/notes/ch.markdown "
            "book/notes/two.txt book/one.txt ");
  EXPECT_EQ(listed("--exclude='drafts/*' --exclude=near.txt book"),
            "book/README.md book/notes/ch.markdown book/notes/two.txt book/one.txt ");
  EXPECT_EQ(listed("--include='t*.txt' book"), "book/drafts/three.txt book/notes/two.txt ");
  // A file named on the command line is checked whatever its name.
  EXPECT_EQ(listed("book/README.md"), "book/README.md ");
}

TEST(CheckCli, FixInPlace) {
  scratch_dir dir;
  write_file(dir, "a.txt", out_of_order);
  write_file(dir, "crlf.txt", crlf);
  write_file(dir, "twice.txt", "A[2] b[1].\n@footnote:\n[2] y\n[1] x\n[2] z\n");
  run_script(dir,
             "chmod 640 a.txt && mkdir real && cp a.txt real/target.txt && "
             "ln -s real/target.txt link.txt");
  result r = check(dir, "--fix a.txt crlf.txt twice.txt link.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(slurp(dir.path() + "/a.txt"), put_in_order);
  EXPECT_EQ(slurp(dir.path() + "/crlf.txt"), "A[1] b[2].\r\n@footnote:\r\n[1] y\r\n[2] x\r\n");
  struct stat st;
  ASSERT_EQ(stat((dir.path() + "/a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A link is followed: its target is put in order, and the link stays a link.
  EXPECT_EQ(slurp(dir.path() + "/real/target.txt"), put_in_order);
  ASSERT_EQ(lstat((dir.path() + "/link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // A number defined twice is not mended by renumbering: reported, left alone.
  EXPECT_EQ(slurp(dir.path() + "/twice.txt"), "A[2] b[1].\n@footnote:\n[2] y\n[1] x\n[2] z\n");
  EXPECT_NE(r.out.find("twice.txt:1:1: note: not renumbered: footnote [2] is defined again"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.err,
            "4 files checked: 0 in order, 1 would be renumbered, 3 renumbered, 1 with 1 warning\n");
  // Once fixed, in order: no file left beside them.
  result again = check(dir, "a.txt crlf.txt link.txt");
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(run_script(dir, "ls -A | grep -c fnrenum-").out, "0\n");
}

TEST(CheckCli, FixLeavesAFileItCannotSafelyReplace) {
  struct {
    const char* name;
    std::string setup;
    std::string env;
    const char* words;
  } cases[] = {
      {"a hard link", "ln a.txt other.txt", "", "hard links"},
      {"a full disk", "", "LD_PRELOAD=" FNRENUM_CHECK_SHIM " FNRENUM_SHIM_FULL=1",
       "No space left on device"},
      {"changed while it was read", "", "LD_PRELOAD=" FNRENUM_CHECK_SHIM " FNRENUM_SHIM_GROW=a.txt",
       "changed while it was read"},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    write_file(dir, "a.txt", out_of_order);
    if (!c.setup.empty()) run_script(dir, c.setup);
    result r = run_script(dir, "ASAN_OPTIONS=verify_asan_link_order=0 " + c.env + " " +
                                   FNRENUM_CHECK_BINARY " --fix a.txt");
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_NE(r.err.find(c.words), std::string::npos) << c.name << ": " << r.err;
    std::string left = slurp(dir.path() + "/a.txt");
    EXPECT_EQ(left.substr(0, out_of_order.size()), out_of_order) << c.name;
    EXPECT_EQ(run_script(dir, "ls -A | grep -c fnrenum-").out, "0\n") << c.name;
  }
}

TEST(CheckCli, FormatsAsToolsReadThem) {
  scratch_dir dir;
  write_file(dir, "a.txt", out_of_order);
  write_file(dir, "w.txt", warned);
  // The problem matcher's pattern, as GitHub reads it, finds every line of the compilers' form.
  nlohmann::json matcher =
      nlohmann::json::parse(slurp(FNRENUM_SOURCE_DIR "/.github/fnrenum-problem-matcher.json"));
  std::regex pattern(matcher["problemMatcher"][0]["pattern"][0]["regexp"].get<std::string>());
  result gcc = check(dir, "a.txt w.txt");
  std::vector<std::string> severities;
  for (std::size_t p = 0, q; (q = gcc.out.find('\n', p)) != std::string::npos; p = q + 1) {
    std::smatch m;
    std::string line = gcc.out.substr(p, q - p);
    ASSERT_TRUE(std::regex_match(line, m, pattern)) << line;
    severities.push_back(m[1].str() + ":" + m[2].str() + ":" + m[4].str());
  }
  EXPECT_EQ(severities, (std::vector<std::string>{"a.txt:1:error", "w.txt:1:warning"}));
  // JSON Lines: one object per file, in order or not.
  result json = check(dir, "--format=json a.txt w.txt");
  std::vector<nlohmann::json> objects;
  for (std::size_t p = 0, q; (q = json.out.find('\n', p)) != std::string::npos; p = q + 1) {
    objects.push_back(nlohmann::json::parse(json.out.substr(p, q - p)));
  }
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]["renumbered"], 4);
  EXPECT_EQ(objects[1]["warnings"][0]["code"], "names-no-footnote");
  result github = check(dir, "--format=github a.txt w.txt");
  EXPECT_EQ(github.out,
            "::error file=a.txt,line=1,col=1::4 references would be renumbered\n"
            "::warning file=w.txt,line=1,col=6::reference [9] names no footnote\n");
}

}  // namespace
}  // namespace fnrenum
