// The order of constrained and overloaded type schemes: equality up to the
// naming of generic variables, the places where free variables decide, the
// sorting of constraint lists and the comparisons that cannot be decided
// (which must come out as Incomparable, never as an ended compiler).
#include <gtest/gtest.h>

#include "tests/unit/typing/support.h"
#include "tests/unit/typing/type_reader.h"
#include "typing/types/etype.h"
#include "utils/format.h"

using namespace typing_test;
using Type_reader::reader;

namespace {

struct Etype_order : Typing_test {};

int sgn(int c) { return (c > 0) - (c < 0); }

// Each side is read by its own reader (variables are not shared between the
// sides); a side starting with "!" is read without generalising.
type_expr* side(const std::string& text) {
  reader r;
  if (text[0] == '!') return r.read(text.substr(1));
  return r.scheme(text);
}

TEST_F(Etype_order, ComparesSchemesUpToTheirVariablesPositions) {
  struct row {
    const char *a, *b;
    int expected;
  } cases[] = {
      {"'a -> 'a list", "'b -> 'b list", 0},
      {"'a -> 'b", "'b -> 'a", 0},
      {"'a -> 'a", "'a -> 'b", -1},  // the result is found earlier in the first
      {"'a", "int", -1},             // variables come before constructors
      {"int -> int", "int * int", -1},
      {"'a * 'a", "'a * 'a", 0},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " <?> " + c.b);
    EXPECT_EQ(sgn(Etype::compare_types(side(c.a), side(c.b))), c.expected);
    EXPECT_EQ(sgn(Etype::compare_types(side(c.b), side(c.a))), -c.expected);
  }
}

TEST_F(Etype_order, PathsDecideBetweenConstructors) {
  int c = Etype::compare_types(side("int"), side("int list"));
  EXPECT_NE(c, 0);
  EXPECT_EQ(sgn(Etype::compare_types(side("int list"), side("int"))), -sgn(c));
  EXPECT_EQ(Etype::compare_types(side("int list"), side("int list")), 0);
}

TEST_F(Etype_order, FreeVariablesOrderBeforeGenericOnesAndAloneAreUndecidable) {
  reader r;
  type_expr* g = r.scheme("'g");
  type_expr* f1 = r.read("'f1");
  type_expr* f2 = r.read("'f2");
  EXPECT_EQ(Etype::compare_types(g, f1), 1);
  EXPECT_EQ(Etype::compare_types(f1, g), -1);
  try {
    Etype::compare_types(r.read("'f1 list"), r.read("'f2 list"));
    FAIL() << "two free variables decided a comparison";
  } catch (const Etype::Incomparable& e) {
    EXPECT_EQ(e.why, Etype::undecidable::Free_variables);
  }
  EXPECT_FALSE(Etype::schemes_equal(f1, f2));
  // The same free variable on both sides is the same node: equal.
  EXPECT_EQ(Etype::compare_types(f1, f1), 0);
}

TEST_F(Etype_order, ObjectsRowsAndUniversalsAreNotSupported) {
  const char* cases[][2] = {
      {"< m : int >", "< m : int >"},
      {"[ `A ]", "[ `A ]"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c[0]);
    try {
      Etype::compare_types(side(c[0]), side(c[1]));
      FAIL() << "compared";
    } catch (const Etype::Incomparable& e) {
      EXPECT_EQ(e.why, Etype::undecidable::Not_supported);
    }
    EXPECT_FALSE(Etype::schemes_equal(side(c[0]), side(c[1])));
  }
  // Different constructors never reach the unsupported ones.
  EXPECT_EQ(Etype::compare_types(side("'a"), side("< m : int >")), -1);
}

