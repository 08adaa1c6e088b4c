// In-memory sinks for driving the engine in tests and fuzzers; memory_source is in io.h.
#ifndef FNRENUM_TESTS_MEMORY_IO_H
#define FNRENUM_TESTS_MEMORY_IO_H

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "io.h"

namespace fnrenum {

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
