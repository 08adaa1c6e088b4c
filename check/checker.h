// One run of fnrenum-check over its paths: each file read, judged, reported and, with --fix,
// put in order in place.
#ifndef FNRENUM_CHECK_CHECKER_H
#define FNRENUM_CHECK_CHECKER_H

#include <functional>
#include <string>

#include "options.h"

namespace fnrenum::check {

// Where the run's text goes: `out` gets the reports (and diffs) as they grow, `err` each
// message of a file that could not be read or written, and the summary last.
struct outputs {
  std::function<void(const std::string&)> out;
  std::function<void(const std::string&)> err;
};

// The exit status: 0 when every file is in order, 1 when one is not (or --fix changed one), 2
// when a file could not be read or written.
int check_paths(const options& o, const outputs& to);

// Whether walking a folder leaves the file out by its name: Markdown's "@footnote:" lines are
// usually examples in code.
bool markdown_name(const std::string& path);

}  // namespace fnrenum::check

#endif
