// Subtyping for coercions: the largest supertype with its warning and its
// expansion budget, and the constraints of subtyping with their enforcement.
#include <gtest/gtest.h>

#include "tests/unit/typing/support.h"
#include "tests/unit/typing/type_reader.h"
#include "utils/clflags.h"

using namespace typing_test;
using Type_reader::reader;

namespace {

// Exercises two operations of Ctype on types that are mostly read from text. largest_supertype
// returns a type and a warning flag, and its tests inspect the nodes of the result.
// subtype_constraints works in two steps: it collects constraints and returns a function that
// enforces them, and either step can throw Ctype::Subtype. The subtype helper folds both steps
// into one bool, while the trace tests call them separately to tell which one fails. A reader's
// environment has to be passed along with the types it read, since it holds the declarations they
// name.
struct Subtyping : Typing_test {};

type_expr* row_end(type_expr* obj) { return Ctype::object_row_end(obj); }

// The type of a method, through its (monomorphic) polymorphic wrapper.
type_expr* method_body(type_expr* t) {
  // The representative is taken before and after the wrapper is removed, so callers can test the
  // tag of the result without meeting a link.
  t = Btype::representative(t);
  if (t->desc->tag() == desc_tag::Tpoly) return Btype::representative(t->desc->t1());
  return t;
}

TEST_F(Subtyping, LargestSupertypeOpensObjectsInPositivePosition) {
  reader r;
  type_expr* t = r.read("< m : int >");
  auto [s, warning] = Ctype::largest_supertype(r.env, t);
  EXPECT_FALSE(warning);
  ASSERT_EQ(s->desc->tag(), desc_tag::Tobject);
  // The closed object < m : int > ended in Tnil; ending in a variable instead is what leaves room
  // for more methods.
  EXPECT_EQ(row_end(s)->desc->tag(), desc_tag::Tvar);
  auto [fields, rest] = Ctype::sorted_object_fields(s->desc->t1());
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].label, "m");
  EXPECT_EQ(row_end(t)->desc->tag(), desc_tag::Tnil);  // the input is unchanged
}

TEST_F(Subtyping, LargestSupertypeKeepsNegativeClosedChainsAndWarns) {
  reader r;
  type_expr* t = r.read("< m : int > -> int");
  auto [s, warning] = Ctype::largest_supertype(r.env, t);
  // This compares nodes, not structure: the very type passed in comes back. The object is an
  // argument, where subtyping runs the other way, so it is not opened, and the warning says so.
  EXPECT_EQ(s, t);
  EXPECT_TRUE(warning);
  // The warning is reset by the next call.
  EXPECT_FALSE(Ctype::largest_supertype(r.env, r.read("int")).second);
}

TEST_F(Subtyping, LargestSupertypeStopsAtARecursiveObject) {
  reader r;
  type_expr* t = r.read("< m : 'a > as 'a");
  auto [s, warning] = Ctype::largest_supertype(r.env, t);
  EXPECT_TRUE(warning);
  // The outer object is opened even though the warning is set, so a true flag does not mean that
  // the type came back unchanged.
  EXPECT_EQ(row_end(s)->desc->tag(), desc_tag::Tvar);
}

TEST_F(Subtyping, LargestSupertypeOfAClosedVariantMakesItsTagsOptional) {
  reader r;
  type_expr* t = r.read("[ `A | `B of int ]");
  auto [s, warning] = Ctype::largest_supertype(r.env, t);
  EXPECT_FALSE(warning);
  ASSERT_EQ(s->desc->tag(), desc_tag::Tvariant);
  const row_desc* row = s->desc->row();
  // The row stays closed, so no tag beyond `A and `B may appear. What changes is that each field
  // becomes Reither, meaning that its tag may be absent.
  EXPECT_TRUE(row->row_closed);
  EXPECT_FALSE(row->row_fixed);
  EXPECT_EQ(Btype::representative(row->row_more)->desc->tag(), desc_tag::Tvar);
  ASSERT_EQ(row->row_fields.size(), 2u);
  const row_field* a = row->row_fields[0].second;
  const row_field* b = row->row_fields[1].second;
  EXPECT_EQ(a->tag, row_field_tag::Reither);
  // The constant flag tells the two shapes apart: `A carries nothing and has an empty argument
  // list, while `B of int is not constant and lists its one type.
  EXPECT_TRUE(a->constant);
  EXPECT_TRUE(a->args.empty());
  EXPECT_EQ(b->tag, row_field_tag::Reither);
  EXPECT_FALSE(b->constant);
  ASSERT_EQ(b->args.size(), 1u);
  EXPECT_TRUE(Path::equal(Btype::representative(b->args[0])->desc->path(), Predef::int_path));
}

