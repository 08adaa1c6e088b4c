// A second, deliberately plain implementation of footnote renumbering: the whole input in
// memory, split into lines, each rule applied as it reads. It exists only to check the engine.
#ifndef FNRENUM_TESTS_MODEL_H
#define FNRENUM_TESTS_MODEL_H

#include <string>
#include <string_view>

namespace fnrenum {

std::string model_renumber(std::string_view input);

}  // namespace fnrenum

#endif
