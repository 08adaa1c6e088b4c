/*
 * Writes each piece in full, and after the first error other than EINTR returns that error without
 * writing again.
 */
#include "fd_sink.h"

#include <unistd.h>

#include <cerrno>

namespace fnrenum {

int fd_sink::write(const char* p, std::size_t n) {
  while (err_ == 0 && n > 0) {
    ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno != EINTR) err_ = errno;
      continue;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return err_;
}

}  // namespace fnrenum
