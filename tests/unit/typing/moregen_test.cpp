// The instance test, the match test by unification and equality up to
// renaming, as tables of type-expression pairs; and the graph left as it was
// by the match test whatever leaves the unifier.
#include <gtest/gtest.h>

#include "tests/unit/typing/support.h"
#include "tests/unit/typing/type_reader.h"
#include "typing/types/etype.h"

using namespace typing_test;
using Type_reader::reader;

namespace {

struct Instance_test : Typing_test {};

// Pattern and subject are schemes read by separate readers; a side written
// "!..." is read without generalising (its variables are non-generic).
type_expr* scheme_side(reader& r, const std::string& text) {
  if (text[0] == '!') return r.read(text.substr(1));
  return r.scheme(text);
}

bool more_general(const std::string& pattern, const std::string& subject, bool inst_nongen) {
  Type_reader::start_phrase();  // above the stamps of the predefined types
  reader rp, rs;
  type_expr* p = scheme_side(rp, pattern);
  type_expr* s = scheme_side(rs, subject);
  return Ctype::scheme_is_more_general(rp.env, inst_nongen, p, s);
}

TEST_F(Instance_test, SchemesMoreGeneralThanOthers) {
  struct row {
    const char *pattern, *subject;
    bool inst_nongen, expected;
  } cases[] = {
      {"'a -> 'a", "int -> int", false, true},
      {"int -> int", "'a -> 'a", false, false},  // the subject's variable is rigid
      {"'a -> 'b", "'c -> 'c", false, true},     // two pattern variables, one subject variable
      {"'a -> 'a", "'b -> 'c", false, false},
      {"'a list", "int list", false, true},
      {"'a * int", "bool * 'b", false, false},
      {"[ `A ]", "[ `A | `B ]", false, false},
      {"[> `A ]", "[ `A | `B ]", false, true},
      {"[ `A | `B ]", "[ `A | `B ]", false, true},
      {"< m : int; .. >", "< m : int; n : bool >", false, true},
      {"< m : int; n : bool >", "< m : int; .. >", false, false},
      {"< m : 'a -> 'a >", "< m : int -> int >", false, true},
      {"?x:int -> int", "x:int -> int", false, false},
      // Non-generic pattern variables bind only with inst_nongen, and never
      // to the subject's variables.
      {"!'x -> 'x", "int -> int", false, false},
      {"!'x -> 'x", "int -> int", true, true},
      {"!'x", "'a", true, false},
      {"!'x", "'a list", true, false},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " >= " + c.subject);
    EXPECT_EQ(more_general(c.pattern, c.subject, c.inst_nongen), c.expected);
  }
}

TEST_F(Instance_test, LeavesTheCurrentLevelAsItWas) {
  for (auto [pattern, subject] : {std::pair{"'a", "int"}, std::pair{"int", "bool"}}) {
    Type_reader::start_phrase();
    reader rp, rs;
    type_expr* p = rp.scheme(pattern);
    type_expr* s = rs.scheme(subject);
    int before = Ctype::current_level;
    Ctype::scheme_is_more_general(rp.env, false, p, s);
    EXPECT_EQ(Ctype::current_level, before) << pattern << " against " << subject;
  }
}

TEST_F(Instance_test, TraceOfTheInstanceWalkGoesOutermostFirst) {
  reader r;
  type_expr* p = r.scheme("'a -> 'a list");
  type_expr* s = r.read("int -> bool list");
  Ctype::pair_set pairs = Ctype::new_pair_set(13);
  Ctype::universal_pairs.clear();
  try {
    Ctype::moregen_types(false, pairs, r.env, p, s);
    FAIL() << "int list is not bool list";
  } catch (const Ctype::Unify& u) {
    ASSERT_EQ(u.tr.size(), 3u);  // the arrows, the list types, int against bool
    EXPECT_EQ(u.tr[0].second, s);
    EXPECT_TRUE(Path::equal(Btype::representative(u.tr[2].second)->desc->path(), Predef::bool_path));
  }
}

TEST_F(Instance_test, ConstrainedSchemesAreDecidedByTheirOrder) {
  auto konst_scheme = [](const std::string& body_text) {
    reader r;
    type_expr* body = r.scheme(body_text);
    return Btype::new_generic_type(Tkonst({{r.var("a"), nullptr}}, body));
  };
  reader r;
  EXPECT_TRUE(Ctype::scheme_is_more_general(r.env, false, konst_scheme("'a -> 'a"),
                                            konst_scheme("'a -> 'a")));
  EXPECT_FALSE(Ctype::scheme_is_more_general(r.env, false, konst_scheme("'a -> 'a"),
                                             konst_scheme("'a -> int")));
  // Two overloaded object types cannot be ordered: not more general, and no
  // failure leaves the test.
  auto over = [](const std::string& text) {
    reader q;
    return Btype::new_generic_type(Toverload(Btype::new_generic_var(), {q.scheme(text)}));
  };
  EXPECT_FALSE(Ctype::scheme_is_more_general(r.env, false, over("< m : int >"),
                                             over("< m : int >")));
}

// ---------------------------------------------------------------------------

struct Equality : Typing_test {};