TEST_F(Subtyping, TheBudgetAllowsTwoExpansionsThroughObjects) {
  reader r;
  // The declarations form a chain through the methods m, n and o, so each step down costs one more
  // expansion: b leads to c only, a leads to b and then c.
  r.declare("type a = < m : b > and b = < n : c > and c = < o : int >");
  // b and c expand within the budget: no warning.
  EXPECT_FALSE(Ctype::largest_supertype(r.env, r.read("b")).second);
  // From a, the budget is spent before c: c stays, with the warning.
  auto [s, warning] = Ctype::largest_supertype(r.env, r.read("a"));
  EXPECT_TRUE(warning);
  // Follows the chain by hand: the type of m was b and is now an object, and inside it the type of
  // n is still the constructor c. Each object has a single method, so at(0) is the one wanted.
  type_expr* m = method_body(Ctype::sorted_object_fields(s->desc->t1()).first.at(0).type);
  ASSERT_EQ(m->desc->tag(), desc_tag::Tobject);
  type_expr* c = method_body(Ctype::sorted_object_fields(m->desc->t1()).first.at(0).type);
  ASSERT_EQ(c->desc->tag(), desc_tag::Tconstr);
  EXPECT_TRUE(Path::equal(c->desc->path(), r.path("c")));
}

// A closed class type c with its open abbreviation #c: the supertype of c
// is rebuilt from #c, open and still named c.
TEST_F(Subtyping, LargestSupertypeOfAClassTypeGoesThroughItsOpenAbbreviation) {
  reader r;
  Ident::t* c = Ident::create_fresh("c");
  Ident::t* hash_c = Ident::create_fresh("#c");
  // Builds an object with the method m : int and the given end. The nodes are generic because the
  // result serves as the manifest of a declaration.
  auto object = [&](type_expr* rest, const type_name* name) {
    type_expr* field = Btype::new_generic_type(
        Tfield("m", Fpresent(), Btype::new_generic_type(Tconstr(Predef::int_path, {},
                                                                new_memo_cell())),
               rest));
    return Btype::new_generic_type(Tobject(field, new_name_cell(name)));
  };
  auto declaration = [](type_expr* manifest) {
    auto* d = Arena::make<type_declaration>();
    d->type_arity = 0;
    d->type_manifest = manifest;
    return d;
  };
  // This one variable is both the end of #c's object and the argument recorded in its name. That
  // is why the name found in the result has one argument although c itself takes none.
  type_expr* row = Btype::new_generic_var();
  Env::env env = Env::add_type_by_ident(
      c, declaration(object(Btype::new_generic_type(Tnil()), nullptr)), r.env);
  env = Env::add_type_by_ident(
      hash_c, declaration(object(row, make_type_name(Path::Pident(c), {row}))), env);
  Type_reader::start_phrase();
  type_expr* t = Ctype::new_constructor_type(Path::Pident(c), {});
  auto [s, warning] = Ctype::largest_supertype(env, t);
  ASSERT_EQ(s->desc->tag(), desc_tag::Tobject);
  // An open end shows that #c was used: c's own manifest ends in Tnil.
  EXPECT_EQ(Ctype::object_row_end(s)->desc->tag(), desc_tag::Tvar);
  const type_name* name = s->desc->oname()->contents;
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(Path::equal(name->path, Path::Pident(c)));
  ASSERT_EQ(name->args.size(), 1u);  // the row variable
  EXPECT_FALSE(warning);
}

TEST_F(Subtyping, PathNodeIsACoercionFailure) {
  reader r;
  type_expr* p = Ctype::new_type(Tpath(Path::Pident(Ident::create_fresh("v"))));
  EXPECT_THROW(Ctype::largest_supertype(r.env, p), Ctype::Unify);
  // Here the path node is the result of an arrow, so the failure has to come out of the recursion
  // and not just from the top node.
  EXPECT_THROW(Ctype::largest_supertype(r.env, arrow(r.read("int"), p)), Ctype::Unify);
}

// ---------------------------------------------------------------------------

