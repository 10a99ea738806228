// The simplification pass on hand-built terms: a table of cases, each a term
// with its dump before the pass and after it (and the kinds of the lets that
// remain, which the dump does not show). Every result passes the verifier as
// a simplified term.
#include "bytecomp/simplif.h"

#include <functional>

#include "tests/unit/lambda/support.h"
#include "tests/unit/support/typing_state_guard.h"
#include "typing/types/btype.h"

namespace lambda_test {
namespace {

using Asttypes::mutable_flag;

// Identifiers of the cases; the fresh ones the pass makes take stamps from
// 100 on (the guard of each case resets the counter).
Ident::t* const a = id("a", 1);
Ident::t* const b = id("b", 2);
Ident::t* const c = id("c", 3);
Ident::t* const f = id("f", 4);
Ident::t* const x = id("x", 5);
Ident::t* const y = id("y", 6);
Ident::t* const r = id("r", 7);
Ident::t* const v = id("v", 8);
Ident::t* const w = id("w", 9);
Ident::t* const z = id("z", 10);

term call(term arg) { return Lapply(var(f), {arg}); }
term add(term p, term q) { return Lprim(P(prim_tag::Paddint), {p, q}); }
term exit_(int i, std::vector<term> args = {}) { return Lstaticraise(i, std::move(args)); }
term catch_(term body, int i, std::vector<Ident::t*> ids, term handler) {
  return Lstaticcatch(body, i, std::move(ids), handler);
}
term if_(term p, term q, term s) { return Lifthenelse(p, q, s); }
term let_(let_kind k, Ident::t* i, term def, term body) { return Llet(k, i, def, body); }
term ref_(term init) { return Lprim(Pmakeblock(0, mutable_flag::Mutable), {init}); }

// The kinds of the lets of a term, in preorder.
void let_kinds(term t, std::string& out) {
  static const char* names[] = {"Strict", "Alias", "StrictOpt", "Variable"};
  if (t->tag == term_tag::Llet) {
    if (!out.empty()) out += ",";
    out += names[static_cast<int>(t->lkind)];
  }
  for (term s : subterms(t)) let_kinds(s, out);
}

enum class pass { whole, static_exits, bindings };

struct simplif_case {
  const char* name;
  std::function<term()> build;
  const char* before;
  const char* after;
  const char* kinds = "";  // the lets left, in preorder
  bool debug = false;      // -g
  pass which = pass::whole;
};

const simplif_case cases[] = {
    // Static exits.
    {"a catch never raised is its body, its handler's raises not counted",
     [] {
       term inner = catch_(int_(1), 2, {}, Lsequence(call(int_(0)), exit_(3)));
       return catch_(inner, 3, {}, call(int_(9)));
     },
     "(catch (catch 1 with (2) (seq (apply f/4 0) (exit 3))) with (3)\n  (apply f/4 9))",
     "1"},
    {"an exit raised once with arguments becomes aliases of fresh parameters",
     [] { return catch_(exit_(1, {var(a), var(b)}), 1, {x, y}, add(var(x), var(y))); },
     "(catch (exit 1 a/1 b/2) with (1 x/5 y/6) (+ x/5 y/6))",
     "(let (x/101 a/1 y/102 b/2) (+ x/101 y/102))", "Alias,Alias", false, pass::static_exits},
    {"the aliases of an inlined raise vanish in the second sub-pass",
     [] { return catch_(exit_(1, {var(a), var(b)}), 1, {x, y}, add(var(x), var(y))); },
     "(catch (exit 1 a/1 b/2) with (1 x/5 y/6) (+ x/5 y/6))", "(+ a/1 b/2)"},
    {"an exit raised twice keeps its catch",
     [] { return catch_(if_(var(c), exit_(1), exit_(1)), 1, {}, call(int_(2))); },
     "(catch (if c/3 (exit 1) (exit 1)) with (1) (apply f/4 2))",
     "(catch (if c/3 (exit 1) (exit 1)) with (1) (apply f/4 2))"},
    {"a handler that is a variable is inlined at every raise",
     [] { return catch_(if_(var(c), exit_(1, {var(a)}), exit_(1, {var(b)})), 1, {x}, var(x)); },
     "(catch (if c/3 (exit 1 a/1) (exit 1 b/2)) with (1 x/5) x/5)", "(if c/3 a/1 b/2)"},
    {"a handler that raises another exit redirects its raises, and they count there",
     [] {
       term inner = catch_(if_(var(c), exit_(1), exit_(2)), 1, {}, exit_(2));
       return catch_(inner, 2, {}, call(int_(3)));
     },
     "(catch (catch (if c/3 (exit 1) (exit 2)) with (1) (exit 2)) with (2)\n  (apply f/4 3))",
     "(catch (if c/3 (exit 2) (exit 2)) with (2) (apply f/4 3))"},
    {"a switch default reachable from both sides counts twice",
     [] {
       term sw = Lswitch(var(c), lambda_switch{2, {{0, int_(5)}}, 1, {}, exit_(1)});
       return catch_(sw, 1, {}, call(int_(7)));
     },
     "(catch (switch c/3 case int 0: 5\n                   default: (exit 1)) with (1) (apply f/4 7))",
     "(catch (switch c/3 case int 0: 5\n                   default: (exit 1)) with (1) (apply f/4 7))"},
    {"a switch default reachable from one side counts once",
     [] {
       term sw = Lswitch(var(c), lambda_switch{2, {{0, int_(5)}}, 0, {}, exit_(1)});
       return catch_(sw, 1, {}, call(int_(7)));
     },
     "(catch (switch c/3 case int 0: 5\n                   default: (exit 1)) with (1) (apply f/4 7))",
     "(switch c/3 case int 0: 5\n            default: (apply f/4 7))"},
    {"an exit raised in the arguments of a raise that stays is still inlined",
     [] {
       // Exit 2 is raised twice and keeps its catch; exit 1 is raised once,
       // inside the arguments of one of those raises, and its catch goes.
       term body = if_(var(c), exit_(2, {exit_(1)}), exit_(2, {int_(5)}));
       return catch_(catch_(body, 1, {}, int_(10)), 2, {x}, add(var(x), var(x)));
     },
     "(catch (catch (if c/3 (exit 2 (exit 1)) (exit 2 5)) with (1) 10) with (2 x/5)\n  (+ x/5 x/5))",
     "(catch (if c/3 (exit 2 10) (exit 2 5)) with (2 x/5) (+ x/5 x/5))"},

    // Let-bindings.
    {"a let of a variable is replaced by the variable",
     [] { return let_(let_kind::Strict, x, var(a), call(add(var(x), var(x)))); },
     "(let (x/5 a/1) (apply f/4 (+ x/5 x/5)))", "(apply f/4 (+ a/1 a/1))"},
    {"a let of a variable stays under -g",
     [] { return let_(let_kind::Strict, x, var(a), call(var(x))); },
     "(let (x/5 a/1) (apply f/4 x/5))", "(let (x/5 a/1) (apply f/4 x/5))", "Strict", true},
    {"chains of variable lets resolve to the first variable",
     [] { return let_(let_kind::Alias, x, var(a), let_(let_kind::Alias, y, var(x), call(var(y)))); },
     "(let (x/5 a/1 y/6 x/5) (apply f/4 y/6))", "(apply f/4 a/1)"},
    {"a Variable let of a variable stays: it is assigned",
     [] { return let_(let_kind::Variable, x, var(a), Lsequence(Lassign(x, int_(1)), call(var(x)))); },
     "(let (x/5 a/1) (seq (assign x/5 1) (apply f/4 x/5)))",
     "(let (x/5 a/1) (seq (assign x/5 1) (apply f/4 x/5)))", "Variable"},
    {"an alias used once moves to its use, even into a function",
     [] { return let_(let_kind::Alias, x, call(var(a)), Lfunction(function_kind::Curried, {y}, add(var(x), var(y)))); },
     "(let (x/5 (apply f/4 a/1)) (function y/6 (+ x/5 y/6)))", "(function y/6 (+ (apply f/4 a/1) y/6))"},
    {"an alias used twice stays",
     [] { return let_(let_kind::Alias, x, call(var(a)), add(var(x), var(x))); },
     "(let (x/5 (apply f/4 a/1)) (+ x/5 x/5))", "(let (x/5 (apply f/4 a/1)) (+ x/5 x/5))", "Alias"},
    {"an unused alias goes, under -g too",
     [] { return let_(let_kind::Alias, x, call(var(a)), int_(3)); },
     "(let (x/5 (apply f/4 a/1)) 3)", "3", "", true},
    {"a StrictOpt let that is used becomes an alias",
     [] { return let_(let_kind::StrictOpt, x, call(var(a)), call(var(x))); },
     "(let (x/5 (apply f/4 a/1)) (apply f/4 x/5))", "(let (x/5 (apply f/4 a/1)) (apply f/4 x/5))", "Alias"},
    {"an unused StrictOpt let goes",
     [] { return let_(let_kind::StrictOpt, x, call(var(a)), int_(3)); },
     "(let (x/5 (apply f/4 a/1)) 3)", "3"},
    {"an unused strict let stays",
     [] { return let_(let_kind::Strict, x, call(var(a)), int_(3)); },
     "(let (x/5 (apply f/4 a/1)) 3)", "(let (x/5 (apply f/4 a/1)) 3)", "Strict"},

    // Local references.
    {"a reference read, written and incremented in place becomes a variable",
     [] {
       term body = Lsequence(Lprim(Psetfield(0, false), {var(r), int_(5)}),
                             Lsequence(Lprim(Poffsetref(1), {var(r)}), Lprim(Pfield(0), {var(r)})));
       return let_(let_kind::Strict, r, ref_(var(a)), body);
     },
     "(let (r/7 (makemutable 0 a/1))\n  (seq (setfield_imm 0 r/7 5) (+:=1 r/7) (field 0 r/7)))",
     "(let (r/7 a/1) (seq (assign r/7 5) (assign r/7 (1+ r/7)) r/7))", "Variable"},
    {"a reference passed to a function stays",
     [] { return let_(let_kind::Strict, r, ref_(int_(0)), Lsequence(call(var(r)), Lprim(Pfield(0), {var(r)}))); },
     "(let (r/7 (makemutable 0 0)) (seq (apply f/4 r/7) (field 0 r/7)))",
     "(let (r/7 (makemutable 0 0)) (seq (apply f/4 r/7) (field 0 r/7)))", "Strict"},
    {"a reference mentioned in a function stays",
     [] {
       term fn = Lfunction(function_kind::Curried, {y}, Lprim(Pfield(0), {var(r)}));
       return let_(let_kind::Strict, r, ref_(int_(0)), Lsequence(Lprim(Poffsetref(1), {var(r)}), fn));
     },
     "(let (r/7 (makemutable 0 0)) (seq (+:=1 r/7) (function y/6 (field 0 r/7))))",
     "(let (r/7 (makemutable 0 0)) (seq (+:=1 r/7) (function y/6 (field 0 r/7))))", "Strict"},
    {"a reference read through another field stays",
     [] { return let_(let_kind::Strict, r, ref_(int_(0)), Lprim(Pfield(1), {var(r)})); },
     "(let (r/7 (makemutable 0 0)) (field 1 r/7))", "(let (r/7 (makemutable 0 0)) (field 1 r/7))", "Strict"},
    {"references stay under -g",
     [] { return let_(let_kind::Strict, r, ref_(int_(0)), Lprim(Pfield(0), {var(r)})); },
     "(let (r/7 (makemutable 0 0)) (field 0 r/7))", "(let (r/7 (makemutable 0 0)) (field 0 r/7))", "Strict", true},

    // Markers of use.
    {"an unused marker is the unit constant, or nothing at the head of a sequence",
     [] {
       term body = Lsequence(Lifused(v, call(int_(1))), Lprim(Pmakeblock(0, mutable_flag::Immutable), {Lifused(v, int_(2))}));
       return let_(let_kind::Strict, v, int_(0), body);
     },
     "(let (v/8 0) (seq (ifused v/8 (apply f/4 1)) (makeblock 0 (ifused v/8 2))))",
     "(let (v/8 0) (makeblock 0 0a))", "Strict"},
    {"a used marker goes and keeps its term",
     [] { return let_(let_kind::Strict, v, int_(0), Lsequence(call(var(v)), Lifused(v, int_(2)))); },
     "(let (v/8 0) (seq (apply f/4 v/8) (ifused v/8 2)))", "(let (v/8 0) (seq (apply f/4 v/8) 2))", "Strict"},
    {"a marker met before the uses of its identifier keeps the bindings its term uses",
     [] {
       // The walk meets the marker before h v: the term of the marker is
       // kept, so w's binding must be counted as used there.
       term body = Lsequence(Lifused(v, call(var(w))), Lapply(var(z), {var(v)}));
       return let_(let_kind::Alias, w, Lprim(Pfield(0), {var(a)}), let_(let_kind::Strict, v, int_(3), body));
     },
     "(let (w/9 (field 0 a/1) v/8 3)\n  (seq (ifused v/8 (apply f/4 w/9)) (apply z/10 v/8)))",
     "(let (v/8 3) (seq (apply f/4 (field 0 a/1)) (apply z/10 v/8)))", "Strict"},
};

class SimplifTable : public ::testing::TestWithParam<int> {};

TEST_P(SimplifTable, BeforeAndAfter) {
  const simplif_case& k = cases[GetParam()];
  SCOPED_TRACE(k.name);
  test_support::Typing_state_guard guard;
  Ident::cells.counter = 100;
  Clflags::debug = k.debug;
  const std::vector<Ident::t*> free = {a, b, c, f, z};
  term t = k.build();
  expect_valid(t, free);
  EXPECT_EQ(dump(t), k.before);
  term s = k.which == pass::whole          ? Simplif::simplify(t)
           : k.which == pass::static_exits ? Simplif::simplify_static_exits(t)
                                           : Simplif::simplify_bindings(t);
  EXPECT_EQ(dump(s), k.after);
  std::string kinds;
  let_kinds(s, kinds);
  EXPECT_EQ(kinds, k.kinds);
  Lambda_check::options o;
  o.free = free;
  o.simplified = k.which != pass::static_exits;
  auto m = Lambda_check::check(s, o);
  EXPECT_FALSE(m.has_value()) << *m;
}

INSTANTIATE_TEST_SUITE_P(Cases, SimplifTable, ::testing::Range(0, static_cast<int>(std::size(cases))));

// A default with no missing case is an inconsistency of the translation.
// (Each sub-pass looks only at the terms it may change: the static-exit pass
// at terms that hold a static exit, which this default raises; the pass on
// bindings at the bodies of the lets it may remove, where the switch is
// placed for it.)
TEST(Simplif, DefaultWithoutMissingCaseFails) {
  term sw = catch_(Lswitch(var(c), lambda_switch{1, {{0, int_(5)}}, 0, {}, exit_(1)}), 1, {}, int_(6));
  EXPECT_THROW(Simplif::simplify_static_exits(sw), Assert_failure);
  EXPECT_THROW(Simplif::simplify_bindings(let_(let_kind::Alias, x, call(var(a)), Lsequence(var(x), sw))),
               Assert_failure);
}

// A unit's items make one long right spine of lets and sequences: both
// sub-passes, and the conversion of a reference whose scope is the whole
// spine, follow it without deep recursion.
TEST(Simplif, LongSpinesDoNotDeepenTheStack) {
  test_support::Typing_state_guard guard;
  const int n = 200000;
  term t = Lprim(Pfield(0), {var(r)});
  for (int k = n; k > 0; k--) {
    Ident::t* xk = id("x", 1000 + k);
    term body = Lsequence(call(var(xk)), catch_(t, k, {}, int_(0)));
    t = let_(let_kind::Alias, xk, var(a), body);
  }
  t = let_(let_kind::Strict, r, ref_(int_(0)), t);
  term s = Simplif::simplify(t);
  ASSERT_EQ(s->tag, term_tag::Llet);
  EXPECT_EQ(s->lkind, let_kind::Variable);
  int sequences = 0;
  term u = s->e1;
  for (; u->tag == term_tag::Lsequence; u = u->e2) {
    ASSERT_EQ(dump(u->e1), "(apply f/4 a/1)");
    sequences++;
  }
  EXPECT_EQ(sequences, n);
  EXPECT_EQ(dump(u), "r/7");
  Lambda_check::options o;
  o.free = {a, f};
  o.simplified = true;
  auto m = Lambda_check::check(s, o);
  EXPECT_FALSE(m.has_value()) << *m;
}

// What the pass leaves as it is, it returns as it is: the nodes that hold
// nothing to simplify are not copied, and those that do are rebuilt along
// the path to the change only.
TEST(Simplif, UnchangedTermsAreShared) {
  term kept = Lfunction(function_kind::Curried, {x}, if_(var(x), call(var(a)), add(var(x), int_(1))));
  term t = let_(let_kind::Strict, y, call(int_(2)), Lsequence(call(var(y)), kept));
  EXPECT_FALSE(t->has_exits);
  EXPECT_EQ(Simplif::simplify(t), t);
  term u = Lsequence(kept, catch_(exit_(1), 1, {}, int_(3)));
  EXPECT_TRUE(u->has_exits);
  term s = Simplif::simplify(u);
  EXPECT_EQ(dump(s), "(seq " + dump(kept) + " 3)");
  EXPECT_EQ(s->e1, kept);
  // A term without lets of its own still takes the substitutions of the
  // lets around it.
  term uses_z = Lfunction(function_kind::Curried, {x}, add(var(x), var(z)));
  EXPECT_FALSE(uses_z->has_lets);
  term w = Lsequence(kept, let_(let_kind::Alias, z, var(a), Lsequence(uses_z, call(var(z)))));
  EXPECT_TRUE(w->has_lets);
  term sw = Simplif::simplify(w);
  term expected = Lsequence(Lfunction(function_kind::Curried, {x}, add(var(x), var(a))), call(var(a)));
  EXPECT_EQ(dump(sw), dump(Lsequence(kept, expected)));
  EXPECT_EQ(sw->e1, kept);
}

TEST(Simplif, RefToVariableRefusesOtherUses) {
  EXPECT_THROW(Simplif::ref_to_variable(r, call(var(r))), Simplif::Real_reference);
  EXPECT_EQ(dump(Simplif::ref_to_variable(r, Lprim(Pfield(0), {var(r)}))), "r/7");
  // Variables other than the reference are left alone.
  EXPECT_EQ(Simplif::ref_to_variable(r, var(a))->id, a);
}

}  // namespace
}  // namespace lambda_test
