// The unified diff between a text and the same text renumbered, which has the same lines (only
// the numbers in them change), as `diff -u` and `git apply` read it.
#ifndef FNRENUM_CHECK_DIFF_H
#define FNRENUM_CHECK_DIFF_H

#include <string>
#include <string_view>

namespace fnrenum::check {

// Nothing when the texts are the same. Lines that differ are shown with three lines of context;
// hunks closer than that join.
std::string unified_diff(const std::string& path, std::string_view before, std::string_view after);

}  // namespace fnrenum::check

#endif