TEST_F(Etype_order, PathNodesAreOrderedByTheirPaths) {
  Ident::t* x = Ident::create_fresh("x");
  Ident::t* y = Ident::create_fresh("y");
  auto tpath = [](const Path::t* p) { return Btype::new_generic_type(Tpath(p)); };
  type_expr* px = tpath(Path::Pident(x));
  type_expr* px2 = tpath(Path::Pident(x));
  type_expr* py = tpath(Path::Pident(y));
  type_expr* pmx = tpath(Path::Pdot(Path::Pident(x), "v", 0));
  EXPECT_EQ(Etype::compare_types(px, px2), 0);
  EXPECT_EQ(Etype::compare_types(px, py), -1);  // x was made first: a smaller stamp
  EXPECT_EQ(Etype::compare_types(py, px), 1);
  EXPECT_EQ(Etype::compare_types(px, pmx), -1);  // Pident before Pdot
  // Inside an overloaded type, the cases decide.
  type_expr* o1 = Btype::new_generic_type(Toverload(gvar(), {px, py}));
  type_expr* o2 = Btype::new_generic_type(Toverload(gvar(), {px2, py}));
  EXPECT_EQ(Etype::compare_types(o1, o2), 0);
}

TEST_F(Etype_order, RecursiveOverloadedTypesTerminate) {
  type_expr* o1 = Btype::new_generic_type(Toverload(gvar(), {}));
  type_expr* o2 = Btype::new_generic_type(Toverload(gvar(), {}));
  type_expr* int_t = Btype::new_generic_type(Tconstr(Predef::int_path, {}, new_memo_cell()));
  o1->desc = Toverload(gvar(), {Btype::new_generic_type(Tarrow("", int_t, o1, Cok()))});
  o2->desc = Toverload(gvar(), {Btype::new_generic_type(Tarrow("", int_t, o2, Cok()))});
  EXPECT_EQ(Etype::compare_types(o1, o2), 0);
}

// A constraint whose dependency is its own constrained type, as a function
// that calls itself and uses an overloaded value has: two copies compare
// equal (a pair met again while it is being compared is taken as equal, so
// the walk ends), and a cycle that another difference decides first is
// still ordered.
TEST_F(Etype_order, SelfReferentialConstraintsCompareByTheirUnfolding) {
  auto self_constrained = [](const std::string& body_text) {
    type_expr* body = side(body_text);
    type_expr* k = Btype::new_generic_type(Tkonst({}, body));
    type_expr* var = body->desc->tag() == desc_tag::Tvar ? body : body->desc->t1();
    k->desc = Tkonst({{var, k}}, body);
    return k;
  };
  type_expr* k1 = self_constrained("'a");
  type_expr* k2 = self_constrained("'a");
  EXPECT_EQ(Etype::compare_types(k1, k2), 0);
  EXPECT_TRUE(Etype::schemes_equal(k1, k2));
  EXPECT_EQ(Etype::compare_types(k1, k1), 0);
  type_expr* k3 = self_constrained("'a -> int");
  EXPECT_EQ(Etype::compare_types(k1, k3), -1);  // the bodies differ first
  // A body that leads back to its constrained node.
  auto self_bodied = [](type_expr* result) {
    type_expr* k = Btype::new_generic_type(Tkonst({}, gvar()));
    k->desc = Tkonst({}, Btype::new_generic_type(Tarrow("", result, k, Cok())));
    return k;
  };
  type_expr* int_t = Btype::new_generic_type(Tconstr(Predef::int_path, {}, new_memo_cell()));
  type_expr* float_t = Btype::new_generic_type(Tconstr(Predef::float_path, {}, new_memo_cell()));
  EXPECT_EQ(Etype::compare_types(self_bodied(int_t), self_bodied(int_t)), 0);
  EXPECT_NE(Etype::compare_types(self_bodied(int_t), self_bodied(float_t)), 0);
  // Inside an overloaded type, as the solver meets it.
  type_expr* o1 = Btype::new_generic_type(Toverload(gvar(), {k1}));
  type_expr* o2 = Btype::new_generic_type(Toverload(gvar(), {k2}));
  EXPECT_EQ(Etype::compare_types(o1, o2), 0);
}

