// A seed for the numbering table's hashing that input cannot predict.
#ifndef FNRENUM_SEED_H
#define FNRENUM_SEED_H

#include <cstdint>

namespace fnrenum {

// From getrandom(2), or from the clock and the process id where that fails.
std::uint64_t random_seed();

}  // namespace fnrenum

#endif
