// Unification: successes and failures with their exact traces (arrows,
// tuples, constructors, abbreviations, labels, objects with open and closed
// rows, polymorphic variants with fixed, closed and conjunctive rows,
// universal variables, constrained and overloaded types), the special entry
// points, backtracking on exceptions other than Unify, and inputs deeper than
// an ordinary stack.
#include "common/sanitizer.h"
#include <random>

#include "tests/unit/typing/ctype_support.h"
#include "typing/types/predef.h"

using namespace ctype_test;

namespace {

using pairs = Ctype::trace;

struct Unify : Algebra {
  // The trace of a failing unification (fails the test when it succeeds).
  pairs failure(type_expr* a, type_expr* b) {
    try {
      Ctype::unify_types_fresh(r.env, a, b);
    } catch (const Ctype::Unify& u) {
      return u.tr;
    }
    ADD_FAILURE() << "unification succeeded";
    return {};
  }
  // The expanded form of a trace over types without abbreviations.
  pairs expanded(const pairs& raw) {
    pairs e;
    for (auto [a, b] : raw) {
      e.emplace_back(repr(a), repr(a));
      e.emplace_back(repr(b), repr(b));
    }
    return e;
  }
  void unify(type_expr* a, type_expr* b) { Ctype::unify_types_fresh(r.env, a, b); }
  const row_desc* row_of(type_expr* t) { return Btype::row_representative(repr(t)->desc->row()); }
  std::vector<std::string> tags(const row_desc* row) {
    std::vector<std::string> l;
    for (auto& [lbl, f] : row->row_fields)
      if (Btype::row_field_representative(f)->tag != row_field_tag::Rabsent) l.push_back(lbl);
    std::sort(l.begin(), l.end());
    return l;
  }
};

TEST_F(Unify, VariablesAndStructures) {
  type_expr* a = r.var("a");
  type_expr* t = r.read("'b -> int * 'c");
  unify(a, t);
  EXPECT_EQ(repr(a), t);
  type_expr* u = r.read("string -> 'd");
  unify(t, u);
  EXPECT_EQ(repr(r.var("b"))->desc->tag(), desc_tag::Tconstr);
  EXPECT_EQ(repr(r.var("d"))->desc->tag(), desc_tag::Ttuple);
  // Two nodes with one representative: nothing happens.
  unify(a, t);
  // Two nullary constructors of one path link directly.
  r.declare("type abs");
  type_expr* x = r.read("abs");
  type_expr* y = r.read("abs");
  unify(x, y);
  EXPECT_EQ(repr(x), y);
}

// Two variables are linked without a snapshot of their own: the link and
// the lowered level are those of the general path, and a backtrack to a
// snapshot taken before them undoes both.
TEST_F(Unify, TwoVariablesLinkAndLowerAndAreUndoneByAnOuterBacktrack) {
  for (bool through_variable : {false, true}) {
    type_expr* low = Ctype::new_variable_at_level(3);
    type_expr* high = Ctype::new_variable_at_level(7);
    Btype::snapshot snap = Btype::take_snapshot();
    if (through_variable)
      Ctype::unify_variable(r.env, low, high);
    else
      Ctype::unify_types(r.env, high, low);
    EXPECT_EQ(repr(low), repr(high)) << through_variable;
    EXPECT_EQ(repr(low)->level, 3) << through_variable;
    Btype::backtrack(snap);
    EXPECT_EQ(repr(low), low) << through_variable;
    EXPECT_EQ(repr(high), high) << through_variable;
    EXPECT_EQ(high->level, 7) << through_variable;
  }
}

// The pairs that unify_types links without its steps (two variables, a
// variable and a constant constructor either way round, two constant
// constructors of one path) end as the general path leaves them: the same
// node becomes the representative, at the same level, and no node is made.
TEST_F(Unify, PairsLinkedDirectlyEndAsTheGeneralPathLeavesThem) {
  r.declare("type abs");
  auto make = [&](char kind, int level) {
    type_expr* t = kind == 'v' ? Ctype::new_variable_at_level(level) : r.read("abs");
    t->level = level;
    return t;
  };
  // Levels past the declaration's stamp, so that lowering sets a level.
  int low = Ctype::current_level, high = low + 4;
  for (std::string kinds : {"vv", "vc", "cv", "cc"}) {
    for (std::pair<int, int> levels : {std::pair{low, high}, std::pair{high, low}}) {
      int l1 = levels.first, l2 = levels.second;
      std::string text = kinds + " " + std::to_string(l1) + " " + std::to_string(l2);
      struct outcome {
        bool first_represents;
        int level;
        int nodes;
      };
      auto run = [&](bool direct) {
        type_expr* a = make(kinds[0], l1);
        type_expr* b = make(kinds[1], l2);
        int before = Btype::node_counter();
        if (direct)
          Ctype::unify_types(r.env, a, b);
        else
          Ctype::unify_types_fresh(r.env, a, b);
        EXPECT_EQ(repr(a), repr(b)) << text;
        return outcome{repr(a) == a, repr(a)->level, Btype::node_counter() - before};
      };
      outcome d = run(true), g = run(false);
      EXPECT_EQ(d.first_represents, g.first_represents) << text;
      EXPECT_EQ(d.level, g.level) << text;
      EXPECT_EQ(d.level, low) << text;
      EXPECT_EQ(d.nodes, g.nodes) << text;
    }
  }
}

// A fresh variable unified with a type lowers it as unify_variable does,
// whether it only lowers levels in place or has to unify: plain types, an
// abbreviation newer than the variable (expanded), an abstract type newer
// than it (an escape), a type cyclic through a phantom abbreviation, and
// types around and past the size the in-place walk looks at (64 nodes), in
// width and in depth. Each case is built twice, once for each function, and
// both must leave the same levels, make the same number of nodes and fail
// alike.
TEST_F(Unify, FreshVariableLowersAsItsUnification) {
  int before = Ctype::current_level;
  r.declare("type newer and 'a phantom = int and abbrev = int list");
  // A tuple of N variables and its arrow to 'v: N + 3 nodes.
  auto wide = [](int n) {
    std::string t = "'x0";
    for (int i = 1; i < n; ++i) t += " * 'x" + std::to_string(i);
    return t + " -> 'v";
  };
  // A chain of N arrows ending in int: 2N + 1 nodes.
  auto deep = [](int n) {
    std::string t = "int";
    for (int i = 0; i < n; ++i) t = "'y" + std::to_string(i) + " -> " + t;
    return t;
  };
  const std::vector<std::string> cases = {
      "'a",     "int",    "'a -> 'b * int list", "abbrev -> 'a", "'a * newer", "cycle",
      wide(40), wide(61), wide(62),              wide(200),      deep(31),     deep(32),
      deep(100),
  };
  struct outcome {
    std::vector<int> levels;  // along a walk of the representatives
    int nodes_made;
    std::size_t trace_size;  // 0: no failure
    bool trace_starts_at_variable;
    bool variable_linked;
  };
  auto levels_of = [&](type_expr* t) {
    std::vector<int> l;
    std::vector<type_expr*> seen;
    std::function<void(type_expr*)> walk = [&](type_expr* n) {
      n = repr(n);
      if (std::find(seen.begin(), seen.end(), n) != seen.end()) return;
      seen.push_back(n);
      l.push_back(n->level);
      Btype::iter_subtypes(walk, n);
    };
    walk(t);
    return l;
  };
  auto run = [&](const std::string& text, bool fresh) {
    // Each twin starts with new variables and no expansion memorised.
    r.vars.clear();
    Btype::forget_all_abbrev_memos();
    Ctype::enter_definition_level();
    type_expr* t;
    if (text == "cycle") {
      t = r.read("'c");
      Ctype::unify_types(r.env, t, r.read("'c phantom"));
    } else {
      t = r.read(text);
    }
    Ctype::leave_definition_level();
    type_expr* v = Ctype::new_variable_at_level(before);
    int nodes = Btype::node_counter();
    outcome o{{}, 0, 0, false, false};
    try {
      if (fresh)
        Ctype::unify_fresh_variable(r.env, v, t);
      else
        Ctype::unify_variable(r.env, v, t);
    } catch (const Ctype::Unify& u) {
      o.trace_size = u.tr.size();
      o.trace_starts_at_variable = !u.tr.empty() && u.tr[0].first == v;
    }
    o.nodes_made = Btype::node_counter() - nodes;
    o.levels = levels_of(t);
    o.variable_linked = repr(v) != v;
    return o;
  };
  for (const std::string& text : cases) {
    outcome general = run(text, false);
    outcome fresh = run(text, true);
    EXPECT_EQ(fresh.levels, general.levels) << text;
    EXPECT_EQ(fresh.nodes_made, general.nodes_made) << text;
    EXPECT_EQ(fresh.trace_size, general.trace_size) << text;
    EXPECT_EQ(fresh.trace_starts_at_variable, general.trace_starts_at_variable) << text;
    for (int l : fresh.levels) EXPECT_TRUE(l <= before || fresh.trace_size > 0) << text;
    if (text == "'a * newer") {
      EXPECT_GT(fresh.trace_size, 0u);
    }
    // The in-place form leaves its variable unread and unlinked.
    if (text == "'a -> 'b * int list") {
      EXPECT_FALSE(fresh.variable_linked);
    }
  }
}

// The occur check of a type without sub-nodes answers at once, as the walk.
TEST_F(Unify, OccurCheckOfLeaves) {
  type_expr* v = r.var("v");
  EXPECT_THROW(Ctype::occur_check(r.env, v, v), Ctype::Unify);
  EXPECT_NO_THROW(Ctype::occur_check(r.env, v, r.var("w")));
  EXPECT_NO_THROW(Ctype::occur_check(r.env, v, r.read("int")));
  EXPECT_THROW(Ctype::occur_check(r.env, v, r.read("'v list")), Ctype::Unify);
  EXPECT_THROW(unify(v, r.read("'v * int")), Ctype::Unify);
  Ctype::type_changed = false;
  Ctype::occur_check(r.env, v, r.read("bool"));
  EXPECT_FALSE(Ctype::type_changed);
}

TEST_F(Unify, FailureTraces) {
  type_expr* a = r.var("a");
  type_expr* al = r.read("'a list");
  EXPECT_EQ(failure(a, al), expanded({{a, al}}));

  type_expr* f1 = r.read("int -> int");
  type_expr* f2 = r.read("int -> bool");
  EXPECT_EQ(failure(f1, f2), expanded({{f1, f2}, {f1->desc->t2(), f2->desc->t2()}}));
  EXPECT_EQ(repr(f1), f1);  // the link of the failed step is taken back

  type_expr* t2 = r.read("int * int");
  type_expr* i = r.read("int");
  EXPECT_EQ(failure(t2, i), expanded({{t2, i}}));
  type_expr* t3 = r.read("int * int * int");
  EXPECT_EQ(failure(t2, t3), expanded({{t2, t3}}));

  // Inner pairs come outermost first.
  type_expr* n1 = r.read("(int -> 'x) list");
  type_expr* n2 = r.read("(int -> float * bool) list");
  type_expr* n3 = r.read("(int -> float * int) list");
  unify(n1, n2);
  type_expr* tup2 = repr(repr(n2->desc->args()[0])->desc->t2());
  type_expr* tup3 = repr(repr(n3->desc->args()[0])->desc->t2());
  EXPECT_EQ(failure(n1, n3), expanded({{repr(n1), n3},
                                       {repr(n2->desc->args()[0]), repr(n3->desc->args()[0])},
                                       {tup2, tup3},
                                       {tup2->desc->args()[1], tup3->desc->args()[1]}}));
}

TEST_F(Unify, AbbreviationsSurviveAndShowTheirExpansion) {
  r.declare("type t = int list");
  for (bool abbrev_right : {true, false}) {
    type_expr* l = r.read("int list");
    type_expr* t = r.read("t");
    if (abbrev_right)
      unify(l, t);
    else
      unify(t, l);
    EXPECT_EQ(repr(l), t);
    EXPECT_EQ(repr(t), t);
  }
  type_expr* t = r.read("t");
  type_expr* b = r.read("bool");
  pairs tr = failure(t, b);
  ASSERT_EQ(tr.size(), 2u);
  EXPECT_EQ(tr[0].first, t);
  EXPECT_EQ(tr[0].second->desc->tag(), desc_tag::Tconstr);
  EXPECT_TRUE(Path::equal(tr[0].second->desc->path(), Predef::list_path));
  EXPECT_EQ(tr[1], std::make_pair(b, b));
}

TEST_F(Unify, Labels) {
  type_expr* lab = r.read("x:int -> int");
  EXPECT_EQ(failure(lab, r.read("int -> int")).size(), 2u);
  Clflags::classic = true;
  EXPECT_NO_THROW(unify(r.read("x:int -> int"), r.read("int -> int")));
  EXPECT_THROW(unify(r.read("?x:int -> int"), r.read("int option -> int")), Ctype::Unify);
  EXPECT_THROW(unify(r.read("?x:int -> int"), r.read("?y:int -> int")), Ctype::Unify);
}

// The sorted fields of a chain are those of the library's list sort of the
// fields from the last to the first, equal labels included (the baseline is
// computed here from the chain itself).
TEST_F(Unify, SortedObjectFieldsFollowTheListSort) {
  std::vector<std::vector<std::string>> cases = {
      {},
      {"a"},
      {"a", "b", "c"},
      {"c", "b", "a"},
      {"m10", "m2", "m1", "m100", "m1000", "m10000"},
      {"abcd", "abcde", "abc", "abce", "ab"},
      {"b", "a", "b", "a", "b"},
      {"x", "\xe9t\xe9", "y", std::string("a\0", 2), "a", ""},
  };
  std::mt19937 rng(7);
  for (int n : {50, 1000}) {
    std::vector<std::string> l;
    for (int i = 0; i < n; ++i) l.push_back("m" + std::to_string(rng() % (2 * n)));
    cases.push_back(l);
  }
  for (const auto& labels : cases) {
    type_expr* chain = Ctype::new_type(Tnil());
    for (auto it = labels.rbegin(); it != labels.rend(); ++it)
      chain = Ctype::new_type(Tfield(*it, Fpresent(), Ctype::new_variable(), chain));
    Ctype::field_list last_first;
    for (type_expr* t = chain; t->desc->tag() == desc_tag::Tfield; t = t->desc->t2())
      last_first.insert(last_first.begin(), {t->desc->name(), t->desc->kind(), t->desc->t1()});
    auto expected = Ctype::sort_list(
        last_first, [](const Ctype::field& a, const Ctype::field& b) { return a.label < b.label; });
    auto [fields, rest] = Ctype::sorted_object_fields(chain);
    EXPECT_EQ(rest->desc->tag(), desc_tag::Tnil);
    ASSERT_EQ(fields.size(), expected.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ(fields[i].label, expected[i].label) << i;
      EXPECT_EQ(fields[i].type, expected[i].type) << fields[i].label;
    }
  }
}

TEST_F(Unify, OpenObjectsMergeTheirMethods) {
  type_expr* o1 = r.read("< a : int; .. >");
  type_expr* o2 = r.read("< b : bool; .. >");
  unify(o1, o2);
  for (type_expr* o : {o1, o2}) {
    auto [fields, rest] = Ctype::sorted_object_fields(Ctype::fields_of_object(o));
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].label, "a");
    EXPECT_EQ(fields[1].label, "b");
    EXPECT_EQ(rest->desc->tag(), desc_tag::Tvar);
  }
  type_expr* o3 = r.read("< a : 'p; b : 'q >");
  unify(o1, o3);
  EXPECT_EQ(repr(r.var("p"))->desc->tag(), desc_tag::Tconstr);
  EXPECT_FALSE(Ctype::object_row_is_open(o1));
}

