// Instantiation: sharing of copies within one instantiation, sharing of
// non-generic nodes, object fields, variant rows through their row
// variables, constructors and labels, polymorphic instances and the
// constraint pre-pass.
#include "tests/unit/typing/ctype_support.h"

using namespace ctype_test;

namespace {

constexpr int generic = Btype::generalised_level;

struct Instance : Algebra {};

TEST_F(Instance, CopiesGenericNodesOnceAndSharesTheRest) {
  type_expr* s = r.scheme("'a -> 'a");
  type_expr* i1 = Ctype::instantiate(s);
  type_expr* i2 = Ctype::instantiate(s);
  EXPECT_EQ(i1->desc->t1(), i1->desc->t2());
  EXPECT_EQ(i1->desc->t1()->level, Ctype::current_level);
  EXPECT_NE(i1->desc->t1(), i2->desc->t1());
  EXPECT_EQ(s->desc->tag(), desc_tag::Tarrow);  // restored
  // A non-generic variable inside a scheme is shared by the instance.
  type_expr* shared = r.var("n");
  type_expr* s2 = r.read("'n -> 'g");
  s2->level = generic;
  r.var("g")->level = generic;
  type_expr* i3 = Ctype::instantiate(s2);
  EXPECT_EQ(i3->desc->t1(), shared);
  EXPECT_NE(i3->desc->t2(), r.var("g"));
  // Copies made between two restorations share.
  type_list l = Ctype::instantiate_list({s, s});
  EXPECT_EQ(l[0], l[1]);
}

TEST_F(Instance, AbsentMethodsDisappear) {
  type_expr* o = r.read("< a : int; b : bool; c : string >");
  type_expr* b = repr(o->desc->t1())->desc->t2();
  field_kind_cell* cell = new_field_kind_cell();
  cell->contents = Fabsent();
  b->desc = Tfield("b", Fvar(cell), b->desc->t1(), b->desc->t2());
  Type_reader::make_generic(o);
  type_expr* i = Ctype::instantiate(o);
  auto [fields, rest] = Ctype::sorted_object_fields(Ctype::fields_of_object(i));
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].label, "a");
  EXPECT_EQ(fields[1].label, "c");
  EXPECT_EQ(rest->desc->tag(), desc_tag::Tnil);
}

TEST_F(Instance, VariantRowsAreCopiedThroughTheirRowVariable) {
  type_expr* v = r.read("[> `A of int ]");
  type_expr* more = v->desc->row()->row_more;
  v->level = generic;  // the row variable stays non-generic
  type_expr* i = Ctype::instantiate(v);
  EXPECT_EQ(i->desc->row()->row_more, more);
  // A generic row variable gets a fresh copy; two variants over it are
  // copied once.
  type_expr* w = r.read("[> `B ]");
  type_expr* pair = Ctype::new_type(Ttuple({w, Ctype::new_type(Tvariant(w->desc->row()))}));
  Type_reader::make_generic(pair);
  type_expr* j = Ctype::instantiate(pair);
  type_expr* j1 = repr(j->desc->args()[0]);
  type_expr* j2 = repr(j->desc->args()[1]);
  EXPECT_EQ(j1, j2);
  type_expr* m = repr(j1->desc->row()->row_more);
  EXPECT_NE(m, repr(w->desc->row()->row_more));
  EXPECT_EQ(m->level, Ctype::current_level);
  EXPECT_EQ(w->desc->row()->row_more->desc->tag(), desc_tag::Tvar);  // restored
}