// Whether t1 :> t2 holds: collection and enforcement both succeed.
bool subtype(reader& r, const std::string& t1, const std::string& t2) {
  // Only Ctype::Subtype counts as a negative answer. Any other exception, such as one from reading
  // the text, leaves the helper and fails the test.
  try {
    auto enforce = Ctype::subtype_constraints(r.env, r.read(t1), r.read(t2));
    // Collection may return normally for types that are not related; the answer is known only once
    // the constraints are enforced.
    enforce();
    return true;
  } catch (const Ctype::Subtype&) {
    return false;
  }
}

TEST_F(Subtyping, SubtypesByWidthDepthAndVariance) {
  // For the contravariant row, the arguments are compared in reverse: < m : int; n : int > has to
  // be a subtype of < m : int >, which holds because it only has a method more. Swapping the two
  // arrows asks for a method n that is not there.
  struct row {
    const char *sub, *super;
    bool expected;
  } cases[] = {
      {"< m : int; n : int >", "< m : int >", true},
      {"< m : int >", "< m : int; n : int >", false},
      {"< m : < a : int; b : int > >", "< m : < a : int > >", true},
      {"< m : int > -> int", "< m : int; n : int > -> int", true},  // contravariant
      {"< m : int; n : int > -> int", "< m : int > -> int", false},
      {"[ `A ]", "[ `A | `B ]", true},
      {"[ `A | `B ]", "[ `A ]", false},
      {"< m : int; n : int > list", "< m : int > list", true},  // list is covariant
      {"int * < m : int; n : bool >", "int * < m : int >", true},
      {"int", "bool", false},
      {"x:int -> int", "y:int -> int", false},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(std::string(c.sub) + " :> " + c.super);
    // A new reader for each row keeps variables and declarations of one case out of the next.
    reader r;
    EXPECT_EQ(subtype(r, c.sub, c.super), c.expected);
  }
}

TEST_F(Subtyping, TuplesOfDifferentLengthsFailAtOnce) {
  reader r;
  type_expr* t1 = r.read("int * int");
  type_expr* t2 = r.read("int * int * int");
  try {
    // The returned function is not called, so the exception has to come from collection itself;
    // otherwise FAIL is reached.
    Ctype::subtype_constraints(r.env, t1, t2);
    FAIL() << "collected";
  } catch (const Ctype::Subtype& s) {
    // The one pair, expanded: each type with its expansion.
    ASSERT_EQ(s.tr1.size(), 2u);
    // Each entry's first component is the node that was passed in, so comparing pointers is
    // enough.
    EXPECT_EQ(s.tr1[0].first, t1);
    EXPECT_EQ(s.tr1[1].first, t2);
    EXPECT_TRUE(s.tr2.empty());
  }
}

TEST_F(Subtyping, EnforcementReportsTheFailingConstraintsTrace) {
  reader r;
  type_expr* t1 = r.read("< m : int >");
  type_expr* t2 = r.read("< m : int; n : int >");
  // Collection stands outside the try: for a missing method it has to succeed, and an exception
  // here would fail the test. Only enforcing finds that n is absent from t1.
  auto enforce = Ctype::subtype_constraints(r.env, t1, t2);
  try {
    enforce();
    FAIL() << "enforced";
  } catch (const Ctype::Subtype& s) {
    ASSERT_FALSE(s.tr1.empty());
    EXPECT_EQ(s.tr1[0].first, t1);  // outermost first
  }
}

TEST_F(Subtyping, LabelsAreComparedOnlyWithoutLabelsMode) {
  {
    reader r;
    EXPECT_FALSE(subtype(r, "x:< m : int; n : int > -> int", "y:< m : int > -> int"));
  }
  // The flag is global, so it is put back at the end for the tests that follow. An ASSERT in
  // between would return early and skip that.
  bool saved = Clflags::classic;
  // With the labels x and y ignored, the first pair below holds by contravariance: a function that
  // takes < m : int > can also be given < m : int; n : int >.
  Clflags::classic = true;
  {
    reader r;
    // The arguments and results are compared instead of the whole arrows.
    EXPECT_TRUE(subtype(r, "x:< m : int > -> int", "y:< m : int; n : int > -> int"));
    // An optional label still gives one constraint on the whole arrows.
    EXPECT_FALSE(subtype(r, "?x:int -> int", "y:int option -> int"));
  }
  Clflags::classic = saved;
}

}  // namespace
