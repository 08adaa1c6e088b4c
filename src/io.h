// The byte source and byte sink that the renumbering engine reads from and writes to.
#ifndef FNRENUM_IO_H
#define FNRENUM_IO_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace fnrenum {

// How a source failed: an errno value, 0 for no failure, and whether the failure came from the
// temporary copy of an input that cannot be read twice rather than from the input itself.
struct source_error {
  int err = 0;
  bool in_copy = false;

  explicit operator bool() const { return err != 0; }
};

// Where a file's bytes come from. It is read twice: once to its end, then again from byte 0.
class source {
 public:
  virtual ~source() = default;
  // Reads up to n bytes into buf and sets *got to the count read, 0 at end of input.
  virtual source_error read(char* buf, std::size_t n, std::size_t* got) = 0;
  // Starts reading again from byte 0.
  virtual source_error rewind() = 0;
  // True when the input is no longer what the first read began on: changed in place, shrunk
  // or grown.
  virtual bool changed() const = 0;
};

// Where the renumbered text goes.
class sink {
 public:
  virtual ~sink() = default;
  // Takes all n bytes. Returns 0 or an errno value; after an error the sink takes nothing more.
  virtual int write(const char* p, std::size_t n) = 0;
};

// A sink that throws away what it is given, for a run that wants only warnings or references.
class discard_sink : public sink {
 public:
  int write(const char*, std::size_t) override { return 0; }
};

// Serves a string, at most `chunk` bytes a read (0: as much as asked).
class memory_source : public source {
 public:
  explicit memory_source(std::string_view data, std::size_t chunk = 0)
      : data_(data), chunk_(chunk) {}
  source_error read(char* buf, std::size_t n, std::size_t* got) override {
    if (chunk_ != 0) n = std::min(n, chunk_);
    n = std::min(n, data_.size() - pos_);
    if (n > 0) std::memcpy(buf, data_.data() + pos_, n);
    pos_ += n;
    *got = n;
    return {};
  }
  source_error rewind() override {
    pos_ = 0;
    return {};
  }
  bool changed() const override { return false; }

 private:
  std::string_view data_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
};

}  // namespace fnrenum

#endif