TEST_F(Unify, ObjectFailures) {
  type_expr* o1 = r.read("< m : int; .. >");
  type_expr* o2 = r.read("< m : bool; .. >");
  pairs tr = failure(o1, o2);
  // Objects, then one-method fragments, then the method types (polymorphic
  // wrappers without variables), then the clash.
  ASSERT_EQ(tr.size(), 8u);
  EXPECT_EQ(tr[0], std::make_pair(o1, o1));
  EXPECT_EQ(tr[1], std::make_pair(o2, o2));
  EXPECT_EQ(tr[2].first->desc->tag(), desc_tag::Tfield);
  EXPECT_EQ(tr[2].first->desc->name(), "m");
  EXPECT_EQ(tr[3].first->desc->t1(), repr(o2)->desc->t1()->desc->t1());
  EXPECT_EQ(tr[4].first, repr(o1)->desc->t1()->desc->t1());
  EXPECT_EQ(tr[4].first->desc->tag(), desc_tag::Tpoly);
  EXPECT_EQ(tr[6].first, tr[4].first->desc->t1());
  EXPECT_TRUE(Path::equal(tr[7].first->desc->path(), Predef::bool_path));

  // A closed object receives no method...
  type_expr* closed = r.read("< n : int >");
  type_expr* has_m = r.read("< m : int; .. >");
  pairs tc = failure(has_m, closed);
  ASSERT_EQ(tc.size(), 4u);
  EXPECT_EQ(tc[2].first->desc->tag(), desc_tag::Tfield);
  EXPECT_EQ(tc[2].first->desc->name(), "m");
  EXPECT_EQ(tc[3].first->desc->tag(), desc_tag::Tnil);
  // ...unless the method is still undecided (private): it is removed.
  type_expr* priv = r.read("< m : int; .. >");
  type_expr* f = priv->desc->t1();
  field_kind_cell* cell = new_field_kind_cell();
  f->desc = Tfield("m", Fvar(cell), f->desc->t1(), f->desc->t2());
  unify(priv, r.read("< n : int >"));
  ASSERT_NE(cell->contents, nullptr);
  EXPECT_EQ(cell->contents->tag, field_kind_tag::Fabsent);
}