TEST_F(Etype_order, ConstraintListsAreSortedWithOneElementPerGroup) {
  reader r;
  type_expr* body = r.scheme("'a -> 'b");
  type_expr* a = body->desc->t1();
  type_expr* b = body->desc->t2();
  type_expr* dep = r.scheme("int");
  type_expr* k = Btype::new_generic_type(
      Tkonst({{b, dep}, {a, nullptr}, {b, nullptr}, {a, nullptr}}, body));
  Etype::normalize_for_comparison(k);
  const konstraint& sorted = *k->desc->konst();
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[0].ktype, a);  // no dependency first, 'a before 'b by position
  EXPECT_EQ(sorted[0].kdepend, nullptr);
  EXPECT_EQ(sorted[1].ktype, b);
  EXPECT_EQ(sorted[1].kdepend, nullptr);
  EXPECT_EQ(sorted[2].kdepend, dep);
  // A second copy of the same scheme, with its list in another order, is equal.
  type_expr* body2 = side("'a -> 'b");
  type_expr* k2 = Btype::new_generic_type(
      Tkonst({{body2->desc->t2(), nullptr}, {body2->desc->t1(), nullptr}}, body2));
  type_expr* k3 = Btype::new_generic_type(
      Tkonst({{a, nullptr}, {b, nullptr}}, body));
  EXPECT_EQ(Etype::compare_types(k2, k3), 0);
}

TEST_F(Etype_order, ConstraintVariableWithoutPositionIsUndecidable) {
  reader r;
  type_expr* body = r.scheme("'a");
  type_expr* u = r.scheme("'u");  // not in the body
  type_expr* w = r.scheme("'w");  // not in the body either
  type_expr* k = Btype::new_generic_type(Tkonst({{u, nullptr}, {w, nullptr}}, body));
  try {
    Etype::normalize_for_comparison(k);
    FAIL() << "sorted elements whose variables have no position";
  } catch (const Etype::Incomparable& e) {
    EXPECT_EQ(e.why, Etype::undecidable::Missing_path);
  }
}

TEST_F(Etype_order, VariablePathsAndVariablesInOrder) {
  reader r;
  type_expr* t = r.scheme("('a * 'b) -> 'a");
  Etype::path_list paths = Etype::variable_paths(t);
  ASSERT_EQ(paths.size(), 2u);
  // Newest first: 'b (under the tuple, the argument of the root), then 'a.
  EXPECT_EQ(paths[0].second, (Etype::position{0, 0, 1}));
  EXPECT_EQ(paths[1].second, (Etype::position{0, 0, 0}));
  EXPECT_EQ(Etype::variable_paths(r.scheme("'z"))[0].second, (Etype::position{0}));
  // Each level reverses the path above it.
  EXPECT_EQ(Etype::variable_paths(r.scheme("int * (int * (int * 'd))"))[0].second,
            (Etype::position{1, 0, 1, 1}));
  EXPECT_EQ(Etype::variable_paths(r.scheme("int * (bool * 'e)"))[0].second,
            (Etype::position{1, 0, 1}));

  Format::formatter& f = Format::str_formatter();
  Etype::print_variable_path(f, {0, 2});
  Format::pp_print_flush(f);
  EXPECT_EQ(Format::flush_str_formatter(), "0-2-.");

  type_expr* x = r.read("'x");
  type_expr* y = r.read("'y");
  type_list vars = Etype::type_variables_of_types({r.read("'y -> 'x"), r.read("'x * 'z")});
  ASSERT_EQ(vars.size(), 3u);
  EXPECT_EQ(vars[0], y);
  EXPECT_EQ(vars[1], x);
  EXPECT_EQ(vars[2], r.var("z"));
  type_list both = Etype::type_variables_of_type_and_option(x, y);
  EXPECT_EQ(both, (type_list{y, x}));
}

}  // namespace
