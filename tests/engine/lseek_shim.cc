// Preloaded into fnrenum by the end-to-end tests. When fnrenum first rewinds a file, the file
// named by FNRENUM_SHIM_FILE is changed as FNRENUM_SHIM_CHANGE says, as an editor saving or a
// sync tool replacing it meanwhile would: "shrink" cuts it to half, "rewrite" changes its first
// byte, "grow" appends a line, "none" leaves it alone.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

void change_once() {
  static bool done = false;
  const char* path = std::getenv("FNRENUM_SHIM_FILE");
  const char* change = std::getenv("FNRENUM_SHIM_CHANGE");
  if (done || path == nullptr || change == nullptr) return;
  done = true;
  struct stat st;
  if (stat(path, &st) != 0) return;
  if (std::strcmp(change, "shrink") == 0) {
    if (truncate(path, st.st_size / 2) != 0) std::abort();
  } else if (std::strcmp(change, "rewrite") == 0 || std::strcmp(change, "grow") == 0) {
    bool grow = change[0] == 'g';
    int fd = open(path, O_WRONLY | (grow ? O_APPEND : 0));
    if (fd < 0) std::abort();
    ssize_t w = grow ? write(fd, "more\n", 5) : pwrite(fd, "#", 1, 0);
    if (w <= 0) std::abort();
    close(fd);
  }
}

using lseek_fn = off_t (*)(int, off_t, int);

off_t shimmed(const char* name, int fd, off_t offset, int whence) {
  static lseek_fn real = reinterpret_cast<lseek_fn>(dlsym(RTLD_NEXT, name));
  if (offset == 0 && whence == SEEK_SET) change_once();
  return real(fd, offset, whence);
}

}  // namespace

extern "C" off_t lseek(int fd, off_t offset, int whence) {
  return shimmed("lseek", fd, offset, whence);
}

extern "C" off_t lseek64(int fd, off_t offset, int whence) {
  return shimmed("lseek64", fd, offset, whence);
}
