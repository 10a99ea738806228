/*
 * Tests a persistent ordered map kept as a height-balanced tree. An update returns a new table and
 * leaves the old one usable, so the tests go on reading earlier versions after add and remove.
 * Most checks list the keys through iter, which visits them in increasing order.
 */
#include "utils/tbl.h"

#include <gtest/gtest.h>

#include "utils/misc.h"

#include <string>
#include <vector>

namespace {

using IntTbl = Tbl::t<int, std::string>;

std::vector<int> keys(const IntTbl& t) {
  std::vector<int> out;
  Tbl::iter([&](int k, const std::string&) { out.push_back(k); }, t);
  return out;
}

// Every node's subtrees differ in height by at most one.
bool balanced(const Tbl::node<int, std::string>* n) {
  // An empty subtree counts as height 0, so a leaf must store 1. The stored height is checked
  // along with the balance, because rebalancing relies on it.
  if (n == nullptr) return true;
  int hl = n->l ? n->l->h : 0, hr = n->r ? n->r->h : 0;
  return std::abs(hl - hr) <= 1 && n->h == 1 + std::max(hl, hr) && balanced(n->l) && balanced(n->r);
}

TEST(Tbl, IncreasingInsertionsStayBalancedAndIterateInOrder) {
  IntTbl t;
  for (int i = 1; i <= 1000; i++) t = Tbl::add(i, std::to_string(i), t);
  EXPECT_TRUE(balanced(t.root()));
  // A binary tree of 1000 nodes needs at least 10 levels, as 9 hold only 511; unbalanced
  // increasing insertions would give 1000.
  EXPECT_LE(Tbl::height(t), 11);
  std::vector<int> k = keys(t);
  ASSERT_EQ(k.size(), 1000u);
  for (int i = 0; i < 1000; i++) EXPECT_EQ(k[(size_t)i], i + 1);
  EXPECT_EQ(Tbl::find(500, t), "500");
}

TEST(Tbl, UpdatesArePersistent) {
  IntTbl t1 = Tbl::add(1, std::string("one"), IntTbl());
  IntTbl t2 = Tbl::add(1, std::string("uno"), t1);
  EXPECT_EQ(Tbl::find(1, t1), "one");
  EXPECT_EQ(Tbl::find(1, t2), "uno");
  EXPECT_EQ(keys(t2), std::vector<int>{1});
  IntTbl t3 = Tbl::remove(1, t2);
  EXPECT_FALSE(Tbl::mem(1, t3));
  EXPECT_TRUE(Tbl::mem(1, t2));
  EXPECT_ANY_THROW(Tbl::find(1, t3));
}

TEST(Tbl, RemovalKeepsTheOtherKeys) {
  IntTbl t;
  for (int i : {2, 1, 3}) t = Tbl::add(i, std::to_string(i), t);
  IntTbl same = Tbl::remove(7, t);
  EXPECT_EQ(keys(same), keys(t));
  // 2 is the root with a child on each side, so its two subtrees have to be joined.
  IntTbl noroot = Tbl::remove(2, t);
  EXPECT_EQ(keys(noroot), (std::vector<int>{1, 3}));
  IntTbl big;
  // 37 and 200 share no factor, so the keys 0 to 199 each come up once, in scattered order: 0, 37,
  // 74 and so on.
  for (int i = 0; i < 200; i++) big = Tbl::add((i * 37) % 200, std::string("v"), big);
  for (int i = 0; i < 200; i += 2) big = Tbl::remove(i, big);
  std::vector<int> k = keys(big);
  ASSERT_EQ(k.size(), 100u);
  for (size_t i = 0; i < k.size(); i++) EXPECT_EQ(k[i], 2 * (int)i + 1);
}

TEST(Tbl, Print) {
  auto pk = [](Format::formatter& f, int k) { Format::fprintf(f, "%d", k); };
  auto pv = [](Format::formatter& f, const std::string& v) { Format::fprintf(f, "%s", v); };
  std::string out;
  {
    Format::formatter f(out);
    Tbl::print(pk, pv, f, IntTbl());
    f.print_flush();
  }
  EXPECT_EQ(out, "[[]]");
  IntTbl t = Tbl::add(2, std::string("b"), Tbl::add(1, std::string("a"), IntTbl()));
  out.clear();
  {
    Format::formatter f(out);
    Tbl::print(pk, pv, f, t);
    f.print_flush();
  }
  // The separator follows the last entry too.
  EXPECT_EQ(out, "[[1 -> a; 2 -> b; ]]");
}

}  // namespace
