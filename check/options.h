// fnrenum-check's command line: its options and paths, or why they cannot be read.
#ifndef FNRENUM_CHECK_OPTIONS_H
#define FNRENUM_CHECK_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

#include "files.h"
#include "report.h"

namespace fnrenum::check {

struct options {
  bool fix = false;
  bool diff = false;
  bool help = false;
  bool version = false;
  form format = form::gcc;
  selection walk;
  std::vector<std::string> paths;
};

// The options of argv[1..argc); nothing, with `why` set, for an unknown option, a bad value or
// no path.
std::optional<options> read_options(int argc, char** argv, std::string* why);

extern const char* const usage;

}  // namespace fnrenum::check

#endif