TEST_F(Instance, ConstructorsAndLabels) {
  r.declare("type 'a t = A of 'a * 'a list and 'b r = { f : 'c. 'c -> 'b; g : 'b }");
  const constructor_description* a =
      Env::lookup_constructor_by_longident(Longident::parse("A"), r.env);
  auto [args, res] = Ctype::instantiate_constructor(a);
  ASSERT_EQ(args.size(), 2u);
  type_expr* v = repr(res)->desc->args()[0];
  EXPECT_EQ(v->level, Ctype::current_level);
  EXPECT_EQ(repr(args[0]), v);
  EXPECT_EQ(repr(repr(args[1])->desc->args()[0]), v);

  const label_description* f = Env::lookup_label_by_longident(Longident::parse("f"), r.env);
  Ctype::label_instance li = Ctype::instantiate_label(false, f);
  ASSERT_EQ(li.vars.size(), 1u);
  type_expr* arg = repr(li.arg);
  ASSERT_EQ(arg->desc->tag(), desc_tag::Tarrow);
  EXPECT_EQ(repr(arg->desc->t1()), repr(li.vars[0]));
  EXPECT_EQ(repr(arg->desc->t2()), repr(repr(li.res)->desc->args()[0]));
  EXPECT_EQ(repr(li.vars[0])->desc->tag(), desc_tag::Tvar);
}

TEST_F(Instance, PolymorphicInstancesSeparateUniversalVariables) {
  // 'u. ('u -> l) * l, l = int list one node: the subterm without the
  // universal variable is copied once, the one with it under its binder.
  type_expr* u = Ctype::new_type(Tunivar());
  type_expr* l = r.read("int list");
  type_expr* body = Ctype::new_type(Ttuple({Ctype::new_type(Tarrow("", u, l, Cok())), l}));
  Type_reader::make_generic(body);
  auto [vars, t] = Ctype::instantiate_polymorphic(false, {u}, body);
  ASSERT_EQ(vars.size(), 1u);
  type_expr* tt = repr(t);
  ASSERT_EQ(tt->desc->tag(), desc_tag::Ttuple);
  type_expr* arrow = repr(tt->desc->args()[0]);
  EXPECT_EQ(repr(arrow->desc->t1()), vars[0]);
  EXPECT_EQ(repr(arrow->desc->t2()), repr(tt->desc->args()[1]));
  EXPECT_NE(repr(tt->desc->args()[1]), l);
  EXPECT_EQ(repr(tt->desc->args()[1])->level, Ctype::current_level);
  EXPECT_EQ(body->desc->tag(), desc_tag::Ttuple);
}

TEST_F(Instance, ConstraintOnlyVariablesAreShared) {
  // A constraint on 'k and 'a over 'a -> 'a: 'k occurs only in the
  // constraint.
  type_expr* a = r.var("a");
  type_expr* k = r.var("k");
  type_expr* body = r.read("'a -> 'a");
  type_expr* s = Ctype::new_type(Tkonst({konst_elem{k, nullptr}, konst_elem{a, nullptr}}, body));
  Type_reader::make_generic(s);
  type_expr* i1 = repr(Ctype::instantiate(s));
  type_expr* i2 = repr(Ctype::instantiate(s));
  ASSERT_EQ(i1->desc->tag(), desc_tag::Tkonst);
  // The constraint-only variable is not copied: the instance keeps the
  // generic variable of the scheme's fresh generalised copy.
  EXPECT_EQ(repr((*i1->desc->konst())[0].ktype)->level, generic);
  EXPECT_NE(repr((*i1->desc->konst())[0].ktype), k);
  EXPECT_EQ(repr(i1->desc->t1()->desc->t1())->level, Ctype::current_level);
  EXPECT_NE(repr(i1->desc->t1()->desc->t1()), repr(i2->desc->t1()->desc->t1()));
  EXPECT_EQ(repr((*i1->desc->konst())[1].ktype), repr(i1->desc->t1()->desc->t1()));
  EXPECT_EQ(k->desc->tag(), desc_tag::Tvar);  // restored after the instance
}

TEST_F(Instance, DiffList) {
  type_expr* a = r.var("a");
  type_expr* b = r.var("b");
  type_expr* c = r.var("c");
  Ctype::univar_list lc{c, nullptr}, lb{b, &lc}, la{a, &lb};
  Ctype::univar_list other{c, nullptr};
  EXPECT_EQ(Ctype::diff_list(&la, &lc), (std::vector<type_expr*>{a, b}));
  EXPECT_THROW(Ctype::diff_list(&la, &other), std::invalid_argument);
}

}  // namespace
