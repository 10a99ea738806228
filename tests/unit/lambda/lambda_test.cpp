// The utilities of the intermediate language and its verifier.
#include "support.h"
#include "typing/types/path.h"
#include "utils/misc.h"

namespace lambda_test {
namespace {

// Checks the helper functions for terms first, then the verifier that accepts or rejects whole
// terms. Terms are built by hand from identifiers with fixed stamps, which makes their dumps
// predictable, and results are compared as text, as tags or as the very same term. The verifier
// returns nothing for a well-formed term and a message for a faulty one, so its tests compare that
// message or expect none. Several tests build spines of 200000 nodes to show that a function loops
// along them and does not recurse once per node.
TEST(Lambda, ExitNumbersStartAtOneAndNeverRepeat) {
  // This test binary draws no other number before this one runs first in
  // its suite; the counter is process-wide and never reset.
  int a = next_exit_number();
  int b = next_exit_number();
  EXPECT_GE(a, 1);
  EXPECT_EQ(b, a + 1);
  // The counter holds the last number given out, not the next one.
  EXPECT_EQ(exit_counter, b);
}

TEST(Lambda, SharedValues) {
  EXPECT_EQ(dump(unit_term()), "0a");
  // The guard failure is an exit numbered 0, which cannot clash with drawn numbers because those
  // start at 1.
  EXPECT_EQ(dump(guard_failure()), "(exit 0)");
  // Compares the terms themselves and not their dumps: repeated calls hand out one shared unit
  // term.
  EXPECT_EQ(unit_term(), unit_term());
}

TEST(Lambda, BindFresh) {
  Ident::t* x = id("x", 1);
  // A term that is already a variable needs no let: the callback gets x itself, and what it
  // returns comes back unwrapped.
  term kept = bind_fresh(var(x), [&](Ident::t* v) {
    EXPECT_EQ(v, x);
    return var(v);
  });
  EXPECT_EQ(dump(kept), "x/1");

  Ident::t *a = id("a", 2), *b = id("b", 3);
  std::vector<term> seen;
  // Of the three arguments only the constant 7 is bound to a new identifier; a and b are passed
  // through. The callback therefore sees variables in the original order, and one let surrounds
  // its result.
  term t = bind_fresh_list({var(a), int_(7), var(b)}, [&](const std::vector<term>& vs) {
    seen = vs;
    return Lapply(vs[0], {vs[1], vs[2]});
  });
  ASSERT_EQ(t->tag, term_tag::Llet);
  EXPECT_EQ(t->lkind, let_kind::Strict);
  EXPECT_EQ(t->id->name, "let");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0]->id, a);
  EXPECT_EQ(seen[1]->id, t->id);
  EXPECT_EQ(seen[2]->id, b);
  EXPECT_EQ(t->e1->tag, term_tag::Lapply);
  expect_valid(t, {a, b});
}

// An empty list gives the unit term and a single element stands alone, so a sequence node appears
// from two elements on.
TEST(Lambda, SequenceOfList) {
  auto f = [](int n) { return int_(n); };
  EXPECT_EQ(sequence_of_list(f, std::vector<int>{}), unit_term());
  EXPECT_EQ(sequence_of_list(f, std::vector<int>{4})->tag, term_tag::Lconst);
  term s = sequence_of_list(f, std::vector<int>{1, 2, 3});
  EXPECT_EQ(s->tag, term_tag::Lsequence);
  EXPECT_EQ(s->e2->tag, term_tag::Lsequence);  // nested to the right
  EXPECT_EQ(dump(s), "(seq 1 2 3)");
}

