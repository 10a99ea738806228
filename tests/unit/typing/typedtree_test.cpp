// Typed-tree pattern operations: bound identifiers and renaming.
#include <gtest/gtest.h>

#include "tests/unit/typing/support.h"
#include "typing/core/typedtree.h"

using namespace typing_test;
using namespace Typedtree;

namespace {

struct TypedtreeT : Typing_test {};

const pattern* pat(pattern_desc d) {
  return Arena::make<pattern>(pattern{std::move(d), Location::none, Predef::int_type, Env::initial_env});
}
const pattern* pvar(Ident::t* id) {
  pattern_desc d;
  d.tag = pattern_tag::Tpat_var;
  d.id = id;
  return pat(d);
}
const pattern* palias(const pattern* p, Ident::t* id) {
  pattern_desc d;
  d.tag = pattern_tag::Tpat_alias;
  d.sub = p;
  d.id = id;
  return pat(d);
}
const pattern* ptuple(std::vector<const pattern*> ps) {
  pattern_desc d;
  d.tag = pattern_tag::Tpat_tuple;
  d.pats = std::move(ps);
  return pat(d);
}
std::string names(const std::vector<Ident::t*>& ids) {
  std::string s;
  for (Ident::t* i : ids) s += i->name;
  return s;
}

TEST_F(TypedtreeT, BoundIdentifiers) {
  Ident::t *x = Ident::create_fresh("x"), *y = Ident::create_fresh("y"), *z = Ident::create_fresh("z");
  EXPECT_EQ(names(bound_idents_of_pattern(ptuple({pvar(x), palias(pvar(y), z)}))), "zyx");
  pattern_desc o;
  o.tag = pattern_tag::Tpat_or;
  pattern_desc ca, cb;
  ca.tag = cb.tag = pattern_tag::Tpat_construct;
  Ident::t* x2 = Ident::create_fresh("x");
  ca.pats = {pvar(x)};
  cb.pats = {pvar(x2)};
  o.sub = pat(ca);
  o.sub2 = pat(cb);
  auto ors = bound_idents_of_pattern(pat(o));
  ASSERT_EQ(ors.size(), 1u);
  EXPECT_EQ(ors[0], x);
  case_list bs{{pvar(x), nullptr}, {ptuple({pvar(y), pvar(z)}), nullptr}};
  EXPECT_EQ(names(bound_idents_of_bindings(bs)), "xyz");
  EXPECT_EQ(names(bound_idents_of_patterns(bs)), "zyx");
  pattern_desc rt;
  rt.tag = pattern_tag::Tpat_rtype;
  rt.rtype = Predef::int_type;
  EXPECT_TRUE(bound_idents_of_pattern(pat(rt)).empty());
}

TEST_F(TypedtreeT, Renaming) {
  Ident::t *x = Ident::create_fresh("x"), *y = Ident::create_fresh("y"), *x2 = Ident::create_fresh("x");
  const pattern* r = rename_pattern_variables({{x, x2}}, palias(pvar(x), y));
  ASSERT_EQ(r->pat_desc.tag, pattern_tag::Tpat_var);  // the alias disappears
  EXPECT_EQ(r->pat_desc.id, x2);
  EXPECT_EQ(rename_pattern_variables({}, pvar(x))->pat_desc.tag, pattern_tag::Tpat_any);
  pattern_desc rt;
  rt.tag = pattern_tag::Tpat_rtype;
  rt.rtype = Predef::string_type;
  const pattern* p = pat(rt);
  const pattern* c = rename_pattern_variables({}, p);
  EXPECT_NE(c, p);
  EXPECT_EQ(c->pat_desc.rtype, Predef::string_type);
  EXPECT_EQ(c->pat_type, p->pat_type);
  // Mapping an or-pattern visits the right side first.
  pattern_desc o;
  o.tag = pattern_tag::Tpat_or;
  o.sub = pvar(x);
  o.sub2 = pvar(y);
  std::string order;
  map_subpatterns([&](const pattern* s) { order += s->pat_desc.id->name; return s; }, o);
  EXPECT_EQ(order, "yx");
}

// The sub-pattern lists copy as handles: a renamed copy of a tuple or a
// record gets lists of its own, and the original keeps its variables.
TEST_F(TypedtreeT, RenamingLeavesTheOriginalListsAlone) {
  Ident::t *x = Ident::create_fresh("x"), *x2 = Ident::create_fresh("x");
  const pattern* t = ptuple({pvar(x), pvar(x)});
  const pattern* rt = rename_pattern_variables({{x, x2}}, t);
  EXPECT_EQ(t->pat_desc.pats[0]->pat_desc.id, x);
  EXPECT_EQ(t->pat_desc.pats[1]->pat_desc.id, x);
  EXPECT_EQ(rt->pat_desc.pats[1]->pat_desc.id, x2);
  pattern_desc r;
  r.tag = pattern_tag::Tpat_record;
  r.fields = {{nullptr, pvar(x)}};
  const pattern* rec = pat(r);
  const pattern* rr = rename_pattern_variables({{x, x2}}, rec);
  EXPECT_EQ(rec->pat_desc.fields[0].second->pat_desc.id, x);
  EXPECT_EQ(rr->pat_desc.fields[0].second->pat_desc.id, x2);
}

}  // namespace

namespace {

// The lists of expression nodes live in the arena and copy as handles:
// growth keeps the elements, and appending to one copy never shows in
// another, whichever appends first.
TEST_F(TypedtreeT, NodeListsGrowAndCopiesAppendApart) {
  node_list<int> a;
  for (int i = 0; i < 100; ++i) a.push_back(i);
  ASSERT_EQ(a.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(a[i], i);
  node_list<int> b = a;
  b.push_back(100);  // in place: b holds every element in use
  a.push_back(-5);   // a no longer does: it moves to a place of its own
  ASSERT_EQ(a.size(), 101u);
  ASSERT_EQ(b.size(), 101u);
  EXPECT_EQ(a.back(), -5);
  EXPECT_EQ(b.back(), 100);
  EXPECT_EQ(a[99], 99);
  node_list<int> c = b;
  c.reserve(200);  // a reserved copy has its own room too
  c.push_back(7);
  b.push_back(8);
  EXPECT_EQ(c.back(), 7);
  EXPECT_EQ(b.back(), 8);
  c = {7, 8};
  EXPECT_EQ(c, (node_list<int>{7, 8}));
  node_list<std::pair<int, std::int64_t>> r;
  r.reserve(3);
  r.emplace_back(1, 2);
  r.emplace_back(3, 4);
  r.emplace_back(5, 6);
  r.emplace_back(7, 8);  // past the reserved room
  EXPECT_EQ(r.size(), 4u);
  EXPECT_EQ(r[3].second, 8);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&r[0]) % alignof(std::pair<int, std::int64_t>), 0u);
  EXPECT_EQ(node_list<int>(3), (node_list<int>{0, 0, 0}));
  EXPECT_TRUE(node_list<int>({}).empty());
}

}  // namespace
