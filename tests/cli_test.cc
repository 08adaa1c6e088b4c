// End-to-end tests: the built fnrenum run by a shell, as users run it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// One row of the table: the files to create, the command to run, and the exact output, messages
// and exit status it must give.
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
// The input has no final newline but the expected output does, so text from a following file
// starts on a line of its own.
const std::string b_in = "c[7]\n@footnote:\n[7] seven";
const std::string b_out = "c[1]\n@footnote:\n[1] seven\n";
// Copies the strings above when the program starts. Globals in one source file are initialised
// from top to bottom, so this must stay below them and above cli_cases.
const std::vector<std::pair<std::string, std::string>> ab = {{"a.txt", a_in}, {"b.txt", b_in}};

// A file that fails sets the status to 1, but the files after it are still written, so most error
// cases put a good file last. In the case that appends to its own input, the status is saved in s
// because the cat that follows would replace it.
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
    {"no room for the copy of a pipe", "cat a.txt | TMPDIR=/nonexistent $FNRENUM /dev/stdin b.txt",
     ab, b_out,
     "fnrenum: /dev/stdin: cannot make a temporary copy in /nonexistent: No such file or "
     "directory\n",
     1},
    {"the shipped example",
     "$FNRENUM " FNRENUM_EXAMPLES "/essay.txt | cmp - " FNRENUM_EXAMPLES "/essay.out && echo same",
     {},
     "same\n",
     "",
     0},
};

// Reads in binary so that bytes compare exactly. A file that cannot be opened gives an empty
// string, the same as an empty file.
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Owns a new directory for as long as the object lives and removes it with all its contents at the
// end.
class scratch_dir {
 public:
  scratch_dir() {
    std::string tmpl = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                       std::string("/fnrenum-cli.XXXXXX");
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and the name is copied
    // into path_ before that buffer goes away.
    path_ = mkdtemp(tmpl.data());
  }
  ~scratch_dir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(Cli, Table) {
  for (const cli_case& c : cli_cases) {
    // A new folder for each case, so a FIFO, directory or appended file from one cannot affect the
    // next.
    scratch_dir dir;
    for (const auto& [name, content] : c.files) {
      // The unnamed stream closes at the end of this statement, so the content is written out
      // before the shell starts.
      std::ofstream(dir.path() + "/" + name, std::ios::binary) << content;
    }
    std::string script = "cd '" + dir.path() + "' && FNRENUM='" FNRENUM_BINARY "'; " + c.command;
    // Pass the script through the environment so that no quoting is needed.
    setenv("FNRENUM_TEST_SCRIPT", script.c_str(), 1);
    // The single quotes keep the outer shell from expanding the variable, leaving that to bash,
    // which the process substitution case needs. Input comes from /dev/null unless a command
    // redirects it, so no case can wait on a terminal.
    std::string run = "bash -c 'eval \"$FNRENUM_TEST_SCRIPT\"' > '" + dir.path() +
                      "/.stdout' 2> '" + dir.path() + "/.stderr' < /dev/null";
    int status = std::system(run.c_str());
    // The exit status has a meaning only if the shell exited normally. A failure here ends the
    // whole table, not just this case.
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), c.expected_status) << c.name;
    EXPECT_EQ(slurp(dir.path() + "/.stdout"), c.expected_stdout) << c.name;
    EXPECT_EQ(slurp(dir.path() + "/.stderr"), c.expected_stderr) << c.name;
  }
}

}  // namespace