TEST(Lambda, SameTerm) {
  // x and x2 come from separate calls with the same name and stamp, and the comparisons below must
  // treat them as one variable.
  Ident::t *x = id("x", 1), *x2 = id("x", 1), *y = id("y", 2);
  Location::t loc = Location::none;
  loc.loc_start.pos_cnum = 3;
  // Static, because the event keeps only its address.
  static Types::type_expr ty{nullptr, 0, 0};
  term before = Levent(var(x), lambda_event{loc, lambda_event_kind::Lev_before});
  term after = Levent(var(x2), lambda_event{loc, lambda_event_kind::Lev_after, &ty});
  EXPECT_TRUE(same_term(before, after));  // kinds are not compared
  // Event kinds are ignored but locations count: moving the start from 3 to 4 makes the events
  // differ.
  Location::t other = loc;
  other.loc_start.pos_cnum = 4;
  EXPECT_FALSE(same_term(before, Levent(var(x), lambda_event{other, lambda_event_kind::Lev_before})));
  // Builds switches that differ only in their fail action. A missing one must differ from a
  // present one, and two missing ones must agree.
  auto sw = [&](term fail) { return Lswitch(var(x), {2, {{0, int_(1)}, {1, int_(2)}}, 0, {}, fail}); };
  EXPECT_TRUE(same_term(sw(nullptr), sw(nullptr)));
  EXPECT_FALSE(same_term(sw(nullptr), sw(int_(0))));
  EXPECT_TRUE(same_term(sw(int_(0)), sw(int_(0))));
  EXPECT_FALSE(same_term(Lprim(Pfield(0), {var(x)}), Lprim(Pfield(1), {var(x)})));
  EXPECT_TRUE(same_term(Lprim(Pintcomp(comparison::Clt), {var(x), var(y)}),
                        Lprim(Pintcomp(comparison::Clt), {var(x2), var(y)})));
  EXPECT_FALSE(same_term(Lapply(var(x), {var(y)}), Lapply(var(x), {var(y), var(y)})));
  // A long right spine compares in a loop.
  term a = int_(0), b = int_(0);
  // The two spines are built from separate nodes, so the comparison has to walk both to the end.
  for (int k = 0; k < 200000; k++) a = Lsequence(int_(k), a), b = Lsequence(int_(k), b);
  EXPECT_TRUE(same_term(a, b));
}

TEST(Lambda, FreeVariables) {
  Ident::t *x = id("x", 1), *y = id("y", 2), *z = id("z", 3), *m = id("m", 4), *o = id("o", 5);
  // Lists the set in its own iteration order, so the expected strings check the ordering by stamp
  // as well as the members.
  auto names = [](const IdSet& s) {
    std::string r;
    for (Ident::t* i : s) r += Ident::to_string(i) + " ";
    return r;
  };
  // Being assigned counts as a use, even though the variable is not read.
  EXPECT_EQ(names(free_variables(Lassign(x, int_(1)))), "x/1 ");
  term t = Llet(let_kind::Strict, x, var(z), Lfunction(function_kind::Curried, {y}, Lapply(var(x), {var(y), var(z)})));
  EXPECT_EQ(names(free_variables(t)), "z/3 ");
  // The handler's parameter y covers the handler only. The x passed by the exit and the z used in
  // the handler both stay free.
  term c = Lstaticcatch(Lstaticraise(1, {var(x)}), 1, {y}, Lapply(var(y), {var(z)}));
  EXPECT_EQ(names(free_variables(c)), "x/1 z/3 ");
  // Ordered by stamp, whatever the names.
  Ident::t *a9 = id("a", 9), *b8 = id("b", 8);
  EXPECT_EQ(names(free_variables(Lapply(var(a9), {var(b8)}))), "b/8 a/9 ");
  // A binder removes its identifier from its own scope only: a use of the
  // same identifier outside it (duplicated code) stays free.
  EXPECT_EQ(names(free_variables(Lsequence(var(x), Llet(let_kind::Strict, x, int_(1), var(x))))), "x/1 ");
  // A let is not recursive: the x in the defining expression lies outside the scope of the x being
  // bound.
  EXPECT_EQ(names(free_variables(Llet(let_kind::Strict, x, var(x), var(x)))), "x/1 ");
  EXPECT_EQ(names(free_variables(Lstaticcatch(var(y), 2, {y}, var(y)))), "y/2 ");
  // The same under many binders (more than are searched in place): the
  // inner binding of x ends before the use after it, which the outer one
  // still binds, while z stays free.
  Ident::t* v = id("v", 6);
  term deep = Lsequence(Llet(let_kind::Strict, x, int_(2), var(x)), Lapply(var(x), {var(v), var(z)}));
  for (int k = 0; k < 40; k++) deep = Llet(let_kind::Strict, id("w", 100 + k), int_(k), deep);
  EXPECT_EQ(names(free_variables(Llet(let_kind::Strict, x, int_(1), deep))), "z/3 v/6 ");
  EXPECT_EQ(names(free_variables(Lsequence(deep, var(x)))), "x/1 z/3 v/6 ");
  // Only sends of the Self kind contribute their method variable. A function parameter with the
  // same identifier hides it, and a Public send adds nothing.
  term s = Lsend(meth_kind::Self, var(m), var(o), {});
  EXPECT_EQ(names(free_self_methods(s)), "m/4 ");
  EXPECT_EQ(names(free_self_methods(Lfunction(function_kind::Curried, {m}, s))), "");
  EXPECT_EQ(names(free_self_methods(Lsend(meth_kind::Public, var(m), var(o), {}))), "");
}

