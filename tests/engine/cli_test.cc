// End-to-end tests: the built fnrenum run by a shell, as users run it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "scratch.h"

namespace {

using fnrenum::result;
using fnrenum::run_script;
using fnrenum::scratch_dir;
using fnrenum::slurp;
using fnrenum::write_file;

struct cli_case {
  const char* name;
  // A bash command run in a folder holding `files`; $FNRENUM names the binary.
  std::string command;
  std::vector<std::pair<std::string, std::string>> files;
  std::string expected_stdout;
  std::string expected_stderr;
  int expected_status;
};

const std::string a_in = "A[2] b[1].\n@footnote:\n[2] two\n[1] one\n";
const std::string a_out = "A[1] b[2].\n@footnote:\n[1] two\n[2] one\n";
const std::string b_in = "c[7]\n@footnote:\n[7] seven";
const std::string b_out = "c[1]\n@footnote:\n[1] seven\n";
const std::vector<std::pair<std::string, std::string>> ab = {{"a.txt", a_in}, {"b.txt", b_in}};
const std::string crlf_in = "x[2]\r\n@footnote:\r\n[2] crlf\r\n";
const std::string crlf_warning =
    "PATH:2:1: warning: this line looks like the marker \"@footnote:\" but is not exactly "
    "it, so no footnotes are renumbered (it ends with a carriage return: CRLF line ends?)\n";
const std::string broken_in =
    "A[1] b[3] c[9]\n@footnote:\n[1] one\n[2] two, see [9]\n[1] again\n[3] three\n";
const std::string broken_out =
    "A[3] b[4] c[9]\n@footnote:\n[3] one\n[2] two, see [9]\n[3] again\n[4] three\n";

const std::vector<cli_case> cli_cases = {
    {"two files numbered independently", "$FNRENUM a.txt b.txt", ab, a_out + b_out, "", 0},
    {"the same file twice", "$FNRENUM b.txt b.txt", ab, b_out + b_out, "", 0},
    {"a missing file between two good ones", "$FNRENUM a.txt missing.txt b.txt", ab, a_out + b_out,
     "fnrenum: missing.txt: No such file or directory\n", 1},
    {"a directory", "mkdir d && $FNRENUM d b.txt", ab, b_out, "fnrenum: d: Is a directory\n", 1},
    {"an empty argument", "$FNRENUM '' b.txt", ab, b_out, "fnrenum: : No such file or directory\n",
     1},
    {"a name beginning with a dash",
     "$FNRENUM -n --",
     {{"-n", b_in}, {"--", a_in}},
     b_out + a_out,
     "",
     0},
    {"no arguments reads nothing", "$FNRENUM < a.txt", ab, "", "", 0},
    {"a FIFO", "mkfifo f && { cat a.txt > f & } && $FNRENUM f b.txt", ab, a_out + b_out, "", 0},
    {"/dev/stdin fed by a pipe", "cat a.txt | $FNRENUM /dev/stdin", ab, a_out, "", 0},
    {"/dev/stdin redirected from a file", "$FNRENUM /dev/stdin < a.txt", ab, a_out, "", 0},
    {"process substitution", "$FNRENUM <(cat b.txt) a.txt", ab, b_out + a_out, "", 0},
    {"standard output full", "$FNRENUM a.txt b.txt > /dev/full", ab, "",
     "fnrenum: write error: No space left on device\n", 1},
    {"standard output closed", "$FNRENUM a.txt >&-", ab, "",
     "fnrenum: write error: Bad file descriptor\n", 1},
    {"input that is also the output", "$FNRENUM b.txt a.txt >> a.txt; s=$?; cat a.txt; exit $s", ab,
     a_in + b_out, "fnrenum: a.txt: input file is output file\n", 1},
    {"input that is also the output, emptied by the shell", "$FNRENUM b.txt a.txt > a.txt", ab, "",
     "fnrenum: a.txt: input file is output file (the shell's > has already emptied it)\n", 1},
    {"no room for the copy of a pipe", "cat a.txt | TMPDIR=/nonexistent $FNRENUM /dev/stdin b.txt",
     ab, b_out,
     "fnrenum: /dev/stdin: cannot make a temporary copy in /nonexistent: No such file or "
     "directory\n",
     1},
    {"warnings follow their file's output",
     "$FNRENUM crlf.txt broken.txt 2>&1",
     {{"crlf.txt", crlf_in}, {"broken.txt", broken_in}},
     crlf_in +
         "crlf.txt:2:1: warning: this line looks like the marker \"@footnote:\" but is "
         "not exactly it, so no footnotes are renumbered (it ends with a carriage return: "
         "CRLF line ends?)\n" +
         broken_out +
         "broken.txt:1:12: warning: reference [9] names no footnote\n"
         "broken.txt:4:1: warning: footnote [2] is never referenced\n"
         "broken.txt:5:1: warning: footnote [1] is defined again (first defined on line 3)\n",
     "",
     0},
    {"warnings leave standard output alone",
     "$FNRENUM broken.txt 2> /dev/null",
     {{"broken.txt", broken_in}},
     broken_out,
     "",
     0},
    {"more warnings than are shown",
     "for i in $(seq 1 150); do printf '[%d]\\n' $i; done > many.txt; "
     "echo @footnote: >> many.txt; $FNRENUM many.txt 2>&1 >/dev/null | tail -n 2",
     {},
     "many.txt:100:1: warning: reference [100] names no footnote\n"
     "fnrenum: many.txt: warning: 51 more warnings not shown\n",
     "",
     0},
    {"the shipped example",
     "$FNRENUM " FNRENUM_EXAMPLES "/essay.txt | cmp - " FNRENUM_EXAMPLES "/essay.out && echo same",
     {},
     "same\n",
     "",
     0},
};

// Runs a bash command in dir with $FNRENUM naming the binary (behind FNRENUM_WRAPPER, such as
// valgrind, when that is set).
result run_in(const scratch_dir& dir, const std::string& command) {
  const char* wrapper = std::getenv("FNRENUM_WRAPPER");
  std::string fnrenum = std::string(wrapper ? wrapper : "") + " " FNRENUM_BINARY;
  return run_script(dir, "FNRENUM=\"" + fnrenum + "\"; " + command);
}

TEST(Cli, Table) {
  for (const cli_case& c : cli_cases) {
    // valgrind keeps files of its own in TMPDIR, so it cannot run where TMPDIR is unusable.
    if (std::getenv("FNRENUM_WRAPPER") && c.command.find("TMPDIR=") != std::string::npos) continue;
    scratch_dir dir;
    for (const auto& [name, content] : c.files) write_file(dir, name, content);
    result r = run_in(dir, c.command);
    EXPECT_EQ(r.status, c.expected_status) << c.name;
    EXPECT_EQ(r.out, c.expected_stdout) << c.name;
    EXPECT_EQ(r.err, c.expected_stderr) << c.name;
  }
}

// Every input read three ways: named, as /dev/stdin redirected from it, and through a pipe.
TEST(Cli, ThreeWaysIn) {
  std::string all_bytes_in, all_bytes_out;
  for (int b = 0; b < 256; ++b) {
    all_bytes_in += "[2]" + std::string(1, static_cast<char>(b)) + "[1]";
    all_bytes_out += "[1]" + std::string(1, static_cast<char>(b)) + "[2]";
  }
  all_bytes_in += "\n@footnote:\n[2] two\n[1] one\n";
  all_bytes_out += "\n@footnote:\n[1] two\n[2] one\n";
  // Input, expected output, expected messages with PATH for the name it was read by.
  const std::tuple<std::string, std::string, std::string> inputs[] = {
      {a_in, a_out, ""},
      {b_in, b_out, ""},
      {"", "", ""},
      {"\n", "\n", ""},
      {crlf_in, crlf_in, crlf_warning},
      {all_bytes_in, all_bytes_out, ""},
  };
  const char* ways[] = {"$FNRENUM in.txt", "$FNRENUM /dev/stdin < in.txt",
                        "cat in.txt | $FNRENUM /dev/stdin"};
  for (const auto& [in, expected, messages] : inputs) {
    scratch_dir dir;
    write_file(dir, "in.txt", in);
    for (const char* way : ways) {
      result r = run_in(dir, way);
      std::string path =
          std::string(way).find("stdin") != std::string::npos ? "/dev/stdin" : "in.txt";
      std::string expected_err = messages;
      if (!messages.empty()) expected_err.replace(expected_err.find("PATH"), 4, path);
      EXPECT_EQ(r.status, 0) << way;
      EXPECT_EQ(r.out, expected) << way << " on " << in.substr(0, 20);
      EXPECT_EQ(r.err, expected_err) << way;
    }
  }
}

TEST(Cli, BrokenPipe) {
  scratch_dir dir;
  std::string big;
  while (big.size() < 4000000) big += "text [1] more text\n";
  write_file(dir, "big.txt", big);
  // SIGPIPE at its default ends the process quietly, as it does any filter.
  result quiet = run_in(dir, "$FNRENUM big.txt | head -c 4; echo \" ${PIPESTATUS[0]}\"");
  EXPECT_EQ(quiet.out, "text 141\n");
  EXPECT_EQ(quiet.err, "");
  // Ignored, the failed write is reported once.
  result ignored =
      run_in(dir, "trap '' PIPE; $FNRENUM big.txt | head -c 4; echo \" ${PIPESTATUS[0]}\"");
  EXPECT_EQ(ignored.out, "text 1\n");
  EXPECT_EQ(ignored.err, "fnrenum: write error: Broken pipe\n");
}

// A file without read permission; the check needs a user that permissions apply to.
TEST(Cli, PermissionDenied) {
  scratch_dir dir;
  std::string as_user;
  if (geteuid() == 0) {
    if (std::system("command -v setpriv > /dev/null") == 0) {
      as_user = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    } else if (std::system("command -v runuser > /dev/null") == 0) {
      as_user = "runuser -u nobody -- ";
    } else {
      GTEST_SKIP() << "running as root with neither setpriv nor runuser to drop to nobody";
    }
  }
  write_file(dir, "a.txt", a_in);
  write_file(dir, "secret.txt", b_in);
  // nobody must reach the folder and the binary; the binary is copied beside the files.
  result r =
      run_in(dir, "chmod 755 . && chmod 644 a.txt && chmod 000 secret.txt && cp " FNRENUM_BINARY
                  " ./fnrenum && chmod 755 fnrenum && " +
                      as_user + "./fnrenum a.txt secret.txt a.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, a_out + a_out);
  EXPECT_EQ(r.err, "fnrenum: secret.txt: Permission denied\n");

  // A pipe whose temporary copy cannot be written: reported, and the next file still written.
  result copy = run_in(dir,
                       "mkfifo f && chmod 666 f && mkdir ro && chmod 555 ro && "
                       "{ cat a.txt > f & } && TMPDIR=ro " +
                           as_user + "./fnrenum f a.txt");
  EXPECT_EQ(copy.status, 1);
  EXPECT_EQ(copy.out, a_out);
  EXPECT_EQ(copy.err, "fnrenum: f: cannot make a temporary copy in ro: Permission denied\n");
}

// A file changed between its two reads is reported, whatever the change, and the next file is
// still processed; an unchanged one never is.
TEST(Cli, FileChangedBetweenReads) {
  if (std::getenv("FNRENUM_WRAPPER"))
    GTEST_SKIP() << "the shim would be preloaded into the wrapper";
  std::string big;
  while (big.size() < 200000) big += "text [2] and [1]\n";
  big += "@footnote:\n[2] two\n[1] one\n";
  const char* changes[] = {"none", "shrink", "rewrite", "grow"};
  for (const char* change : changes) {
    scratch_dir dir;
    write_file(dir, "big.txt", big);
    write_file(dir, "b.txt", b_in);
    std::string shim = std::string("ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=") +
                       FNRENUM_LSEEK_SHIM +
                       " FNRENUM_SHIM_FILE=big.txt FNRENUM_SHIM_CHANGE=" + change + " ";
    // Saved a while ago, as a manuscript is: file times tick in steps of a few milliseconds,
    // and a rewrite within the same step as the first write would leave them as they were.
    result r = run_in(dir, "touch -d '1 hour ago' big.txt && " + shim + "$FNRENUM big.txt b.txt");
    bool changed = std::string(change) != "none";
    EXPECT_EQ(r.status, changed ? 1 : 0) << change;
    EXPECT_EQ(r.err, changed ? "fnrenum: big.txt: file changed as it was read\n" : "") << change;
    ASSERT_GE(r.out.size(), b_out.size()) << change;
    EXPECT_EQ(r.out.substr(r.out.size() - b_out.size()), b_out) << change;
  }
}

// Running out of memory on one file is that file's error; the next file is still processed.
TEST(Cli, OutOfMemory) {
  if (FNRENUM_SANITIZED || std::getenv("FNRENUM_WRAPPER")) {
    GTEST_SKIP() << "sanitizers and valgrind reserve more address space than the limit";
  }
  scratch_dir dir;
  write_file(dir, "b.txt", b_in);
  // Two million distinct references that name no footnote, each remembered for its warning.
  result r = run_in(dir,
                    "awk 'BEGIN { print \"@footnote:\"; for (i = 0; i < 2000000; i++) "
                    "printf \" [%d]\\n\", 1000000000 + i * 523 }' > many.txt && "
                    "(ulimit -v 60000 && $FNRENUM many.txt b.txt > out.txt); s=$?; "
                    "tail -c " +
                        std::to_string(b_out.size()) + " out.txt; exit $s");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "fnrenum: many.txt: Cannot allocate memory\n");
  EXPECT_EQ(r.out, b_out);
}

// Peak memory stays bounded whatever the line length or digit run length.
TEST(Cli, BoundedMemory) {
  if (std::system("test -x /usr/bin/time") != 0) GTEST_SKIP() << "/usr/bin/time is missing";
  scratch_dir dir;
  // A 1 GiB file that is one line, and a reference whose digits are 10 MB of zeros then 5.
  result made =
      run_in(dir,
             "yes 'word [12] text [00000000000000000000012] ' | tr -d '\\n' | head -c 1073741824 "
             "> one.txt && printf '\\n@footnote:\\n[12] x\\n' >> one.txt && "
             "{ printf '['; head -c 10000000 /dev/zero | tr '\\0' 0; "
             "printf '5]\\n@footnote:\\n[7] x\\n[5] y\\n'; } > zeros.txt");
  ASSERT_EQ(made.status, 0) << made.err;
  const long limit_kib = 16 * 1024;
  result one = run_in(dir, "/usr/bin/time -f %M -o rss $FNRENUM one.txt | tail -c 18");
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, "\n@footnote:\n[1] x\n");
  EXPECT_LT(std::stol(slurp(dir.path() + "/rss")), limit_kib) << "peak RSS on a 1 GiB line";

  result zeros = run_in(dir, "/usr/bin/time -f %M -o rss $FNRENUM zeros.txt");
  EXPECT_EQ(zeros.out, "[2]\n@footnote:\n[1] x\n[2] y\n");
  EXPECT_LT(std::stol(slurp(dir.path() + "/rss")), limit_kib) << "peak RSS on a 10 MB digit run";
}

}  // namespace
