// The test-only reader of type expressions builds the graphs the type-algebra
// tests start from: sharing of named variables, declared abbreviations and
// the shapes of objects and variant rows.
#include <gtest/gtest.h>

#include "tests/unit/typing/support.h"
#include "tests/unit/typing/type_reader.h"

using namespace typing_test;
using Type_reader::reader;

namespace {

struct Reader : Typing_test {};

TEST_F(Reader, SharesNamedVariablesAndFindsDeclarations) {
  reader r;
  r.declare("type 'a t = 'a list and u = A of int | B");
  // The star binds tighter than the arrow, so this reads as 'a -> (('a t) * u): an arrow whose
  // result is a tuple.
  type_expr* t = r.read("'a -> 'a t * u");
  ASSERT_EQ(t->desc->tag(), desc_tag::Tarrow);
  type_expr* res = t->desc->t2();
  ASSERT_EQ(res->desc->tag(), desc_tag::Ttuple);
  type_expr* tc = res->desc->args()[0];
  EXPECT_TRUE(Path::equal(tc->desc->path(), r.path("t")));
  // Compared as raw pointers: both uses of 'a must be one node, not two equal variables.
  EXPECT_EQ(tc->desc->args()[0], t->desc->t1());
  EXPECT_EQ(r.decl("t")->type_manifest->level, Btype::generalised_level);
  EXPECT_EQ(r.decl("u")->type_kind.constructors.size(), 2u);
  // Levels and identifier stamps share one scale, so the level must have kept up with the
  // identifiers declared above.
  EXPECT_EQ(Ctype::current_level, Ident::stamp_counter());
}

TEST_F(Reader, ObjectsVariantsAndAliases) {
  reader r;
  type_expr* o = r.read("< m : int; n : 'a. 'a -> 'a; .. >");
  auto [fields, rest] = Ctype::sorted_object_fields(Ctype::fields_of_object(o));
  ASSERT_EQ(fields.size(), 2u);
  // Fields come sorted by label, so index 1 is n, whose explicit quantifier gives the Tpoly.
  EXPECT_EQ(fields[1].type->desc->tag(), desc_tag::Tpoly);
  // The two dots leave a row variable at the end; a closed object ends in Tnil.
  EXPECT_EQ(rest->desc->tag(), desc_tag::Tvar);
  type_expr* v = r.read("[< `A of int | `B > `B ]");
  const row_desc* row = v->desc->row();
  EXPECT_TRUE(row->row_closed);
  // `A is only allowed by the upper bound and stays undecided, while `B, listed after >, is
  // required and so present.
  EXPECT_EQ(row->row_fields[0].second->tag, row_field_tag::Reither);
  EXPECT_EQ(row->row_fields[1].second->tag, row_field_tag::Rpresent);
  type_expr* rec = r.read("('x -> 'x) as 'x");
  // The type is cyclic: the arrow's argument, once links are followed, is the arrow itself.
  EXPECT_EQ(Btype::representative(rec->desc->t1()), rec);
}

}  // namespace
