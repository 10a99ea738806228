// Expansion of abbreviations with memos, type functions, declaration
// constraints, the cyclic-abbreviation check and the occur checks with and
// without -rectypes.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/unit/typing/ctype_support.h"
#include "typing/types/predef.h"

using namespace ctype_test;

namespace {

struct Expand : Algebra {};

TEST_F(Expand, ExpansionsAreMemorisedPerEnvironment) {
  r.declare("type t = int list and 'a pair = 'a * 'a");
  type_expr* t = r.read("t");
  type_expr* e1 = Ctype::expand_head_abbrevs(r.env, t);
  ASSERT_EQ(e1->desc->tag(), desc_tag::Tconstr);
  EXPECT_TRUE(Path::equal(e1->desc->path(), Predef::list_path));
  EXPECT_EQ(Ctype::expand_head_abbrevs(r.env, t), e1);
  EXPECT_EQ(Ctype::expand_head_abbrevs(r.env, r.read("t")), e1);  // shared memo
  // Another environment forgets every memo.
  Env::env other = Env::add_type_by_ident(Ident::create_fresh("x"), r.decl("t"), r.env);
  type_expr* e2 = Ctype::expand_head_abbrevs(other, t);
  EXPECT_NE(e2, e1);
  // A parameterised abbreviation memorises in its own node, and the
  // expansion shares the argument.
  type_expr* p = r.read("int pair");
  type_expr* pe = Ctype::expand_head_abbrevs(other, p);
  ASSERT_EQ(pe->desc->tag(), desc_tag::Ttuple);
  EXPECT_EQ(repr(pe->desc->args()[0]), repr(p->desc->args()[0]));
  EXPECT_EQ(repr(Btype::find_memo_expansion(r.path("pair"), p->desc->memo()->contents)), pe);
}

// A test guard restores the identifier stamps, so the next test's
// declarations get the same paths as this one's: the memos made in a guarded
// scope must not outlive it, however the next environment compares.
TEST_F(Expand, NoMemoOutlivesItsGuard) {
  type_expr* first = nullptr;
  for (const char* decl : {"type t = int list", "type t = bool"}) {
    test_support::Typing_state_guard scope;
    reader rd;
    rd.declare(decl);
    type_expr* e = Ctype::expand_head_abbrevs(rd.env, rd.read("t"));
    if (!first) {
      first = e;
      EXPECT_NE(Ctype::simple_abbrevs->contents->tag, memo_tag::Mnil);
      continue;
    }
    ASSERT_EQ(e->desc->tag(), desc_tag::Tconstr);
    EXPECT_TRUE(Path::equal(e->desc->path(), Predef::bool_path));
    EXPECT_NE(e, first);
  }
  EXPECT_EQ(Ctype::simple_abbrevs->contents->tag, memo_tag::Mnil);
}

// The cyclic-abbreviation check keeps its list of visited nodes among the
// algebra's cells, which outlive a release of the arena (a fuzz target
// releases it after every input): the list's storage must not be the
// arena's, or the second check below would write its nodes into memory
// carved again for other objects.
TEST_F(Expand, TheAbbreviationCheckWritesNothingIntoReleasedMemory) {
  std::string tuple = "int";
  for (int i = 0; i < 300; ++i) tuple += " * int";
  const std::string decl = "type t = " + tuple;
  auto check = [&] {
    test_support::Typing_state_guard scope;
    reader rd;
    rd.declare(decl);
    const type_declaration* d = rd.decl("t");
    Ctype::check_abbreviation_recursion(rd.env, rd.path("t"), d->type_params, d->type_manifest);
  };
  Arena::mark m = Arena::position();
  check();
  std::size_t released = Arena::bytes_used() - m.used;
  Arena::release_to(m);
  constexpr std::size_t block = 4096;
  std::vector<unsigned char*> blocks;
  for (std::size_t n = 0; n < released + block; n += block) {
    blocks.push_back(static_cast<unsigned char*>(Arena::allocate(block, 8)));
    std::memset(blocks.back(), 0x5A, block);
  }
  check();
  for (unsigned char* b : blocks)
    ASSERT_TRUE(std::all_of(b, b + block, [](unsigned char c) { return c == 0x5A; }));
  Arena::release_to(m);
}

// Every cell of the algebra is put back by the guard, the hooks included.
TEST_F(Expand, TheGuardRestoresTheAlgebraCells) {
  Env::env env_before = Ctype::previous_env;
  memo_cell* abbrevs_before = Ctype::current_abbreviations;
  {
    test_support::Typing_state_guard scope;
    reader rd;
    rd.declare("type t = int");
    Ctype::expand_head_abbrevs(rd.env, rd.read("t"));
    EXPECT_EQ(Ctype::previous_env, rd.env);
    Ctype::current_abbreviations = new_memo_cell();
    Ctype::type_changed = true;
    Ctype::largest_supertype_warning = true;
    Ctype::check_occurrences_at_every_step = true;
    Ctype::universal_pairs.push_back({});
    Ctype::free_variables_found.push_back({rd.read("'a"), true});
    Ctype::unify_hook = [](Env::env, type_expr*, type_expr*) { throw Ctype::Unify(); };
  }
  EXPECT_EQ(Ctype::previous_env, env_before);
  EXPECT_EQ(Ctype::current_abbreviations, abbrevs_before);
  EXPECT_FALSE(Ctype::type_changed);
  EXPECT_FALSE(Ctype::largest_supertype_warning);
  EXPECT_FALSE(Ctype::check_occurrences_at_every_step);
  EXPECT_TRUE(Ctype::universal_pairs.empty());
  EXPECT_TRUE(Ctype::free_variables_found.empty());
  // The restored hook is the unifier's: the parameter unifies with the
  // argument while the body is instantiated.
  r.declare("type 'a id = 'a");
  type_expr* i = r.read("int");
  EXPECT_EQ(repr(Ctype::expand_head_abbrevs(r.env, Ctype::new_constructor_type(r.path("id"), {i}))), i);
}

TEST_F(Expand, PrincipalModeKeepsParameterlessMemosPerNode) {
  r.declare("type t = int list");
  Clflags::principal = true;
  type_expr* t1 = r.read("t");
  type_expr* t2 = r.read("t");
  type_expr* e1 = Ctype::expand_head_abbrevs(r.env, t1);
  EXPECT_NE(Btype::find_memo_expansion(r.path("t"), t1->desc->memo()->contents), nullptr);
  EXPECT_NE(Ctype::expand_head_abbrevs(r.env, t2), e1);
  Clflags::principal = false;
  EXPECT_EQ(Ctype::abbreviation_memo_for(r.path("t"), {}, t1->desc->memo()), Ctype::simple_abbrevs);
}

TEST_F(Expand, WhatCannotExpand) {
  r.declare("type abs");
  type_expr* f = r.read("int -> int");
  EXPECT_THROW(Ctype::try_expand_once(r.env, f), Ctype::Cannot_expand);
  EXPECT_EQ(Ctype::expand_head_abbrevs(r.env, f), f);
  type_expr* a = r.read("abs");
  EXPECT_THROW(Ctype::try_expand_head(r.env, a), Ctype::Cannot_expand);
  EXPECT_EQ(Ctype::expand_head_for_unification(r.env, a), a);
  EXPECT_FALSE(Ctype::abbreviation_expands_safely(r.env, a));
  EXPECT_THROW(Ctype::expand_abbreviation_once_or_fail(r.env, a), std::logic_error);
  type_expr* body = r.scheme("'p list");
  EXPECT_THROW(Ctype::apply_type_function(r.env, {r.var("p")}, body,
                                          {Predef::int_type, Predef::int_type}),
               Ctype::Cannot_apply);
  type_expr* app = Ctype::apply_type_function(r.env, {r.var("p")}, body, {Predef::int_type});
  EXPECT_EQ(repr(repr(app)->desc->args()[0]), Predef::int_type);
}

TEST_F(Expand, ClosedVariantAbbreviationNamesItsExpansion) {
  r.declare("type v = [ `A | `B of int ]");
  type_expr* e = Ctype::expand_head_abbrevs(r.env, r.read("v"));
  ASSERT_EQ(e->desc->tag(), desc_tag::Tvariant);
  ASSERT_NE(e->desc->row()->row_name, nullptr);
  EXPECT_TRUE(Path::equal(e->desc->row()->row_name->path, r.path("v")));
}

TEST_F(Expand, DeclarationConstraintsAreEnforced) {
  r.declare("type 'a c = 'a constraint 'a = int");
  EXPECT_NO_THROW(Ctype::enforce_declaration_constraints(r.env, r.read("int c")));
  EXPECT_THROW(Ctype::enforce_declaration_constraints(r.env, r.read("string c")), Ctype::Unify);
}

// The cyclic-abbreviation check: (declaration, rejected without -rectypes,
// rejected with it).
struct cyclic_case {
  const char* decl;
  bool without, with;
};

TEST_F(Expand, CyclicAbbreviations) {
  const cyclic_case cases[] = {
      {"type t = t list", true, false},
      {"type t = t", true, true},
      {"type t = < m : t >", false, false},
      {"type t = [ `A of t ]", false, false},
      {"type t = int * t", true, false},
      {"type 'a t = 'a t list", true, false},
      {"type t = int list", false, false},
  };
  for (const cyclic_case& c : cases) {
    for (bool rectypes : {false, true}) {
      reader rd;
      rd.declare(c.decl);
      Clflags::recursive_types = rectypes;
      const type_declaration* d = rd.decl("t");
      bool rejected = false;
      try {
        Ctype::check_abbreviation_recursion(rd.env, rd.path("t"), d->type_params,
                                            d->type_manifest);
      } catch (const Ctype::Recursive_abbrev&) {
        rejected = true;
      }
      EXPECT_EQ(rejected, rectypes ? c.with : c.without) << c.decl << " rectypes=" << rectypes;
      EXPECT_EQ(Ctype::simple_abbrevs->contents->tag, memo_tag::Mnil);
    }
  }
}

// The occur check of 'a: (type, fails without -rectypes, fails with it).
struct occur_case {
  const char* type;
  bool without, with;
};

TEST_F(Expand, OccurCheck) {
  r.declare("type 'x k = int and 'x id = 'x and 'x tup = 'x * int");
  const occur_case cases[] = {
      {"'a list", true, false},  {"int", false, false},      {"'a k", false, false},
      {"< m : 'a >", false, false}, {"[ `A of 'a ]", false, false}, {"'a * int", true, false},
      {"'a id", true, true},     {"'a tup", true, false},   {"'a id list", true, false},
  };
  type_expr* a = r.var("a");
  for (const occur_case& c : cases) {
    type_expr* t = r.read(c.type);
    for (bool rectypes : {false, true}) {
      Clflags::recursive_types = rectypes;
      bool failed = false;
      try {
        Ctype::occur_check(r.env, a, t);
      } catch (const Ctype::Unify& u) {
        EXPECT_TRUE(u.tr.empty());
        failed = true;
      }
      EXPECT_EQ(failed, rectypes ? c.with : c.without) << c.type << " rectypes=" << rectypes;
    }
  }
}

// Paths longer than the part the walk scans one frame at a time: a variable
// at the bottom of 40 constructors, a cycle through them, and neither.
TEST_F(Expand, OccurCheckOnDeepPaths) {
  r.declare("type 'x id = 'x");
  auto nest = [](const std::string& inner, const char* ctor) {
    std::string t = inner;
    for (int i = 0; i < 40; i++) t = "(" + t + ") " + ctor;
    return t;
  };
  type_expr* a = r.var("a");
  Clflags::recursive_types = false;
  EXPECT_THROW(Ctype::occur_check(r.env, a, r.read(nest("'a", "list"))), Ctype::Unify);
  EXPECT_THROW(Ctype::occur_check(r.env, a, r.read(nest("'a", "id"))), Ctype::Unify);
  EXPECT_NO_THROW(Ctype::occur_check(r.env, a, r.read(nest("int", "list"))));
  EXPECT_NO_THROW(Ctype::occur_check(r.env, a, r.read(nest("int", "id"))));
  EXPECT_THROW(Ctype::occur_check(r.env, a, r.read("(" + nest("'e", "list") + " as 'e)")), Ctype::Unify);
}

// A cyclic type met without -rectypes (one the checks would have refused):
// the walk would never end; it counts as an occurrence instead.
TEST_F(Expand, OccurCheckEndsOnACycle) {
  type_expr* cyc = r.read("(int -> 'e as 'e)");
  EXPECT_THROW(Ctype::occur_check(r.env, r.var("a"), cyc), Ctype::Unify);
  EXPECT_FALSE(Ctype::occurs_in(r.var("a"), cyc));
}

TEST_F(Expand, OccursInLooksEverywhere) {
  type_expr* a = r.var("a");
  type_expr* t = r.read("int * < m : 'a -> int >");
  EXPECT_TRUE(Ctype::occurs_in(a, t));
  EXPECT_FALSE(Ctype::occurs_in(a, r.read("int * 'b")));
  EXPECT_GE(t->level, 0);
}

// Past a few nodes the search marks what it visits: a variable deep in a
// large type is still found, and a type whose nodes are shared along many
// paths (2^30 here) is searched in as many steps as it has nodes.
TEST_F(Expand, OccursInOnLargeAndSharedTypes) {
  type_expr* a = r.var("a");
  std::string deep = "'a", shared = "'a";
  for (int i = 0; i < 40; ++i) deep = "(int * " + deep + ")";
  for (int i = 0; i < 30; ++i) shared = "((" + shared + ") as 's" + std::to_string(i) + ") * 's" + std::to_string(i);
  EXPECT_TRUE(Ctype::occurs_in(a, r.read(deep)));
  type_expr* dag = r.read(shared);
  EXPECT_TRUE(Ctype::occurs_in(a, dag));
  EXPECT_FALSE(Ctype::occurs_in(r.var("b"), dag));
  EXPECT_GE(dag->level, 0);
}

// The occur check visits each node of a shared type once (a walk of every
// path through this one would not end) and leaves no mark behind. (The
// compiler's deep types are the end-to-end cases': this test keeps the node
// count low, which bounds the walk of the cyclic type above.)
TEST_F(Expand, OccurCheckOnSharedTypes) {
  Clflags::recursive_types = false;
  std::string shared = "'a";
  for (int i = 0; i < 60; ++i) shared = "((" + shared + ") as 's" + std::to_string(i) + ") * 's" + std::to_string(i);
  type_expr* dag = r.read(shared);
  EXPECT_THROW(Ctype::occur_check(r.env, r.var("a"), dag), Ctype::Unify);
  EXPECT_NO_THROW(Ctype::occur_check(r.env, r.var("b"), dag));
  EXPECT_GE(dag->level, 0);
}

}  // namespace
