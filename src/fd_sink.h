// A file descriptor as a sink: every piece is written at once with write(2), through short
// writes and interruptions.
#ifndef FNRENUM_FD_SINK_H
#define FNRENUM_FD_SINK_H

#include "io.h"

namespace fnrenum {

class fd_sink : public sink {
 public:
  explicit fd_sink(int fd) : fd_(fd) {}

  int write(const char* p, std::size_t n) override;

 private:
  int fd_;
  int err_ = 0;
};

}  // namespace fnrenum

#endif
