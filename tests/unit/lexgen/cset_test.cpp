// Character sets on the edge cases of their range lists, and the growable
// table's growth and bounds.
#include <gtest/gtest.h>

#include "lexgen/cset.h"
#include "lexgen/table.h"

namespace {

using Cset::t;

// Reversed bounds give the same set as ordered ones, not an empty set.
TEST(Cset, IntervalIgnoresTheOrderOfItsBounds) { EXPECT_EQ(Cset::interval('z', 'a'), Cset::interval('a', 'z')); }

// Sets compare equal by their range lists, so a union must leave one sorted list without touching
// ranges. 5 and 6 are neighbours and merge, while 5 and 7 leave 6 outside. In the fourth case 1 to
// 11 bridges the gap between two ranges.
TEST(Cset, UnionMergesTouchingAndOverlappingRanges) {
  EXPECT_EQ(Cset::union_(t{{0, 5}}, t{{6, 9}}), (t{{0, 9}}));
  EXPECT_EQ(Cset::union_(t{{0, 5}}, t{{7, 9}}), (t{{0, 5}, {7, 9}}));
  EXPECT_EQ(Cset::union_(t{{3, 8}}, t{{0, 4}}), (t{{0, 8}}));
  EXPECT_EQ(Cset::union_(t{{0, 2}, {10, 12}}, t{{1, 11}}), (t{{0, 12}}));
  EXPECT_EQ(Cset::union_(Cset::empty, t{{4, 4}}), (t{{4, 4}}));
}

TEST(Cset, DiffCutsRanges) {
  EXPECT_EQ(Cset::diff(t{{0, 255}}, t{{10, 10}}), (t{{0, 9}, {11, 255}}));
  EXPECT_TRUE(Cset::is_empty(Cset::diff(t{{3, 7}, {9, 20}}, t{{3, 7}, {9, 20}})));
  EXPECT_EQ(Cset::diff(t{{0, 9}}, Cset::empty), (t{{0, 9}}));
}

// A range of the subtrahend that reaches past one range of the set still
// cuts the following ranges.
TEST(Cset, DiffByARangeSpanningSeveralRanges) {
  // 3 to 8 takes 3 to 5 from the first range and goes on to take 7 and 8 from the second, leaving
  // 9.
  EXPECT_EQ(Cset::diff(t{{0, 5}, {7, 9}}, t{{3, 8}}), (t{{0, 2}, {9, 9}}));
  // Here the middle range 3 to 4 vanishes whole, and one value survives on either side.
  EXPECT_EQ(Cset::diff(t{{0, 1}, {3, 4}, {6, 7}}, t{{1, 6}}), (t{{0, 0}, {7, 7}}));
}

// The complement is taken within the byte values 0 to 255. The end of input is 256, so negating a
// set of characters must not let it in.
TEST(Cset, ComplementNeverHoldsTheEndOfInput) {
  EXPECT_EQ(Cset::complement(Cset::empty), Cset::all_chars);
  EXPECT_TRUE(Cset::is_empty(Cset::complement(Cset::all_chars)));
  EXPECT_TRUE(Cset::is_empty(Cset::inter(Cset::complement(t{{'a', 'a'}}), Cset::eof)));
}

TEST(Cset, InterWithTheEndOfInput) {
  EXPECT_TRUE(Cset::is_empty(Cset::inter(Cset::all_chars, Cset::eof)));
  EXPECT_EQ(Cset::inter(Cset::all_chars_eof, Cset::eof), Cset::eof);
}

TEST(Cset, EnvToArrayLaterPairsOverwrite) {
  // The first pair's value fills the whole array, whatever its set holds: s0 has only character 0,
  // yet 7 is expected at 200 and at 256. Character 98 is in both later sets and takes the last
  // value, 2.
  t s0{{0, 0}}, s1{{97, 99}}, s2{{98, 98}};
  auto a = Cset::env_to_array<int>({{&s0, 7}, {&s1, 1}, {&s2, 2}});
  for (int c = 0; c <= 256; c++) {
    int want = c == 97 || c == 99 ? 1 : c == 98 ? 2 : 7;
    EXPECT_EQ(a[(size_t)c], want) << c;
  }
}

// The 33rd element doubles the capacity of 32. The spare slots 33 to 63 then hold slot 0's value,
// 100, and not the -1 given to create.
TEST(Table, GrowsByDoublingWithCopiesOfSlotZero) {
  auto tb = Table::create(-1);
  for (int i = 0; i < 32; i++) Table::add(tb, i + 100);
  EXPECT_EQ(tb.data.size(), 32u);
  Table::add(tb, 999);
  EXPECT_EQ(tb.data.size(), 64u);
  EXPECT_EQ(Table::get(tb, 32), 999);
  for (size_t i = 33; i < 64; i++) EXPECT_EQ(tb.data[i], 100);
}

TEST(Table, GetOutsideTheUsedSlotsFails) {
  auto tb = Table::create(0);
  Table::add(tb, 5);
  EXPECT_THROW(Table::get(tb, Table::length(tb)), Table::Error);
  EXPECT_THROW(Table::get(tb, -1), Table::Error);
  EXPECT_THROW(Table::get(tb, 10), Table::Error);  // below the capacity, above the used count
}

// Reading the contents also resets the used count, so the next add goes to slot 0. A second read
// of an empty table is allowed.
TEST(Table, ContentsEmptiesTheTable) {
  auto tb = Table::create(0);
  EXPECT_TRUE(Table::contents(tb).empty());
  EXPECT_TRUE(Table::contents(tb).empty());
  Table::add(tb, 1);
  Table::add(tb, 2);
  EXPECT_EQ(Table::contents(tb), (std::vector<int>{1, 2}));
  Table::add(tb, 3);
  EXPECT_EQ(Table::length(tb), 1);
  EXPECT_EQ(Table::get(tb, 0), 3);
}

}  // namespace