TEST(Lambda, SubstituteReplacesFreeOccurrencesOnly) {
  Ident::t *x = id("x", 1), *y = id("y", 2);
  Ident::tbl<term> s = Ident::table_add<term>(x, int_(42), Ident::empty_table<term>());
  // The target of an assignment must remain a variable, so it stays x/1 while the value assigned
  // to it becomes 42.
  term t = Lsequence(Lassign(x, var(x)), Llet(let_kind::Strict, y, var(x), Lapply(var(y), {var(x)})));
  EXPECT_EQ(dump(substitute(s, t)), "(seq (assign x/1 42) (let (y/2 42) (apply y/2 42)))");
  // Another identifier with the same name is not replaced.
  EXPECT_EQ(dump(substitute(s, var(id("x", 7)))), "x/7");
  // Covers the three places where a switch holds terms: the scrutinee, the cases and the fail
  // action.
  term sw = Lswitch(var(x), {1, {{0, var(x)}}, 0, {}, var(x)});
  EXPECT_EQ(dump(substitute(s, sw)), "(switch 42 case int 0: 42\n           default: 42)");
  term deep = var(x);
  for (int k = 0; k < 200000; k++) deep = Lsequence(int_(k), deep);
  term r = substitute(s, deep);
  while (r->tag == term_tag::Lsequence) r = r->e2;
  EXPECT_EQ(dump(r), "42");
}

TEST(Lambda, GuardFailure) {
  Ident::t *x = id("x", 1), *g = id("g", 2);
  Location::t loc = Location::none;
  // The failing branch sits under a let and an event, so both the test for it and the patch have
  // to look through these wrappers.
  term guarded = Llet(let_kind::Alias, x, int_(1),
                      Levent(Lifthenelse(var(g), var(x), guard_failure()),
                             lambda_event{loc, lambda_event_kind::Lev_before}));
  EXPECT_TRUE(ends_in_guard_failure(guarded));
  // A bare guard failure does not count, since the search wants it as the else branch of a
  // conditional. The next line shows that exit 0 with an argument does not count either.
  EXPECT_FALSE(ends_in_guard_failure(guard_failure()));
  EXPECT_FALSE(ends_in_guard_failure(Lifthenelse(var(g), int_(1), Lstaticraise(0, {int_(2)}))));
  // Only the failing branch is replaced, by exit 5; the let, the event and the condition are kept.
  // The -1--1 in the dump is the start and end of an empty location.
  term patched = patch_guarded(Lstaticraise(5, {}), guarded);
  EXPECT_EQ(dump(patched), "(let (x/1 1) (before -1--1 (if g/2 x/1 (exit 5))))");
  Lambda_check::options o;
  // g has no binder in this term, so it must be declared free or the checker would complain about
  // it and not about the exit.
  o.free = {g};
  EXPECT_TRUE(Lambda_check::check(guarded, o).has_value());
  // Exit 0 has no enclosing catch here, which is a fault unless this option permits it.
  o.allow_guard_failure = true;
  EXPECT_FALSE(Lambda_check::check(guarded, o).has_value());
  // The fatal error prints its text before it is thrown, so stderr is captured around the call and
  // then compared.
  testing::internal::CaptureStderr();
  EXPECT_THROW(patch_guarded(unit_term(), var(g)), Misc::Fatal_error);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), ">> Fatal error: Lambda.patch_guarded\n");
}

