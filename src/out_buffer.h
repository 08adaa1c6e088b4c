// The one output buffer: gathers the many small pieces of the rewrite into large writes.
#ifndef FNRENUM_OUT_BUFFER_H
#define FNRENUM_OUT_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "io.h"
#include "scan.h"

namespace fnrenum {

// Every call returns 0 or the sink's errno value; after an error nothing more is written.
class out_buffer {
 public:
  out_buffer(sink& to, char* buf, std::size_t capacity) : to_(to), buf_(buf), cap_(capacity) {}

  int put(const char* p, std::size_t n) {
    if (n <= cap_ - used_) {
      std::memcpy(buf_ + used_, p, n);
      used_ += n;
      return 0;
    }
    return put_large(p, n);
  }

  // Writes "[", n in canonical decimal, "]".
  int put_reference(std::uint64_t n) {
    if (cap_ - used_ < decimal_room + 2) {
      if (int err = flush()) return err;
      if (cap_ < decimal_room + 2) {
        char tmp[decimal_room + 2];
        return to_.write(tmp, format_reference(n, tmp));
      }
    }
    used_ += format_reference(n, buf_ + used_);
    return 0;
  }

  // Writes "[" and the digits of run exactly as they stood in the input.
  int put_as_written(const digit_run& run);

  // Hands what is buffered to the sink.
  int flush() {
    if (err_ == 0 && used_ > 0) err_ = to_.write(buf_, used_);
    used_ = 0;
    return err_;
  }

 private:
  static std::size_t format_reference(std::uint64_t n, char* p) {
    p[0] = '[';
    std::size_t len = 1 + format_decimal(n, p + 1);
    p[len] = ']';
    return len + 1;
  }

  int put_large(const char* p, std::size_t n) {
    if (int err = flush()) return err;
    if (n < cap_) return put(p, n);
    err_ = to_.write(p, n);
    return err_;
  }

  sink& to_;
  char* buf_;
  std::size_t cap_;
  std::size_t used_ = 0;
  int err_ = 0;
};

inline int out_buffer::put_as_written(const digit_run& run) {
  static const char zeros[] =
      "0000000000000000000000000000000000000000000000000000000000000000"
      "0000000000000000000000000000000000000000000000000000000000000000";
  if (int err = put("[", 1)) return err;
  for (std::uint64_t left = run.leading_zeros(); left > 0;) {
    std::size_t n = left < sizeof zeros - 1 ? static_cast<std::size_t>(left) : sizeof zeros - 1;
    if (int err = put(zeros, n)) return err;
    left -= n;
  }
  if (!run.has_significant()) return 0;
  char buf[decimal_room];
  return put(buf, format_decimal(run.value(), buf));
}

}  // namespace fnrenum

#endif
