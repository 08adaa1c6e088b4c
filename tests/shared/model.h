// A second, deliberately plain implementation of footnote renumbering and its warnings: the
// whole input in memory, split into lines, each rule applied as it reads. It exists only to
// check the engine.
#ifndef FNRENUM_TESTS_MODEL_H
#define FNRENUM_TESTS_MODEL_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fnrenum {

struct model_result {
  std::string output;
  std::vector<std::string> warnings;  // the first 100 in line order, each "LINE:COLUMN: MESSAGE"
  std::uint64_t total = 0;            // warnings in all
};

model_result model_renumber(std::string_view input);

}  // namespace fnrenum

#endif
