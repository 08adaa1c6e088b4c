// In-memory sources and sinks for driving the engine in tests and fuzzers.
#ifndef FNRENUM_TESTS_MEMORY_IO_H
#define FNRENUM_TESTS_MEMORY_IO_H

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "io.h"

namespace fnrenum {

// Serves a string, at most `chunk` bytes a read (0: as much as asked).
class memory_source : public source {
 public:
  explicit memory_source(std::string_view data, std::size_t chunk = 0)
      : data_(data), chunk_(chunk) {}
  source_error read(char* buf, std::size_t n, std::size_t* got) override {
    if (chunk_ != 0) n = std::min(n, chunk_);
    n = std::min(n, data_.size() - pos_);
    std::memcpy(buf, data_.data() + pos_, n);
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

class string_sink : public sink {
 public:
  int write(const char* p, std::size_t n) override {
    text.append(p, n);
    return 0;
  }
  std::string text;
};

}  // namespace fnrenum

#endif
