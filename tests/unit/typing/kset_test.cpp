// Overload-instance sets: the instance each kind of value gives, the order
// of the elements, and a resolution that keeps only the overloaded uses.
#include <gtest/gtest.h>

#include "tests/unit/typing/support.h"
#include "typing/types/btype.h"
#include "typing/core/kset.h"
#include "typing/types/predef.h"

using namespace typing_test;

namespace {

struct KsetT : Typing_test {
  // 'a -> 'a, generic.
  static type_expr* generic_identity() {
    type_expr* a = gvar();
    return Btype::new_generic_type(Tarrow("", a, a, Cok()));
  }
  static bool is_fresh_identity(type_expr* t) {
    t = Btype::representative(t);
    if (t->desc->tag() != desc_tag::Tarrow || t->level == Btype::generalised_level) return false;
    type_expr* a = Btype::representative(t->desc->t1());
    return a == Btype::representative(t->desc->t2()) && a->desc->tag() == desc_tag::Tvar &&
           a->level != Btype::generalised_level;
  }
};

TEST_F(KsetT, InstancesOfEachKindOfValue) {
  Kset::t* s = Kset::create();
  type_expr* body = generic_identity();
  const value_description* plain = make_value(body, Val_reg());
  const value_description* konst =
      make_value(Btype::new_generic_type(Tkonst({{gvar(), nullptr}}, generic_identity())), Val_reg());
  const value_description* over =
      make_value(Btype::new_generic_type(Toverload(generic_identity(), {Predef::int_type})), Val_reg());
  auto [t1, i1] = Kset::add_instance(s, plain);
  auto [t2, i2] = Kset::add_instance(s, konst);
  auto [t3, i3] = Kset::add_instance(s, over);
  // The plain type, the constrained body and the common generalisation
  // are instantiated alike.
  for (type_expr* t : {t1, t2, t3}) EXPECT_TRUE(is_fresh_identity(t));
  for (auto* i : {i1, i2, i3}) EXPECT_EQ(i->tag, Typedtree::instance_info_tag::FA_none);
  std::vector<Kset::elem> l = Kset::elements(s);  // most recent first
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0].kelem_vdesc, over);
  EXPECT_EQ(l[2].kelem_vdesc, plain);
  EXPECT_EQ(l[2].kelem_instinfo, i1);  // shared with the typed tree
  EXPECT_FALSE(Kset::is_overloaded_element(l[2]));
  EXPECT_TRUE(Kset::is_overloaded_element(l[1]));
  EXPECT_TRUE(Kset::is_overloaded_element(l[0]));
  EXPECT_EQ(Kset::elements(Kset::of_elements(l)).front().kelem_vdesc, over);
  // No set (a typer outside any structure): an instance all the same.
  EXPECT_TRUE(is_fresh_identity(Kset::add_instance(nullptr, plain).first));
}

TEST_F(KsetT, UsesOfPlainValuesAreNotRecorded) {
  Kset::t* s = Kset::create();
  const value_description* plain = make_value(generic_identity(), Val_reg());
  const value_description* konst =
      make_value(Btype::new_generic_type(Tkonst({{gvar(), nullptr}}, generic_identity())), Val_reg());
  auto [t1, i1] = Kset::add_use(s, plain);
  auto [t2, i2] = Kset::add_use(s, konst);
  EXPECT_TRUE(is_fresh_identity(t1));
  EXPECT_TRUE(is_fresh_identity(t2));
  std::vector<Kset::elem> l = Kset::elements(s);
  ASSERT_EQ(l.size(), 1u);  // the constrained use only
  EXPECT_EQ(l[0].kelem_vdesc, konst);
  EXPECT_EQ(l[0].kelem_instinfo, i2);
  EXPECT_NE(i1, i2);
}

TEST_F(KsetT, ResolutionKeepsOverloadedUses) {
  Kset::t* s = Kset::create();
  const value_description* plain = make_value(generic_identity(), Val_reg());
  Kset::add_instance(s, plain);
  Kset::add_instance(s, plain);
  Kset::resolve(Env::initial_env, s);  // the solver on an empty list
  EXPECT_TRUE(Kset::elements(s).empty());
}

}  // namespace
