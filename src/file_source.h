// A named file as a source that can be read twice. Input that cannot be repositioned (a pipe,
// a FIFO, a terminal) is copied to an unnamed temporary file during the first read, and the
// second read comes from the copy.
#ifndef FNRENUM_FILE_SOURCE_H
#define FNRENUM_FILE_SOURCE_H

#include <sys/stat.h>

#include "io.h"

namespace fnrenum {

class file_source : public source {
 public:
  file_source() = default;
  file_source(const file_source&) = delete;
  file_source& operator=(const file_source&) = delete;
  ~file_source() override;

  // Opens path for reading; a temporary copy, when one is needed, goes in tmpdir.
  source_error open(const char* path, const char* tmpdir);

  source_error read(char* buf, std::size_t n, std::size_t* got) override;
  source_error rewind() override;
  // Compares what fstat says now with what it said at open(): size, modification time and
  // change time. A temporary copy cannot change.
  bool changed() const override;

  // What fstat says of the open file.
  const struct stat& info() const { return info_; }

 private:
  int fd_ = -1;
  int copy_fd_ = -1;
  bool from_copy_ = false;
  struct stat info_ = {};
};

}  // namespace fnrenum

#endif