TEST(Lambda, TranslPath) {
  Ident::t* unit = Ident::create_persistent("List");
  Ident::t* local = id("M", 3);
  // The position in each Pdot becomes the field index, with the innermost access first: field 4 of
  // the unit, then field 2 of that. The names "Sub" and "x" leave no trace in the term.
  EXPECT_EQ(dump(transl_path(Path::Pdot(Path::Pdot(Path::Pident(unit), "Sub", 4), "x", 2))),
            "(field 2 (field 4 (global List!)))");
  EXPECT_EQ(dump(transl_path(Path::Pident(local))), "M/3");
  testing::internal::CaptureStderr();
  // The application of one path to another has no translation and ends in a fatal error.
  EXPECT_THROW(transl_path(Path::Papply(Path::Pident(local), Path::Pident(unit))), Misc::Fatal_error);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(">> Fatal error: Lambda.transl_path\n"), std::string::npos) << err;
}

TEST(Lambda, Comparisons) {
  using C = comparison;
  C all[] = {C::Ceq, C::Cneq, C::Clt, C::Cgt, C::Cle, C::Cge};
  // Swapping exchanges the operands, so a < b becomes b > a and equality is unchanged. Inverting
  // negates the result, so < becomes >=. The three arrays run in parallel and must keep the same
  // order.
  C swapped[] = {C::Ceq, C::Cneq, C::Cgt, C::Clt, C::Cge, C::Cle};
  C inverted[] = {C::Cneq, C::Ceq, C::Cge, C::Cle, C::Cgt, C::Clt};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(swap_comparison(all[i]), swapped[i]);
    EXPECT_EQ(invert_comparison(all[i]), inverted[i]);
  }
  Ident::t* x = id("x", 1);
  term three = int_(3);
  // Binding x to itself would be useless, so the body comes back untouched, even though the
  // variable is a new one with the same name and stamp. Binding x to a constant keeps the let,
  // even as an Alias.
  EXPECT_EQ(bind_unless_same(let_kind::Strict, x, var(id("x", 1)), three), three);
  EXPECT_EQ(bind_unless_same(let_kind::Alias, x, int_(1), var(x))->tag, term_tag::Llet);
}

// ---------------------------------------------------------------------------
// The verifier.

