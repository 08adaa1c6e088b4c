/*
 * Checks the map from a footnote's number to its new number and defining line. Defining a key
 * replaces its number but returns the line first recorded, or 0 for a new key, and a lookup gives
 * 0 for an undefined one.
 */
#include "ref_map.h"

#include <gtest/gtest.h>

namespace fnrenum {
namespace {

TEST(RefMap, DefineAndLookUp) {
  ref_map t;
  EXPECT_EQ(t.number_of(0), 0u);
  EXPECT_EQ(t.define(0, 1, 10), 0u);
  EXPECT_EQ(t.define(2147483647, 2, 11), 0u);
  EXPECT_EQ(t.define(0, 3, 12), 10u) << "a repeated definition reports the first one's line";
  EXPECT_EQ(t.number_of(0), 3u);
  EXPECT_EQ(t.number_of(2147483647), 2u);
  EXPECT_EQ(t.number_of(5), 0u);
  EXPECT_EQ(t.size(), 2u);
}

TEST(RefMap, GrowsAndClears) {
  ref_map t;
  for (std::uint32_t i = 0; i < 100000; ++i) t.define(i * 3, i + 1, i + 2);
  for (std::uint32_t i = 0; i < 100000; ++i) {
    ASSERT_EQ(t.number_of(i * 3), i + 1) << i;
    // Keys are multiples of 3, so this one was not defined.
    ASSERT_EQ(t.number_of(i * 3 + 1), 0u) << i;
  }
  t.clear();
  EXPECT_EQ(t.size(), 0u);
  EXPECT_EQ(t.number_of(3), 0u);
}

TEST(RefMap, NumbersAndLinesWiderThan32Bits) {
  ref_map t;
  const std::uint64_t big = std::uint64_t{1} << 40;
  t.define(7, 5, 6);
  t.define(7, big, big + 1);  // moves to the wide store
  EXPECT_EQ(t.number_of(7), big);
  EXPECT_EQ(t.define(7, 9, big + 2), 6u);
  EXPECT_EQ(t.number_of(7), 9u);  // and back
  t.define(8, 0x7fffffff, 1);
  EXPECT_EQ(t.number_of(8), 0x7fffffffu);
  EXPECT_EQ(t.define(9, 1, 0xffffffffull + 1), 0u);
  EXPECT_EQ(t.define(9, 2, 3), 0xffffffffull + 1);
}

}  // namespace
}  // namespace fnrenum
