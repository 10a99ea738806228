// Normalisation of type graphs and the small services on single types:
// cyclic abbreviations, arity, head copies, folding into an abbreviation and
// the conjunctive variant types of class parameters.
#include <gtest/gtest.h>

#include "tests/unit/typing/support.h"
#include "tests/unit/typing/type_reader.h"

using namespace typing_test;
using Type_reader::reader;

namespace {

// Builds a type, hands it to one Ctype service and inspects what is left of the graph. Types come
// from source text through a reader, which also supplies the environment and named variables, or
// are put together by hand where a test needs a particular row or name cell. Because normalising
// rewrites nodes in place and may link one node to another, results are mostly read back through
// Btype::representative.
struct Normalisation : Typing_test {};

// Returns the labels in stored order without sorting them, so a comparison checks their order as
// well as their presence. The type must be a variant.
std::vector<std::string> labels(type_expr* t) {
  std::vector<std::string> r;
  for (const auto& [l, f] : Btype::representative(t)->desc->row()->row_fields) r.push_back(l);
  return r;
}

TEST_F(Normalisation, VariantTagsSortedAbsentOnesDropped) {
  reader r;
  type_expr* v = Ctype::new_type(Tvariant(make_row(
      {{"B", Rpresent(nullptr)}, {"A", Rpresent(nullptr)}, {"C", Rabsent()}}, var(), true, false,
      nullptr)));
  Ctype::normalize_type_graph(r.env, v);
  EXPECT_EQ(labels(v), (std::vector<std::string>{"A", "B"}));
  EXPECT_GE(v->level, 0);  // marks cleared
  // The first result is kept because normalising twice must leave the same labels and fields as
  // normalising once.
  const type_desc* once = v->desc;
  Ctype::normalize_type_graph(r.env, v);
  EXPECT_EQ(labels(v), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(v->desc->row()->row_fields, once->row()->row_fields);
}

TEST_F(Normalisation, DuplicateConjunctiveTypesRemoved) {
  reader r;
  type_expr* v = r.read("[< `A of int & int & bool | `B of int & bool ]");
  // Taken before normalising, since the row may be replaced. The cell identifies the field, so
  // comparing cells later tells the same field from an equal copy.
  const row_field* b_before = Btype::row_field_representative(v->desc->row()->row_fields[1].second);
  Ctype::normalize_type_graph(r.env, v);
  const row_desc* row = Btype::representative(v)->desc->row();
  const row_field* a = Btype::row_field_representative(row->row_fields[0].second);
  // int & int & bool loses its second int, leaving int then bool in their first order.
  ASSERT_EQ(a->args.size(), 2u);
  EXPECT_TRUE(Path::equal(Btype::representative(a->args[0])->desc->path(), Predef::int_path));
  EXPECT_TRUE(Path::equal(Btype::representative(a->args[1])->desc->path(), Predef::bool_path));
  // Without a duplicate the field is not replaced.
  EXPECT_EQ(Btype::row_field_representative(row->row_fields[1].second)->cell, b_before->cell);
}

TEST_F(Normalisation, ClosedNamedObjectBecomesItsAbbreviation) {
  reader r;
  r.declare("type c = int");
  type_expr* row_var = var();
  type_expr* obj = Ctype::new_object_type(
      Ctype::new_type(Tfield("m", Fpresent(), Predef::int_type, row_var)));
  obj->desc->oname()->contents = make_type_name(r.path("c"), {row_var});
  // Tnil ends the field chain and so closes the object. The same variable heads the name's
  // arguments, yet the resulting c has none: the row argument is not carried over.
  Btype::link_type(row_var, Ctype::new_type(Tnil()));
  Ctype::normalize_type_graph(r.env, obj);
  ASSERT_EQ(obj->desc->tag(), desc_tag::Tconstr);
  EXPECT_TRUE(Path::equal(obj->desc->path(), r.path("c")));
  EXPECT_TRUE(obj->desc->args().empty());
}

TEST_F(Normalisation, ObjectFieldsSortedInPlace) {
  reader r;
  type_expr* obj = r.read("< b : int; a : bool; .. >");
  // Must precede the sort, as backtrack undoes only changes made after the snapshot.
  Btype::snapshot snap = Btype::take_snapshot();
  Ctype::normalize_type_graph(r.env, obj);
  type_expr* first = Btype::representative(obj->desc->t1());
  ASSERT_EQ(first->desc->tag(), desc_tag::Tfield);
  EXPECT_EQ(first->desc->name(), "a");
  // A backtrack gives the chain back as it was.
  Btype::backtrack(snap);
  EXPECT_EQ(Btype::representative(obj->desc->t1())->desc->name(), "b");
}

TEST_F(Normalisation, CyclicAbbreviations) {
  reader r;
  r.declare("type t = int and u = t and w = t list and z = int");
  // The check takes the identifier and a candidate body separately, so the int that t is declared
  // as plays no part when t itself is met.
  Ident::t* t = r.path("t")->ident;
  struct row {
    const char* body;
    bool cyclic;
  } cases[] = {
      {"t", true},       // the body is t itself
      {"u", true},       // expands back to t
      {"t list", false}, // list does not expand
      {"w", false},
      {"z", false},      // expands to int, which does not
      {"'a -> t", false},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(Ctype::abbreviation_is_cyclic(r.env, t, r.read(c.body)), c.cyclic);
  }
}

TEST_F(Normalisation, ArityHeadCopiesAndFolding) {
  reader r;
  EXPECT_EQ(Ctype::function_type_arity(r.read("int -> int -> int")), 2);
  EXPECT_EQ(Ctype::function_type_arity(r.read("'a")), 0);

  type_expr* obj = r.read("< m : int; .. >");
  type_expr* copy = Ctype::fresh_head_copy(obj);
  EXPECT_NE(copy, obj);
  EXPECT_EQ(copy->desc->oname(), obj->desc->oname());  // the name cell is shared
  EXPECT_NE(copy->desc->t1(), obj->desc->t1());        // the chain is not
  type_expr* v = r.read("'v");
  // A variable comes back as the same node, since a copy would be a different variable.
  EXPECT_EQ(Ctype::fresh_head_copy(v), v);

  Ident::t* id = Ident::create_fresh("abbr");
  type_expr* a = r.read("'p");
  type_expr* body = r.read("int * 'q");
  // The returned node holds the tuple, while body itself turns into a constructor application, so
  // whatever pointed at body now sees the abbreviation.
  type_expr* folded = Ctype::fold_into_abbreviation(id, {a}, body);
  EXPECT_EQ(folded->desc->tag(), desc_tag::Ttuple);
  EXPECT_EQ(Btype::representative(body)->desc->tag(), desc_tag::Tconstr);
  // A body mentioning a parameter stays as it is.
  type_expr* body2 = r.read("'p list");
  EXPECT_EQ(Ctype::fold_into_abbreviation(id, {a}, body2), body2);
  EXPECT_EQ(body2->desc->tag(), desc_tag::Tconstr);
  EXPECT_EQ(Ctype::fold_into_abbreviation(id, {a}, v), v);
}

TEST_F(Normalisation, ConjunctiveVariantTypesOfParametersUnified) {
  reader r;
  type_expr* p = r.read("[< `A of int & 'a ] -> 'a");
  // Unifying int with 'a inside the tag also binds the 'a to the right of the arrow, because both
  // are one variable.
  Ctype::unify_conjunctive_variant_types(r.env, {p});
  EXPECT_TRUE(Path::equal(Btype::representative(r.var("a"))->desc->path(), Predef::int_path));
  const row_desc* row = Btype::representative(p->desc->t1())->desc->row();
  const row_field* f = row->row_fields[0].second;
  ASSERT_NE(f->cell->contents, nullptr);  // linked to the field with the one type
  EXPECT_EQ(f->cell->contents->args.size(), 1u);
}

}  // namespace
