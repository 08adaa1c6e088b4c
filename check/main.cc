// fnrenum-check: fails a build or a commit when footnotes are out of order, and with --fix puts
// them in order in place.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "checker.h"
#include "options.h"

namespace {

// Whether a report could not be written: the run then cannot say the files are in order.
bool write_failed = false;

void write_all(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      write_failed = true;
      return;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string why;
  std::optional<fnrenum::check::options> o = fnrenum::check::read_options(argc, argv, &why);
  if (!o) {
    std::fprintf(stderr, "fnrenum-check: %s\n%s", why.c_str(), fnrenum::check::usage);
    return 2;
  }
  if (o->help) {
    std::fputs(fnrenum::check::usage, stdout);
    return 0;
  }
  if (o->version) {
    std::puts("fnrenum-check " FNRENUM_VERSION);
    return 0;
  }
  fnrenum::check::outputs to{[](const std::string& s) { write_all(1, s); },
                             [](const std::string& s) { write_all(2, s); }};
  int status = fnrenum::check::check_paths(*o, to);
  return write_failed ? 2 : status;
}