TEST(LambdaCheck, Faults) {
  // The rows are checked with default options, which declare no free variable, so any unbound
  // identifier is a fault. Each row holds the one fault its message names.
  Ident::t *x = id("x", 1), *y = id("y", 2), *f = id("f", 3);
  Location::t loc = Location::none;
  struct row {
    term t;
    // The message gives the node kind, the reason and a dump of the offending subterm, not of the
    // whole row: in the third row it quotes x/1 and leaves out the surrounding let.
    const char* message;
  } rows[] = {
      {Lapply(var(f), {int_(1)}), "Lambda_check: Lvar: unbound variable f/3 in f/3"},
      {Lfunction(function_kind::Curried, {f}, Lapply(var(f), {})),
       "Lambda_check: Lapply: application to no argument in (apply f/3)"},
      {Llet(let_kind::Strict, x, var(x), int_(0)), "Lambda_check: Lvar: unbound variable x/1 in x/1"},
      {Lstaticraise(4, {}), "Lambda_check: Lstaticraise: exit 4 outside the body of a catch of that number in (exit 4)"},
      {Lstaticcatch(int_(0), 4, {}, Lstaticraise(4, {})),
       "Lambda_check: Lstaticraise: exit 4 outside the body of a catch of that number in (exit 4)"},
      {Lstaticcatch(Lfunction(function_kind::Curried, {x}, Lstaticraise(4, {})), 4, {}, int_(0)),
       "Lambda_check: Lstaticraise: exit 4 outside the body of a catch of that number in (exit 4)"},
      {Lstaticcatch(Lstaticraise(4, {int_(1)}), 4, {x, y}, int_(0)),
       "Lambda_check: Lstaticraise: exit 4 raised with 1 arguments to a catch binding 2 in (exit 4 1)"},
      {Lstaticcatch(int_(0), 4, {x}, Lapply(var(y), {int_(0)})), "Lambda_check: Lvar: unbound variable y/2 in y/2"},
      {Lswitch(int_(0), {2, {{0, int_(1)}, {2, int_(2)}}, 0, {}, nullptr}),
       "Lambda_check: Lswitch: case int 2 outside 0..1 in (switch* 0 case int 0: 1 case int 2: 2)"},
      {Lswitch(int_(0), {0, {}, 2, {{1, int_(1)}, {1, int_(2)}}, nullptr}),
       "Lambda_check: Lswitch: duplicate case tag 1 in (switch* 0 case tag 1: 1 case tag 1: 2)"},
      {Lswitch(int_(0), {0, {}, 0, {}, nullptr}), "Lambda_check: Lswitch: no case and no fail action in (switch* 0 )"},
      {Llet(let_kind::Strict, x, int_(0), Lassign(x, int_(1))),
       "Lambda_check: Lassign: assigned variable x/1 is not a Variable let in (assign x/1 1)"},
      {Lassign(y, int_(1)), "Lambda_check: Lassign: unbound assigned variable y/2 in (assign y/2 1)"},
      {Levent(int_(0), lambda_event{loc, lambda_event_kind::Lev_after}),
       "Lambda_check: Levent: after-event without a type in (after -1--1 0)"},
      {Levent(int_(0), lambda_event{loc, lambda_event_kind::Lev_function}),
       "Lambda_check: Levent: function-body event outside a function in (funct-body -1--1 0)"},
  };
  for (const row& r : rows) {
    auto m = Lambda_check::check(r.t);
    // Stops the test before an empty result is dereferenced in the next check.
    ASSERT_TRUE(m.has_value()) << r.message;
    EXPECT_EQ(*m, r.message);
  }
  Lambda_check::options simplified;
  // An Lifused node is a fault only once simplification is declared done, so this case needs its
  // own options.
  simplified.simplified = true;
  EXPECT_EQ(Lambda_check::check(Lifused(x, int_(0)), simplified).value_or(""),
            "Lambda_check: Lifused: Lifused x/1 left after simplification in (ifused x/1 0)");
}

TEST(LambdaCheck, WellFormedTerms) {
  // The identifiers are reused from one term to the next; each check starts afresh, so bindings do
  // not carry over.
  Ident::t *x = id("x", 1), *y = id("y", 2), *f = id("f", 3), *e = id("e", 4), *i = id("i", 5);
  // Scopes: letrec binds its own names, handlers bind theirs, for binds its
  // index, a catch nested in a function is reachable from inside it.
  expect_valid(Lletrec({{f, Lfunction(function_kind::Curried, {x},
                                      Lstaticcatch(Lifthenelse(var(x), Lstaticraise(9, {var(x)}), var(x)), 9, {y},
                                                   Lapply(var(f), {var(y)})))}},
                       Ltrywith(Lfor(i, int_(0), int_(3), Asttypes::direction_flag::Upto, Lapply(var(f), {var(i)})),
                                e, Lprim(P(prim_tag::Praise), {var(e)}))));
  // The same identifier bound twice, the inner binding ending first.
  expect_valid(Llet(let_kind::Strict, x, int_(0), Lsequence(Llet(let_kind::Strict, x, int_(1), var(x)), var(x))));
  // A switch reduced to its fail action, a catch whose handler is dead.
  expect_valid(Lswitch(int_(0), {0, {}, 0, {}, int_(1)}));
  expect_valid(Lstaticcatch(int_(0), 2, {}, int_(1)));
  // A deep right spine is checked without deep recursion.
  term deep = var(x);
  for (int k = 0; k < 200000; k++) deep = Lsequence(int_(k), deep);
  // The let must be of the Variable kind for the assignment to be accepted; a Strict let gives a
  // fault in the table above. It also binds the x at the far end of the spine.
  expect_valid(Llet(let_kind::Variable, x, int_(0), Lsequence(Lassign(x, int_(1)), deep)));
}

}  // namespace
}  // namespace lambda_test
