// End-to-end tests' scratch folders and the bash commands run in them.
#ifndef FNRENUM_TESTS_SCRATCH_H
#define FNRENUM_TESTS_SCRATCH_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace fnrenum {

inline std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

class scratch_dir {
 public:
  scratch_dir() {
    std::string tmpl = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                       std::string("/fnrenum-cli.XXXXXX");
    path_ = mkdtemp(tmpl.data());
  }
  ~scratch_dir() { std::system(("chmod -R u+w '" + path_ + "'; rm -rf '" + path_ + "'").c_str()); }
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct result {
  int status;
  std::string out;
  std::string err;
};

// Runs a bash script in dir, standard input from /dev/null, its outputs kept apart.
inline result run_script(const scratch_dir& dir, const std::string& script) {
  // The script goes through the environment so that no quoting is needed.
  setenv("FNRENUM_TEST_SCRIPT", ("cd '" + dir.path() + "' && " + script).c_str(), 1);
  std::string run = "bash -c 'eval \"$FNRENUM_TEST_SCRIPT\"' > '" + dir.path() + "/.stdout' 2> '" +
                    dir.path() + "/.stderr' < /dev/null";
  int status = std::system(run.c_str());
  EXPECT_TRUE(WIFEXITED(status)) << script;
  return {WEXITSTATUS(status), slurp(dir.path() + "/.stdout"), slurp(dir.path() + "/.stderr")};
}

inline void write_file(const scratch_dir& dir, const std::string& name,
                       const std::string& content) {
  std::ofstream(dir.path() + "/" + name, std::ios::binary) << content;
}

}  // namespace fnrenum

#endif
