// The floor of a filter of fnrenum's kind: what any one must do, and nothing more. It reads each
// file twice, in blocks of the engine's size, finds every "[" on each read with memchr, and
// writes the second read to standard output. No table, no numbers, no rewriting.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t block = std::size_t{1} << 16;

// Reads the file once, counting its brackets; writes what it reads when `out` is set.
bool read_once(int fd, char* buf, bool out, unsigned long long* brackets) {
  if (lseek(fd, 0, SEEK_SET) != 0) return false;
  for (;;) {
    ssize_t n = read(fd, buf, block);
    if (n < 0) return false;
    if (n == 0) return true;
    const char* p = buf;
    const char* end = p + n;
    while (const void* q = std::memchr(p, '[', static_cast<std::size_t>(end - p))) {
      ++*brackets;
      p = static_cast<const char*>(q) + 1;
    }
    for (const char* w = buf; out && w < end;) {
      ssize_t m = write(STDOUT_FILENO, w, static_cast<std::size_t>(end - w));
      if (m <= 0) return false;
      w += m;
    }
  }
}

}  // namespace

char buf[block];

int main(int argc, char** argv) {
  unsigned long long brackets = 0;
  for (int i = 1; i < argc; ++i) {
    int fd = open(argv[i], O_RDONLY);
    if (fd < 0 || !read_once(fd, buf, false, &brackets) || !read_once(fd, buf, true, &brackets)) {
      std::perror(argv[i]);
      return 1;
    }
    close(fd);
  }
  // The count is used, so that the searches are made.
  return brackets == 1 ? 3 : 0;
}
