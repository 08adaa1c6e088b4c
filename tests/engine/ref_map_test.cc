/*
 * Checks the table that maps an old footnote number to its new number and the line of its first
 * definition. define() stores a mapping and returns the earlier line or 0, reference() notes a
 * use, and number_of() gives 0 for a number without a definition. The tests push the table through
 * growth, clearing, values beyond 32 bits, colliding keys, and dense and sparse sets, using its
 * size, flat array bound and longest probe to see how it stores them.
 */
#include "ref_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace fnrenum {
namespace {

TEST(RefMap, DefineAndLookUp) {
  ref_map t;
  EXPECT_EQ(t.number_of(0), 0u);
  EXPECT_EQ(t.define(0, 1, 10), 0u);
  EXPECT_EQ(t.define(2147483647, 2, 11), 0u);
  // The number moves to the latest definition, 3, while the line reported stays that of the first,
  // 10.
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
    // Multiples of 3 are defined, so i * 3 + 1 falls in a gap and must not be found.
    ASSERT_EQ(t.number_of(i * 3 + 1), 0u) << i;
  }
  t.clear();
  EXPECT_EQ(t.size(), 0u);
  EXPECT_EQ(t.number_of(3), 0u);
  // The next file starts afresh: numbers the last one's flat array covered may be hashed now.
  t.define(150000, 1, 1);
  t.define(7, 2, 2);
  EXPECT_EQ(t.number_of(150000), 1u);
  EXPECT_EQ(t.number_of(7), 2u);
  bool first;
  // 200001 is 66667 * 3 and was defined before clear(), so a leftover entry would show here.
  EXPECT_EQ(t.reference(200001, &first), 0u);
  EXPECT_TRUE(first);
  EXPECT_EQ(t.reference(200001, &first), 0u);
  EXPECT_FALSE(first) << "an undefined number is reported once";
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
  // Cut to 32 bits, this line would be 0, which means that there was no earlier definition.
  EXPECT_EQ(t.define(9, 2, 3), 0xffffffffull + 1);
}

// Numbers that share one home slot at every table size under a fixed multiply-shift hash,
// key * 0x9e3779b1 >> (32 - bits) with key = number + 1.
std::vector<std::uint32_t> colliding(std::size_t n) {
  std::uint64_t inverse = 1;
  // Newton's step for the inverse modulo 2^32 doubles the number of correct low bits. An odd
  // multiplier makes the start value 1 right in at least one bit, so five steps reach 32.
  for (int i = 0; i < 5; ++i) inverse = inverse * (2 - 0x9e3779b1ull * inverse) & 0xffffffffull;
  std::vector<std::uint32_t> out;
  for (std::uint64_t p = 1; out.size() < n; ++p) {
    // Multiplying this key by the hash constant gives back p, and a small p has zeros in its top
    // bits, which pick the slot.
    std::uint64_t key = p * inverse & 0xffffffffull;
    if (key >= 1 && key - 1 <= 2147483647) out.push_back(static_cast<std::uint32_t>(key - 1));
  }
  return out;
}

TEST(RefMap, ChosenNumbersDoNotMakeLongProbes) {
  const std::vector<std::uint32_t> keys = colliding(20000);
  for (std::uint64_t seed : {1u, 2u, 12345u}) {
    ref_map t(seed);
    for (std::size_t i = 0; i < keys.size(); ++i) t.define(keys[i], i + 1, i + 2);
    bool first;
    // The first 20000 of these are the defined keys; the rest are new, and the size of 40000 shows
    // that undefined numbers take entries too.
    for (std::uint32_t k : colliding(40000)) t.reference(k, &first);  // undefined ones too
    ASSERT_EQ(t.size(), 40000u);
    EXPECT_LE(t.direct_bound(), 4 * t.size()) << "the flat array stays within 4 per number";
    EXPECT_LE(t.longest_probe(), 64u) << "seed " << seed;
    for (std::size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(t.number_of(keys[i]), i + 1);
  }
}

TEST(RefMap, DenseNumbersMoveToTheFlatArrayAndSparseOnesDoNot) {
  std::vector<std::uint32_t> dense(300000);
  for (std::uint32_t i = 0; i < dense.size(); ++i) dense[i] = i + 1;
  std::shuffle(dense.begin(), dense.end(), std::mt19937(3));
  ref_map t(7);
  for (std::size_t i = 0; i < dense.size(); ++i) t.define(dense[i], i + 1, i + 10);
  EXPECT_GT(t.direct_bound(), dense.size()) << "1..N all index the flat array in the end";
  for (std::size_t i = 0; i < dense.size(); ++i) ASSERT_EQ(t.number_of(dense[i]), i + 1);
  std::size_t unreferenced = 0;
  // Guards against a number being listed from both stores after it moved.
  t.for_each_unreferenced([&](std::uint32_t, std::uint64_t) { ++unreferenced; });
  EXPECT_EQ(unreferenced, dense.size()) << "each number listed once, none twice";

  ref_map sparse(7);
  for (std::uint32_t i = 0; i < 1000; ++i) sparse.define(i * 1000003u, i + 1, 1);
  EXPECT_LE(sparse.direct_bound(), 4 * 1024u) << "the flat array stays within 4 per number";
  EXPECT_EQ(sparse.number_of(999 * 1000003u), 1000u);
}

}  // namespace
}  // namespace fnrenum
