// fnrenum: renumbers the footnotes of each file named on the command line, writing the result
// to standard output.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine.h"
#include "fd_sink.h"
#include "file_source.h"
#include "seed.h"
#include "warnings.h"

namespace {

using fnrenum::outcome;

struct run {
  explicit run(std::uint64_t seed)
      : engine(fnrenum::engine::default_block, fnrenum::engine::default_block, seed) {}

  fnrenum::engine engine;
  fnrenum::fd_sink out{STDOUT_FILENO};
  fnrenum::fd_sink err{STDERR_FILENO};
  struct stat out_info = {};
  bool out_is_file = false;
  bool out_appends = false;
  const char* tmpdir = "/tmp";
  fnrenum::warning_list warnings;
  bool failed = false;
};

void report(run& r, const char* path, const char* what, const char* reason) {
  if (what != nullptr) {
    std::fprintf(stderr, "fnrenum: %s: %s: %s\n", path, what, reason);
  } else {
    std::fprintf(stderr, "fnrenum: %s: %s\n", path, reason);
  }
  r.failed = true;
}

[[noreturn]] void write_failed(int err) {
  std::fprintf(stderr, "fnrenum: write error: %s\n", std::strerror(err));
  std::exit(1);
}

void file_failed(run& r, const char* path, bool in_copy, int err) {
  if (in_copy) {
    std::string what = std::string("cannot make a temporary copy in ") + r.tmpdir;
    report(r, path, what.c_str(), std::strerror(err));
  } else if (err == ENOENT && path[0] == '-') {
    // Every argument is a path; one that looks like an option was likely meant as one.
    std::string reason =
        std::string(std::strerror(err)) +
        " (fnrenum takes only paths; see fnrenum(1), or fnrenum-check for options)";
    report(r, path, nullptr, reason.c_str());
  } else {
    report(r, path, nullptr, std::strerror(err));
  }
}

// Renumbers the file at path onto standard output, reporting what goes wrong.
void process(run& r, const char* path) {
  fnrenum::file_source in;
  if (fnrenum::source_error e = in.open(path, r.tmpdir)) {
    return file_failed(r, path, e.in_copy, e.err);
  }
  if (r.out_is_file && in.info().st_dev == r.out_info.st_dev &&
      in.info().st_ino == r.out_info.st_ino) {
    // With `fnrenum a.txt > a.txt` the shell emptied the file before fnrenum started; say so,
    // since the writer has lost it. Its size is the one at start, before any output.
    bool emptied = !r.out_appends && r.out_info.st_size == 0;
    return report(r, path, nullptr,
                  emptied ? "input file is output file (the shell's > has already emptied it)"
                          : "input file is output file");
  }
  outcome o = r.engine.renumber(in, r.out, &r.warnings);
  if (o.what == outcome::write_failed) write_failed(o.err);
  if (o.what == outcome::changed) return report(r, path, nullptr, "file changed as it was read");
  if (o.what != outcome::ok) return file_failed(r, path, o.what == outcome::copy_failed, o.err);
  // The file's output is all written by now, so its warnings follow it, in one write.
  if (r.warnings.total() > 0) {
    std::string text = fnrenum::report(path, r.warnings);
    r.err.write(text.data(), text.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  run r(fnrenum::random_seed());
  if (fstat(STDOUT_FILENO, &r.out_info) == 0) r.out_is_file = S_ISREG(r.out_info.st_mode);
  int flags = fcntl(STDOUT_FILENO, F_GETFL);
  r.out_appends = flags >= 0 && (flags & O_APPEND) != 0;
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && *tmpdir != '\0') r.tmpdir = tmpdir;
  for (int i = 1; i < argc; ++i) process(r, argv[i]);
  return r.failed ? 1 : 0;
}
