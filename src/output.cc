/*
 * Gathers small pieces in one buffer and hands them to write(2) in order, keeping the first errno
 * in err_ so that later calls return it and write nothing.
 */
#include "output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fnrenum {

fd_sink::fd_sink(int fd, std::size_t capacity) : fd_(fd), buf_(capacity == 0 ? 1 : capacity) {}

int fd_sink::write(const char* p, std::size_t n) {
  if (err_ != 0) return err_;
  // Subtracting cannot wrap, since used_ never exceeds the buffer's size.
  if (n > buf_.size() - used_) {
    if (int err = flush()) return err;
    // A piece as large as the buffer goes out as it stands.
    if (n >= buf_.size()) return write_out(p, n);
  }
  std::memcpy(buf_.data() + used_, p, n);
  used_ += n;
  return 0;
}

int fd_sink::flush() {
  if (err_ != 0 || used_ == 0) return err_;
  std::size_t n = used_;
  // Emptied first, so a failed write's bytes are never sent twice.
  used_ = 0;
  return write_out(buf_.data(), n);
}

int fd_sink::write_out(const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      err_ = errno;
      return err_;
    }
    // write(2) may take fewer than n bytes; the loop sends the rest.
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return 0;
}

}  // namespace fnrenum