TEST_F(Equality, ListsUpToRenaming) {
  struct row {
    const char *l1, *l2;
    bool rename, expected;
  } cases[] = {
      {"'a * 'b", "int * int", true, false},
      {"'a * 'a", "'c * 'c", true, true},
      {"'a * 'b", "'c * 'c", true, true},  // the renaming is a function, not one-to-one
      {"'a * 'a", "'c * 'd", true, false},
      {"'a * 'b", "'c * 'd", false, false},
      {"'a -> 'a list", "'b -> 'b list", true, true},
      {"< m : 'a; n : int >", "< n : int; m : 'b >", true, true},
      {"< m : int; .. >", "< m : int >", true, false},
      {"[ `A of 'a | `B ]", "[ `B | `A of 'c ]", true, true},
      {"[ `A | `B ]", "[ `A ]", true, false},
      {"int", "int", false, true},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(std::string(c.l1) + " = " + c.l2);
    reader r1, r2;
    type_expr* t1 = r1.read(c.l1);
    type_expr* t2 = r2.read(c.l2);
    // The components of the tuples form the two lists.
    type_list l1 = t1->desc->tag() == desc_tag::Ttuple ? t1->desc->args() : type_list{t1};
    type_list l2 = t2->desc->tag() == desc_tag::Ttuple ? t2->desc->args() : type_list{t2};
    EXPECT_EQ(Ctype::types_equal(r1.env, c.rename, l1, l2), c.expected);
  }
}

TEST_F(Equality, SameNodesAndOverloadedTypes) {
  reader r;
  type_expr* a = r.read("'a");
  EXPECT_TRUE(Ctype::types_equal(r.env, false, {a}, {a}));
  type_expr* o1 = Ctype::new_type(Toverload(var(), {r.read("int")}));
  type_expr* o2 = Ctype::new_type(Toverload(var(), {r.read("int")}));
  EXPECT_FALSE(Ctype::types_equal(r.env, true, {o1}, {o2}));
  EXPECT_TRUE(Ctype::types_equal(r.env, true, {o1}, {o1}));
}

TEST_F(Equality, RenamingIsSharedAcrossCalls) {
  reader r1, r2;
  type_expr* a = r1.read("'a");
  type_expr* c = r2.read("'c");
  type_expr* d = r2.read("'d");
  Ctype::pair_set pairs = Ctype::new_pair_set(11);
  Ctype::renaming ren;
  Ctype::equal_types_fresh(true, pairs, ren, r1.env, a, c);
  EXPECT_THROW(Ctype::equal_types_fresh(true, pairs, ren, r1.env, a, d), Ctype::Unify);
}

// ---------------------------------------------------------------------------

struct Match_test : Typing_test {};

TEST_F(Match_test, InstancesKeepTheirVariablesDistinct) {
  struct row {
    const char *t, *t2;
    bool expected;
  } cases[] = {
      {"int list", "'a list", true},
      {"'a list", "int list", false},
      {"'a -> 'a", "'b -> 'c", true},
      {"'a -> 'b", "'c -> 'c", false},
      {"[> `A ] -> int", "[> `A | `B ] -> int", false},  // the row of t is fixed
  };
  for (const row& c : cases) {
    SCOPED_TRACE(std::string(c.t) + " matches " + c.t2);
    reader r1, r2;
    type_expr* t = r1.read(c.t);
    type_expr* t2 = r2.read(c.t2);
    EXPECT_EQ(Ctype::matches_by_unification(r1.env, t, t2), c.expected);
    // Nothing stays linked: both sides read as before.
    EXPECT_NE(Btype::representative(t)->desc->tag(), desc_tag::Tlink);
    for (auto& [name, v] : r1.vars) EXPECT_EQ(Btype::representative(v), v) << name;
    for (auto& [name, v] : r2.vars) EXPECT_EQ(Btype::representative(v), v) << name;
  }
}

// Two distinct tags with one hash: merging their rows raises Tags, which is
// not Unify; the match test must still leave the graph as it found it.
TEST_F(Match_test, BacktracksWhenAnotherExceptionLeavesTheUnifier) {
  const std::string l1("\x01\x00", 2), l2("\x00\xdf", 2);
  ASSERT_EQ(Btype::variant_tag_hash(l1), Btype::variant_tag_hash(l2));
  reader r;
  auto open_row = [](const std::string& l) {
    return Ctype::new_type(
        Tvariant(make_row({{l, Rpresent(nullptr)}}, Ctype::new_variable(), false, false, nullptr)));
  };
  type_expr* a = r.read("'a");
  type_expr* t = tuple({a, open_row(l1)});
  type_expr* t2 = tuple({r.read("int"), open_row(l2)});
  EXPECT_THROW(Ctype::matches_by_unification(r.env, t, t2), Ctype::Tags);
  EXPECT_EQ(Btype::representative(a), a);
  EXPECT_EQ(a->desc->tag(), desc_tag::Tvar);
}

TEST_F(Match_test, RigidifiedVariablesAndFixedRows) {
  reader r;
  type_expr* t = r.read("'a -> [> `A ] -> 'b");
  type_list vars = Ctype::rigidify_type(t);
  // 'a, the row's new variable and 'b, newest first.
  ASSERT_EQ(vars.size(), 3u);
  EXPECT_EQ(vars[0], r.var("b"));
  EXPECT_EQ(vars[2], r.var("a"));
  type_expr* v = Btype::representative(t->desc->t2()->desc->t1());
  EXPECT_TRUE(Btype::row_representative(v->desc->row())->row_fixed);
  EXPECT_GE(Btype::row_more_var(v->desc->row())->level, 0);
  EXPECT_TRUE(Ctype::all_distinct_variables(r.env, vars));
  EXPECT_FALSE(Ctype::all_distinct_variables(r.env, {vars[0], vars[0]}));
}

}  // namespace