TEST_F(Unify, OpenVariantRowsMerge) {
  type_expr* v1 = r.read("[> `A of int ]");
  type_expr* v2 = r.read("[> `B ]");
  unify(v1, v2);
  EXPECT_EQ(tags(row_of(v1)), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(tags(row_of(v2)), (std::vector<std::string>{"A", "B"}));
  EXPECT_FALSE(row_of(v1)->row_closed);
  // An upper bound drops what the exact side lacks.
  type_expr* lower = r.read("[< `A | `B ]");
  unify(lower, r.read("[ `A ]"));
  EXPECT_EQ(tags(row_of(lower)), std::vector<std::string>{"A"});
  // Two rows with one row variable unify without looking at the tags.
  type_expr* same = r.read("[> `C ]");
  type_expr* alias = Ctype::new_type(Tvariant(make_row(
      {{"D", Rpresent(nullptr)}}, same->desc->row()->row_more, false, false, nullptr)));
  type_expr* more = same->desc->row()->row_more;
  unify(same, alias);
  EXPECT_EQ(repr(same), alias);
  EXPECT_EQ(repr(more), more);
  EXPECT_EQ(tags(row_of(alias)), std::vector<std::string>{"D"});
}

TEST_F(Unify, ClosedVariantFailures) {
  type_expr* v1 = r.read("[ `A | `B ]");
  type_expr* v2 = r.read("[ `B | `C ]");
  pairs tr = failure(v1, v2);
  ASSERT_EQ(tr.size(), 4u);
  EXPECT_EQ(tr[0].first, v1);
  EXPECT_EQ(tr[1].first, v2);
  const row_desc* x = tr[2].first->desc->row();  // the tag row2 cannot take, on the left
  const row_desc* e = tr[3].first->desc->row();  // the closed row2, empty, on the right
  EXPECT_EQ(tags(x), std::vector<std::string>{"A"});
  EXPECT_FALSE(x->row_closed);
  EXPECT_TRUE(e->row_closed);
  EXPECT_TRUE(e->row_fields.empty());
  // No tag in common and both closed: the empty-type seed.
  pairs te = failure(r.read("[ `A ]"), r.read("[ `B ]"));
  ASSERT_EQ(te.size(), 4u);
  for (int k : {2, 3}) {
    EXPECT_TRUE(te[k].first->desc->row()->row_closed);
    EXPECT_TRUE(te[k].first->desc->row()->row_fields.empty());
  }
}

TEST_F(Unify, FixedRowsReceiveNoTags) {
  type_expr* fixed = r.read("[> `A ]");
  Type_reader::fix_row(fixed);
  type_expr* other = r.read("[> `B ]");
  pairs tr = failure(fixed, other);
  ASSERT_EQ(tr.size(), 4u);
  const row_desc* e = tr[2].first->desc->row();
  const row_desc* x = tr[3].first->desc->row();
  EXPECT_TRUE(e->row_closed);
  EXPECT_TRUE(e->row_fields.empty());
  EXPECT_EQ(tags(x), std::vector<std::string>{"B"});
  // The fixed row keeps its own row variable when the other side adds nothing.
  type_expr* fixed2 = r.read("[> `A ]");
  Type_reader::fix_row(fixed2);
  type_expr* more = fixed2->desc->row()->row_more;
  unify(r.read("[> `A ]"), fixed2);
  EXPECT_EQ(repr(more)->desc->tag(), desc_tag::Tvar);
}

TEST_F(Unify, ConjunctiveRowFields) {
  type_expr* v1 = r.read("[< `A of int ]");
  type_expr* v2 = r.read("[< `A of bool ]");
  unify(v1, v2);
  const row_field* f = Btype::row_field_of_label("A", row_of(v1));
  ASSERT_EQ(f->tag, row_field_tag::Reither);
  ASSERT_EQ(f->args.size(), 2u);
  EXPECT_NE(repr(f->args[0]), repr(f->args[1]));  // kept apart, not unified
  // Deciding the tag with an argument unifies every conjunct with it.
  type_expr* v3 = r.read("[< `A of int ]");
  const row_field* e3 = v3->desc->row()->row_fields[0].second;
  pairs tr = failure(v3, r.read("[ `A of bool ]"));
  ASSERT_EQ(tr.size(), 6u);
  EXPECT_EQ(tr[2].first->desc->row()->row_fields.size(), 1u);  // one-tag fragments
  EXPECT_EQ(e3->cell->contents, nullptr);                   // the decision is taken back
  // The conjunction of int and bool cannot be present with int.
  EXPECT_THROW(unify(v1, r.read("[> `A of int ]")), Ctype::Unify);
  EXPECT_EQ(Btype::row_field_of_label("A", row_of(v1))->tag, row_field_tag::Reither);
  type_expr* v4 = r.read("[< `B of int ]");
  unify(v4, r.read("[< `B of int ]"));
  unify(v4, r.read("[> `B of int ]"));
  EXPECT_EQ(Btype::row_field_of_label("B", row_of(v4))->tag, row_field_tag::Rpresent);
}

TEST_F(Unify, TagHashClashBacktracksTheGraph) {
  // "B\x01" and "A\xe0" hash alike: 223 * 66 + 1 = 223 * 65 + 224.
  std::string l1 = "B\x01", l2 = "A\xe0";
  ASSERT_EQ(Btype::variant_tag_hash(l1), Btype::variant_tag_hash(l2));
  auto variant = [](const std::string& l) {
    return Ctype::new_type(
        Tvariant(make_row({{l, Rpresent(nullptr)}}, Ctype::new_variable(), false, false, nullptr)));
  };
  type_expr* x = r.var("x");
  type_expr* t1 = Ctype::new_type(Ttuple({x, variant(l1)}));
  type_expr* t2 = Ctype::new_type(Ttuple({r.read("int"), variant(l2)}));
  try {
    unify(t1, t2);
    FAIL();
  } catch (const Ctype::Tags& e) {
    EXPECT_EQ(e.l1, l2);  // the second row's tag first
    EXPECT_EQ(e.l2, l1);
  }
  EXPECT_EQ(repr(x), x);  // the link made before the clash is undone
  EXPECT_EQ(repr(t1), t1);
  EXPECT_EQ(t1->desc->tag(), desc_tag::Ttuple);
}

TEST_F(Unify, UniversalVariables) {
  EXPECT_NO_THROW(unify(r.read("< m : 'a. 'a -> 'a >"), r.read("< m : 'b. 'b -> 'b >")));
  EXPECT_THROW(unify(r.read("< m : 'a. 'a -> 'a >"), r.read("< m : 'b 'c. 'b -> 'c >")),
               Ctype::Unify);
  EXPECT_THROW(unify(r.read("< m : 'a. 'a -> 'a >"), r.read("< m : int -> int >")), Ctype::Unify);
  // A universal variable may not escape into a plain variable.
  type_expr* poly = r.read("< m : 'a. 'a -> 'v >");
  type_expr* u = repr(poly->desc->t1())->desc->t1()->desc->args()[0];
  pairs tr = failure(r.var("v"), Ctype::new_type(Ttuple({u})));
  ASSERT_FALSE(tr.empty());
  EXPECT_EQ(tr.back().first->desc->tag(), desc_tag::Tvar);

  // Paired variables: once linked, a different partner fails.
  type_expr* u1 = Ctype::new_type(Tunivar());
  type_expr* u2 = Ctype::new_type(Tunivar());
  type_expr* u3 = Ctype::new_type(Tunivar());
  auto cell = [] { return Arena::make<Btype::univar_cell>(Btype::univar_cell{nullptr}); };
  Ctype::univar_family f1{{u1, cell()}}, f2{{u2, cell()}, {u3, cell()}};
  Ctype::univar_pairing pairing{{f1, f2}, {f2, f1}};
  EXPECT_NO_THROW(Ctype::unify_universal_variables(u1, u2, pairing));
  EXPECT_NO_THROW(Ctype::unify_universal_variables(u1, u2, pairing));
  EXPECT_THROW(Ctype::unify_universal_variables(u1, u3, pairing), Ctype::Unify);
  EXPECT_THROW(Ctype::unify_universal_variables(u1, u2, {}), Ctype::Unify);
}

TEST_F(Unify, ExtendedEditionForms) {
  type_expr* body = r.read("'k -> int");
  type_expr* k = Ctype::new_type(Tkonst({konst_elem{r.var("k"), nullptr}}, body));
  type_expr* v = r.var("w");
  unify(v, k);
  EXPECT_EQ(repr(v), k);
  unify(k, k);
  EXPECT_THROW(unify(k, r.read("int -> int")), Ctype::Unify);
  type_expr* p = Ctype::new_type(Tpath(Path::Pident(Ident::create_fresh("x"))));
  EXPECT_THROW(unify(p, r.read("int")), Ctype::Unify);
  type_expr* o1 = Ctype::new_type(Toverload(r.read("int"), {r.read("int"), r.read("bool")}));
  type_expr* o2 = Ctype::new_type(Toverload(r.read("int"), {r.read("int"), r.read("bool")}));
  Type_reader::make_generic(o1);
  Type_reader::make_generic(o2);
  unify(o1, o2);
  EXPECT_NE(repr(o1), repr(o2));  // equal overloads are not linked
}

TEST_F(Unify, SplitFunctionAndMethods) {
  type_expr* v = r.var("f");
  auto [a, res] = Ctype::split_function_type(r.env, v, "x");
  type_expr* arrow = repr(v);
  ASSERT_EQ(arrow->desc->tag(), desc_tag::Tarrow);
  EXPECT_EQ(arrow->desc->name(), "x");
  EXPECT_EQ(arrow->desc->commu()->tag, commutable_tag::Cok);
  EXPECT_EQ(arrow->desc->t1(), a);
  EXPECT_EQ(Ctype::split_function_type(r.env, v, "x").second, res);
  EXPECT_THROW(Ctype::split_function_type(r.env, v, "y"), Ctype::Unify);
  EXPECT_THROW(Ctype::split_function_type(r.env, r.read("int"), ""), Ctype::Unify);

  type_expr* o = r.var("o");
  type_expr* m = Ctype::find_method_type(r.env, "m", Asttypes::private_flag::Public, o);
  EXPECT_EQ(Ctype::find_method_type(r.env, "m", Asttypes::private_flag::Public, o), m);
  EXPECT_TRUE(Ctype::object_row_is_open(repr(o)));
  EXPECT_THROW(Ctype::find_method_type(r.env, "m", Asttypes::private_flag::Public,
                                       r.read("< n : int >")),
               Ctype::Unify);
  self_meths meths;
  auto e1 = Ctype::find_or_add_self_method(r.env, "m", Asttypes::private_flag::Public, &meths, o);
  auto e2 = Ctype::find_or_add_self_method(r.env, "m", Asttypes::private_flag::Public, &meths, o);
  EXPECT_EQ(e1.first, e2.first);
  EXPECT_EQ(e1.second, m);
}

// Unifying a structure with a type that contains it: the fast form links
// without looking and must come to the careful form's answer, by replaying.
TEST_F(Unify, AStructureInsideTheOtherSideFailsInBothForms) {
  for (bool careful : {false, true}) {
    Ctype::check_occurrences_at_every_step = careful;
    // A failed unification may leave links behind: each form reads fresh
    // variables.
    reader r;
    type_expr* a = r.read("int -> int");
    type_expr* b = Ctype::new_type(Tarrow("", r.read("int"), a, Cok()));
    EXPECT_EQ(failure(a, b), expanded({{a, b}})) << careful;
    EXPECT_EQ(repr(a), a);
    type_expr* c = r.read("'p -> 'q");
    type_expr* d = Ctype::new_type(Tarrow("", r.var("s"), c, Cok()));
    EXPECT_EQ(failure(c, d), expanded({{c, d}})) << careful;
    EXPECT_EQ(repr(r.var("p")), r.var("p"));
    // Two instances of one scheme agree in both forms.
    type_expr* sch = r.scheme("('x -> 'y) -> ('y -> 'x) list");
    unify(Ctype::instantiate(sch), Ctype::instantiate(sch));
  }
  Ctype::check_occurrences_at_every_step = false;
}

// Deep types need the compiler's own large stack. A sanitized build spends
// several times the stack on each level and is given shallower types.
#if defined(VIRLA_ADDRESS_SANITIZER)
#define SANITIZED 1
#endif
#ifdef SANITIZED
constexpr int deep = 20000;
#else
constexpr int deep = 200000;
#endif
constexpr int structural = 2000;
type_expr* chain(reader& rd, int n, const char* leaf) {
  type_expr* t = rd.read(leaf);
  for (int i = 0; i < n; ++i) t = Ctype::new_type(Tarrow("", Ctype::new_variable(), t, Cok()));
  return t;
}

TEST_F(Unify, DeepTypesOnTheCompilerStack) {
  static bool ok;
  ok = false;
  with_compiler_stack([] {
    reader rd;
    Ctype::enter_definition_level();
    type_expr* c = chain(rd, deep, "int");
    Ctype::leave_definition_level();
    Ctype::generalize_type_simple(c);
    type_expr* i = Ctype::instantiate(c);
    type_expr* v = Ctype::new_variable();
    Ctype::unify_types_fresh(rd.env, v, i);
    // Structure against structure checks occurrences at every step (a walk
    // of the right side each time): kept to a size that walk allows.
    Ctype::enter_definition_level();
    type_expr* s = chain(rd, structural, "int");
    Ctype::leave_definition_level();
    Ctype::generalize_type_simple(s);
    type_expr* j = Ctype::instantiate(s);
    Ctype::unify_types_fresh(rd.env, j, Ctype::instantiate(s));
    ok = Btype::representative(v) == i && i->level == Ctype::current_level;
  });
  EXPECT_TRUE(ok);
}

}  // namespace
