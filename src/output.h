// Standard output as a sink: one buffer, written with write(2).
#ifndef FNRENUM_OUTPUT_H
#define FNRENUM_OUTPUT_H

#include <vector>

#include "io.h"

namespace fnrenum {

class fd_sink : public sink {
 public:
  static constexpr std::size_t default_capacity = std::size_t{1} << 17;

  explicit fd_sink(int fd, std::size_t capacity = default_capacity);

  int write(const char* p, std::size_t n) override;
  // Writes out what is buffered. Returns 0 or the first errno value met.
  int flush();

 private:
  int write_out(const char* p, std::size_t n);

  int fd_;
  int err_ = 0;
  std::vector<char> buf_;
  std::size_t used_ = 0;
};

}  // namespace fnrenum

#endif
