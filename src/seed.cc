/*
 * Asks the kernel for eight random bytes without waiting; on failure or a short read, mixes
 * nanoseconds, seconds and process id into one value.
 */
#include "seed.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

namespace fnrenum {

std::uint64_t random_seed() {
  std::uint64_t seed;
  if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed)) {
    return seed;
  }
  timespec t = {};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::uint64_t>(t.tv_nsec) * 0x9e3779b97f4a7c15ull ^
         static_cast<std::uint64_t>(t.tv_sec) ^ static_cast<std::uint64_t>(getpid()) << 32;
}

}  // namespace fnrenum
