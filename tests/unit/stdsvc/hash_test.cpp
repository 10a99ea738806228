#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/hash.h"
#include "utils/hashtbl.h"
#include "utils/misc.h"

namespace {

// Expected values follow the mixing rules by hand: a string mixes its bytes
// with h * 19 + b, an integer with h * 65599 + n, the result keeps 30 bits.
TEST(Hash, StringsAndIntegers) {
  EXPECT_EQ(Hashtbl::hash(""), 0);
  EXPECT_EQ(Hashtbl::hash("a"), 97);
  EXPECT_EQ(Hashtbl::hash("abc"), 36978);  // (97 * 19 + 98) * 19 + 99
  EXPECT_EQ(Hashtbl::hash("Pervasives"), 1023607074);
  EXPECT_EQ(Hashtbl::hash("hello world, a long string to wrap"), 932488565);
  EXPECT_EQ(Hashtbl::hash(0), 0);
  EXPECT_EQ(Hashtbl::hash(123456), 123456);
  EXPECT_EQ(Hashtbl::hash(-1), 1073741823);
  EXPECT_EQ(Hashtbl::hash(-1073741824), 0);
}

TEST(Hash, VariantLabels) {
  EXPECT_EQ(Hash::hash_variant(""), 0);
  EXPECT_EQ(Hash::hash_variant("A"), 65);
  EXPECT_EQ(Hash::hash_variant("Foo"), 3505894);  // (70 * 223 + 111) * 223 + 111
  EXPECT_EQ(Hash::hash_variant("abs"), 4845682);
  EXPECT_EQ(Hash::hash_variant("get_x"), 291546447);
  // Wraps modulo 2^31 into the signed 31-bit range.
  EXPECT_EQ(Hash::hash_variant("Some_rather_long_constructor_name"), -487100177);
}

TEST(Hash, DoublesMixTheirLittleEndianBytes) {
  uint32_t h = Hash::mix_double(0, 1.0);  // bytes 00 .. 00 F0 3F
  uint32_t expect = 0;
  for (int b : {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}) expect = expect * 19 + b;
  EXPECT_EQ(h, expect);
}

TEST(Hash, AccumulatorBounds) {
  // A block of tag 0 with the fields 1 and 2, visited last field first.
  Hashtbl::accumulator a;
  a.visit_block(0);
  a.visit_int(2);
  a.visit_int(1);
  EXPECT_EQ(a.result(), (int32_t)((((0u * 19 + 0) * 65599 + 2) * 65599 + 1) & 0x3FFFFFFF));
  // A visit stops once the count is negative: with a count of 2 the values
  // seen at counts 2, 1 and 0 contribute, the fourth does not.
  Hashtbl::accumulator b(2, 100);
  EXPECT_TRUE(b.visit_int(5));
  EXPECT_TRUE(b.visit_int(6));
  EXPECT_TRUE(b.visit_int(7));
  EXPECT_FALSE(b.visit_int(8));
  EXPECT_EQ(b.result(), (int32_t)(((5u * 65599 + 6) * 65599 + 7) & 0x3FFFFFFF));
  // The limit counts every visit, contributing or not.
  Hashtbl::accumulator c(10, 2);
  EXPECT_TRUE(c.visit_string("ab", 2));
  EXPECT_TRUE(c.visit_int(1));
  EXPECT_FALSE(c.visit_int(2));
}

TEST(Hash, Pairs) {
  // (1, "a"): tag 0, then "a", then 1.
  uint32_t h = ((0u * 19 + 0) * 19 + 'a') * 65599 + 1;
  Hashtbl::generic_hash<std::pair<int, std::string>> hash_pair;
  EXPECT_EQ(hash_pair({1, "a"}), (int32_t)(h & 0x3FFFFFFF));
}

using table = Hashtbl::t<int, int>;

std::vector<std::pair<int, int>> contents(const table& t) {
  std::vector<std::pair<int, int>> out;
  t.iter([&](int k, int v) { out.emplace_back(k, v); });
  return out;
}

TEST(Hashtbl, CreateClampsTheBucketCount) {
  EXPECT_EQ(table(0).bucket_count(), 1);
  EXPECT_EQ(table(-5).bucket_count(), 1);
  EXPECT_EQ(table(1).bucket_count(), 1);
  EXPECT_EQ(table(5000000).bucket_count(), 4194303);
}

TEST(Hashtbl, GrowthRule) {
  table t(1);
  std::vector<std::pair<int, int>> seen;
  for (int i = 1; i <= 15; i++) {
    t.add(i, i);
    seen.emplace_back(i, t.bucket_count());
  }
  EXPECT_EQ(seen[1].second, 1);
  EXPECT_EQ(seen[2].second, 3);
  EXPECT_EQ(seen[5].second, 3);
  EXPECT_EQ(seen[6].second, 7);
  EXPECT_EQ(seen[14].second, 15);
  table u(16);
  for (int i = 0; i < 33; i++) u.add(i, i);
  EXPECT_EQ(u.bucket_count(), 33);
}

TEST(Hashtbl, BindingsHideAndReappear) {
  table t(4);
  t.add(7, 1);
  t.add(7, 2);
  EXPECT_EQ(t.find(7), 2);
  EXPECT_EQ(t.find_all(7), (std::vector<int>{2, 1}));
  EXPECT_EQ(t.length(), 2);
  t.remove(7);
  EXPECT_EQ(t.find(7), 1);
  EXPECT_EQ(t.length(), 1);
  t.remove(7);
  EXPECT_THROW(t.find(7), Not_found);
  t.remove(7);
  EXPECT_EQ(t.length(), 0);
}

TEST(Hashtbl, ReplaceChangesOnlyTheMostRecentBinding) {
  table t(4);
  t.add(3, 1);
  t.add(3, 2);
  t.replace(3, 9);
  EXPECT_EQ(t.find_all(3), (std::vector<int>{9, 1}));
  EXPECT_EQ(t.length(), 2);
  table g(1);
  g.replace(1, 1);
  g.replace(2, 2);
  g.replace(3, 3);
  EXPECT_EQ(g.length(), 3);
  EXPECT_EQ(g.bucket_count(), 3);
}

TEST(Hashtbl, IterationOrderIsBucketsThenMostRecentFirst) {
  table t(1);
  for (int k : {5, 1, 8, 3}) t.add(k, k * 10);
  t.add(1, 11);
  // 5 bindings in 3 buckets after the resize: key mod 3, newest first.
  EXPECT_EQ(t.bucket_count(), 3);
  EXPECT_EQ(contents(t), (std::vector<std::pair<int, int>>{{3, 30}, {1, 11}, {1, 10}, {8, 80}, {5, 50}}));
  // Bindings of one key keep their order through resizes.
  for (int i = 100; i < 200; i++) t.add(i, i);
  EXPECT_EQ(t.find_all(1), (std::vector<int>{11, 10}));
  EXPECT_EQ(t.fold([](int, int v, long acc) { return acc + v; }, 0L), 30 + 11 + 10 + 80 + 50 + 14950);
}

TEST(Hashtbl, StringKeysAndCopies) {
  Hashtbl::t<std::string, int> t(2);
  t.add("alpha", 1);
  t.add("beta", 2);
  auto c = t;
  c.add("gamma", 3);
  c.remove("alpha");
  EXPECT_TRUE(t.mem("alpha"));
  EXPECT_FALSE(t.mem("gamma"));
  EXPECT_EQ(t.length(), 2);
  EXPECT_EQ(c.length(), 2);
}

struct minus_one_hash {
  int32_t operator()(int) const { return -1; }
};

TEST(Hashtbl, NegativeCallerHashIsMasked) {
  Hashtbl::t<int, int, minus_one_hash> t(7);
  for (int i = 0; i < 5; i++) t.add(i, i);
  for (int i = 0; i < 5; i++) EXPECT_EQ(t.find(i), i);
}

}  // namespace
