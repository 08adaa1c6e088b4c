// Preloaded into fnrenum-check by its end-to-end tests. With FNRENUM_SHIM_FULL set, every write
// to a regular file other than standard output and error fails as on a full disk. With
// FNRENUM_SHIM_GROW naming a file, the first read of a file that returns bytes appends a line
// to that one, as an editor saving it meanwhile would.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

bool regular(int fd) {
  struct stat st;
  return fd > 2 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

using write_fn = ssize_t (*)(int, const void*, size_t);
using read_fn = ssize_t (*)(int, void*, size_t);

write_fn real_write() {
  static write_fn real = reinterpret_cast<write_fn>(dlsym(RTLD_NEXT, "write"));
  return real;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buf, size_t n) {
  if (std::getenv("FNRENUM_SHIM_FULL") != nullptr && regular(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return real_write()(fd, buf, n);
}

extern "C" ssize_t read(int fd, void* buf, size_t n) {
  static read_fn real = reinterpret_cast<read_fn>(dlsym(RTLD_NEXT, "read"));
  static bool grown = false;
  ssize_t got = real(fd, buf, n);
  const char* path = std::getenv("FNRENUM_SHIM_GROW");
  if (got > 0 && path != nullptr && !grown && regular(fd)) {
    grown = true;
    int out = open(path, O_WRONLY | O_APPEND);
    if (out < 0 || real_write()(out, "more\n", 5) != 5) std::abort();
    close(out);
  }
  return got;
}
