// Values of the host model rebuilt as terms: constants, blocks, sharing
// through the "share" letrec (cycles included), known values, and the
// refusal of closures, custom blocks and float arrays.
#include "bytecomp/metacomp.h"
#include "support.h"

namespace lambda_test {
namespace {

using Marshal::value;

std::string name(Ident::t* i) { return Ident::to_string(i); }

TEST(Metacomp, Constants) {
  Marshal::heap h;
  EXPECT_EQ(dump(Metacomp::lambda_of_value({}, Marshal::of_int(3))), "3");
  EXPECT_EQ(dump(Metacomp::lambda_of_value({}, h.string("abc"))), "\"abc\"");
  EXPECT_EQ(dump(Metacomp::lambda_of_value({}, h.double_(1.0))), "1.");
  EXPECT_EQ(dump(Metacomp::lambda_of_value({}, h.double_(0.1))), "0.1");
  // A record of constants is one structured constant with its tag.
  value rec = h.block(2, {Marshal::of_int(1), h.string("x"), h.block(0, {Marshal::of_int(7)})});
  term t = Metacomp::lambda_of_value({}, rec);
  EXPECT_EQ(t->tag, term_tag::Lconst);
  EXPECT_EQ(dump(t), "[2: 1 \"x\" [0: 7]]");
  EXPECT_EQ(dump(Metacomp::lambda_of_value({}, h.block(5, 0))), "[5]");
}

TEST(Metacomp, SharedStringIsBoundOnce) {
  Marshal::heap h;
  value s = h.string("twice");
  value pair = h.block(0, {s, s});
  auto table = Metacomp::count_sharing(pair);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].block, s.ptr());  // most recently discovered first
  EXPECT_EQ(table[0].count, 2);
  EXPECT_EQ(table[1].count, 1);
  term t = Metacomp::lambda_of_value({}, pair);
  ASSERT_EQ(t->tag, term_tag::Lletrec);
  ASSERT_EQ(t->bindings.size(), 1u);
  Ident::t* sh = t->bindings[0].first;
  EXPECT_EQ(sh->name, "share");
  EXPECT_EQ(dump(t), "(letrec (" + name(sh) + " \"twice\") (makeblock 0 " + name(sh) + " " + name(sh) + "))");
  expect_valid(t);
}

TEST(Metacomp, CyclicListKeepsItsCycle) {
  Marshal::heap h;
  value cell = h.block(0, {Marshal::of_int(1), Marshal::of_int(0)});
  Marshal::set_field(cell, 1, cell);
  term t = Metacomp::lambda_of_value({}, cell);
  ASSERT_EQ(t->tag, term_tag::Lletrec);
  std::string sh = name(t->bindings[0].first);
  // The definition refers to itself in its second field; the body rebuilds
  // the top block once more around the same identifier.
  EXPECT_EQ(dump(t), "(letrec (" + sh + " (makeblock 0 1 " + sh + ")) (makeblock 0 1 " + sh + "))");
  expect_valid(t);
}

TEST(Metacomp, SharingOrderFollowsDiscovery) {
  Marshal::heap h;
  value a = h.string("a"), b = h.string("b");
  value top = h.block(0, {a, b, a, b});
  term t = Metacomp::lambda_of_value({}, top);
  ASSERT_EQ(t->bindings.size(), 2u);
  // b was discovered last, so it comes first and gets the older stamp.
  EXPECT_EQ(dump(t->bindings[0].second), "\"b\"");
  EXPECT_LT(t->bindings[0].first->stamp, t->bindings[1].first->stamp);
}

TEST(Metacomp, KnownValuesGiveTheirTerms) {
  Marshal::heap h;
  value inner = h.block(0, {Marshal::of_int(1)});
  value top = h.block(1, {inner, Marshal::of_int(2)});
  Ident::t* k = id("known", 9);
  term t = Metacomp::lambda_of_value({{inner, var(k)}}, top);
  EXPECT_EQ(dump(t), "(makeblock 1 known/9 2)");
  // Identity, not structure: an equal block is rebuilt.
  value twin = h.block(0, {Marshal::of_int(1)});
  EXPECT_EQ(dump(Metacomp::lambda_of_value({{inner, var(k)}}, h.block(1, {twin}))), "[1: [0: 1]]");
}

TEST(Metacomp, Unsupported) {
  Marshal::heap h;
  // A closure's first field is a code pointer, which reads as a tag of 251
  // or more (here an abstract block stands for it).
  value closure = h.block(247, {h.block(251, 0), Marshal::of_int(3)});
  EXPECT_THROW(Metacomp::lambda_of_value({}, h.block(0, {closure})), Metacomp::Unsupported);
  EXPECT_THROW(Metacomp::lambda_of_value({}, h.int64(5)), Metacomp::Unsupported);
  EXPECT_THROW(Metacomp::lambda_of_value({}, h.double_array(std::vector<double>{1.0})), Metacomp::Unsupported);
  EXPECT_THROW(Metacomp::constant_of_term(var(id("x", 1))), Metacomp::Not_constant);
}

TEST(Metacomp, LongListsWithoutDeepRecursion) {
  Marshal::heap h;
  value l = Marshal::of_int(0);
  for (int i = 0; i < 200000; i++) l = h.block(0, {Marshal::of_int(i), l});
  EXPECT_EQ(Metacomp::count_sharing(l).size(), 200000u);
  term t = Metacomp::lambda_of_value({}, l);
  ASSERT_EQ(t->tag, term_tag::Lconst);
  EXPECT_EQ(t->cst->fields[0]->base.int_val, 199999);
  // A list whose head is a variable-free block but whose tail ends in a
  // known value is rebuilt with allocations all the way down.
  value tail = h.block(0, {Marshal::of_int(1)});
  value m = tail;
  for (int i = 0; i < 100000; i++) m = h.block(0, {Marshal::of_int(i), m});
  term u = Metacomp::lambda_of_value({{tail, var(id("tail", 3))}}, m);
  EXPECT_EQ(u->tag, term_tag::Lprim);
}

}  // namespace
}  // namespace lambda_test
