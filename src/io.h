// The byte source and byte sink that the renumbering engine reads from and writes to.
#ifndef FNRENUM_IO_H
#define FNRENUM_IO_H

#include <cstddef>

namespace fnrenum {

// Where a file's bytes come from. It is read twice: once to its end, then again from byte 0.
class source {
 public:
  virtual ~source() = default;
  // Reads up to n bytes into buf. Returns the count read, 0 at end of input, or -errno.
  virtual long read(char* buf, std::size_t n) = 0;
  // Starts reading again from byte 0. Returns 0 or an errno value.
  virtual int rewind() = 0;
};

// Where the renumbered text goes.
class sink {
 public:
  virtual ~sink() = default;
  // Takes all n bytes. Returns 0 or an errno value; after an error the sink takes nothing more.
  virtual int write(const char* p, std::size_t n) = 0;
};

}  // namespace fnrenum

#endif
