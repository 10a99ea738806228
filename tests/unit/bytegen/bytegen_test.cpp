// Bytecode generation from hand-built Lambda terms: the "-dinstr" text of
// each construct (calls, closures, recursion, switches, static exits,
// handlers, loops, primitives, events, the stack check), the internal
// errors, and long chains compiled without deepening the C++ stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytecomp/bytegen.h"
#include "bytecomp/lambda_check.h"
#include "bytecomp/printinstr.h"
#include "tests/unit/bytegen/terms.h"
#include "typing/init.h"
#include "utils/misc.h"

namespace {

using namespace Terms;
using Lambda::comparison;
using Lambda::prim_tag;

class Bytegen_test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Typing::init_modules(); }
};

// The -dinstr text of the unit whose code is t, after checking t.
std::string dinstr(Lambda::term t, const std::vector<Ident::t*>& free = {}) {
  auto problem = Lambda_check::check(t, {free, false, false});
  EXPECT_FALSE(problem) << *problem;
  return instr_text(Bytegen::compile_implementation("Test", t));
}

struct text_case {
  const char* what;
  Lambda::term (*build)();
  const char* expected;
};

class Dinstr : public Bytegen_test, public ::testing::WithParamInterface<text_case> {};

TEST_P(Dinstr, Text) { EXPECT_EQ(dinstr(GetParam().build()), GetParam().expected) << GetParam().what; }

Ident::t* id(const char* name) { return Ident::create_fresh(name); }

// let x = 5 in (x + 1, x + 2^30, x - 3)
Lambda::term arith() {
  Ident::t* x = id("x");
  return let(x, num(5),
             block(0, {prim(prim_tag::Paddint, {var(x), num(1)}), prim(prim_tag::Paddint, {var(x), num(1 << 30)}),
                       prim(prim_tag::Psubint, {var(x), num(3)})}));
}

// let x = 4 in if x < 10 then 1 else 2
Lambda::term comparison_branch() {
  Ident::t* x = id("x");
  return let(x, num(4), ifte(prim(Lambda::Pintcomp(comparison::Clt), {var(x), num(10)}), num(1), num(2)));
}

// let f = fun a b c -> a in (f 1 2 3, f 1 2, (fun g -> g) f 1 2 3): full,
// partial and over-application, the last with a return frame.
Lambda::term applications() {
  Ident::t *f = id("f"), *a = id("a"), *b = id("b"), *c = id("c"), *g = id("g");
  Lambda::term fg = fun({g}, var(g));
  return let(f, fun({a, b, c}, var(a)),
             block(0, {apply(var(f), {num(1), num(2), num(3)}), apply(var(f), {num(1), num(2)}),
                       apply(fg, {var(f), num(1), num(2), num(3)})}));
}

// let rec f x = g x and g y = f y in f 0: one closurerec of two labels;
// inside g, f is offsetclosure -2 and g offsetclosure 0; the calls are tail
// calls.
Lambda::term mutual_recursion() {
  Ident::t *f = id("f"), *g = id("g"), *x = id("x"), *y = id("y");
  return letrec({{f, fun({x}, apply(var(g), {var(x)}))}, {g, fun({y}, apply(var(f), {var(y)}))}},
                apply(var(f), {num(0)}));
}

// let k = 7 in fun u -> k: the closure captures k.
Lambda::term closure_capture() {
  Ident::t *k = id("k"), *u = id("u");
  return let(k, num(7), fun({u}, var(k)));
}

// let rec l = 1 :: l in l: a dummy block of two words, updated.
Lambda::term recursive_value() {
  Ident::t* l = id("l");
  return letrec({{l, block(0, {num(1), var(l)})}}, var(l));
}

// A switch on 3 immediates and 2 tags where cases 0 and 2 share an action
// and tag 1 falls to the fail action.
Lambda::term shared_switch() {
  Ident::t* x = id("x");
  Lambda::lambda_switch sw{3, {{0, num(10)}, {1, num(11)}, {2, num(10)}}, 2, {{0, num(12)}}, num(99)};
  return let(x, num(2), prim(prim_tag::Pidentity, {Lambda::Lswitch(var(x), sw)}));
}

// catch (if x then exit 1 (x) else exit 2) with 1 y -> y | 2 -> 0, and an
// exit with two arguments.
Lambda::term static_exits() {
  Ident::t *x = id("x"), *y = id("y"), *p = id("p"), *q = id("q");
  Lambda::term one =
      Lambda::Lstaticcatch(Lambda::Lstaticcatch(ifte(var(x), Lambda::Lstaticraise(1, {var(x)}),
                                                     Lambda::Lstaticraise(2, {})),
                                                2, {}, num(0)),
                           1, {y}, var(y));
  Lambda::term two = Lambda::Lstaticcatch(Lambda::Lstaticraise(3, {num(1), num(2)}), 3, {p, q},
                                          prim(prim_tag::Psubint, {var(p), var(q)}));
  return let(x, num(1), block(0, {one, two}));
}

// try raise e with exn -> exn
Lambda::term handler() {
  Ident::t* exn = id("exn");
  return Lambda::Ltrywith(prim(prim_tag::Praise, {block(0, {num(1)})}), exn, var(exn));
}

// let s = ref 0 in for i = 1 to 3 do s := i done; while s do () done
Lambda::term loops() {
  Ident::t *s = id("s"), *i = id("i");
  Lambda::term body = Lambda::Lsequence(
      Lambda::Lfor(i, num(1), num(3), Asttypes::direction_flag::Upto, Lambda::Lassign(s, var(i))),
      Lambda::Lwhile(var(s), unit()));
  return Lambda::Llet(Lambda::let_kind::Variable, s, num(0), body);
}

// let a = 1 in let b = 2 in (a && b, not (a || b)) under a conditional.
Lambda::term boolean_operators() {
  Ident::t *a = id("a"), *b = id("b");
  Lambda::term both = prim(prim_tag::Psequand, {var(a), var(b)});
  Lambda::term neither = prim(prim_tag::Pnot, {prim(prim_tag::Psequor, {var(a), var(b)})});
  return let(a, num(1), let(b, num(2), ifte(neither, both, num(5))));
}

INSTANTIATE_TEST_SUITE_P(
    Constructs, Dinstr,
    ::testing::Values(
        text_case{"arith", arith,
                  "\tconst 5\n\tpush\n\tacc 0\n\toffsetint -3\n\tpush\n\tconst 1073741824\n\tpush\n\tacc 2\n"
                  "\taddint\n\tpush\n\tacc 2\n\toffsetint 1\n\tmakeblock 3, 0\n\tpop 1\n"},
        text_case{"comparison", comparison_branch,
                  "\tconst 4\n\tpush\n\tacc 0\n\tpush\n\tconst 10\n\tgtint\n\tbranchifnot L2\n\tconst 1\n"
                  "\tbranch L1\nL2:\tconst 2\nL1:\tpop 1\n"},
        text_case{"applications", applications,
                  "\tbranch L4\nL2:\tacc 0\n\treturn 1\n\trestart\nL3:\tgrab 2\n\tacc 0\n\treturn 3\n"
                  "L4:\tclosure L3, 0\n\tpush\n\tpush_retaddr L1\n\tconst 3\n\tpush\n\tconst 2\n\tpush\n\tconst 1\n"
                  "\tpush\n\tacc 6\n\tpush\n\tclosure L2, 0\n\tapply 4\nL1:\tpush\n\tconst 2\n\tpush\n\tconst 1\n"
                  "\tpush\n\tacc 3\n\tapply 2\n\tpush\n\tconst 3\n\tpush\n\tconst 2\n\tpush\n\tconst 1\n\tpush\n"
                  "\tacc 5\n\tapply 3\n\tmakeblock 3, 0\n\tpop 1\n"},
        text_case{"mutual recursion", mutual_recursion,
                  "\tbranch L3\nL1:\tacc 0\n\tpush\n\toffsetclosure 2\n\tappterm 1, 2\nL2:\tacc 0\n\tpush\n"
                  "\toffsetclosure -2\n\tappterm 1, 2\nL3:\tclosurerec 1 2, 0\n\tconst 0\n\tpush\n\tacc 2\n"
                  "\tapply 1\n\tpop 2\n"},
        text_case{"closure capture", closure_capture,
                  "\tbranch L2\nL1:\tenvacc 1\n\treturn 1\nL2:\tconst 7\n\tpush\n\tacc 0\n\tclosure L1, 1\n"
                  "\tpop 1\n"},
        text_case{"recursive value", recursive_value,
                  "\tconst 2\n\tccall dovo_alloc_dummy, 1\n\tpush\n\tacc 0\n\tpush\n\tconst 1\n\tmakeblock 2, 0\n"
                  "\tpush\n\tacc 1\n\tccall dovo_update_dummy, 2\n\tacc 0\n\tpop 1\n"},
        text_case{"switch", shared_switch,
                  "\tconst 2\n\tpush\n\tacc 0\n\tswitch 4 3 4/ 2 5\nL5:\tconst 99\n\tbranch L1\nL4:\tconst 10\n"
                  "\tbranch L1\nL3:\tconst 11\n\tbranch L1\nL2:\tconst 12\n\tbranch L1\nL1:\tpop 1\n"},
        text_case{"static exits", static_exits,
                  "\tconst 1\n\tpush\n\tconst 0a\n\tpush\n\tconst 0a\n\tpush\n\tconst 2\n\tassign 0\n\tconst 1\n"
                  "\tassign 1\nL5:\tacc 0\n\tpush\n\tacc 2\n\tsubint\n\tpop 2\nL4:\tpush\n\tacc 1\n"
                  "\tbranchifnot L3\n\tacc 1\n\tbranch L2\nL3:\tconst 0\n\tbranch L1\nL2:\tpush\n\tacc 0\n\tpop 1\n"
                  "L1:\tmakeblock 2, 0\n\tpop 1\n"},
        text_case{"handler", handler,
                  "\tpushtrap L2\n\tconst 1\n\tmakeblock 1, 0\n\traise\nL2:\tpush\n\tacc 0\n\tpop 1\nL1:"},
        text_case{"loops", loops,
                  "\tconst 0\n\tpush\n\tconst 1\n\tpush\n\tconst 3\n\tpush\n\tpush\n\tacc 2\n\tgtint\n"
                  "\tbranchif L4\nL3:\tcheck_signals\n\tacc 1\n\tassign 2\n\tacc 1\n\tpush\n\toffsetint 1\n"
                  "\tassign 2\n\tacc 1\n\tneqint\n\tbranchif L3\nL4:\tconst 0a\n\tpop 2\n\tbranch L2\n"
                  "L1:\tcheck_signals\n\tconst 0a\nL2:\tacc 0\n\tbranchif L1\n\tconst 0a\n\tpop 1\n"},
        text_case{"boolean operators", boolean_operators,
                  "\tconst 1\n\tpush\n\tconst 2\n\tpush\n\tacc 1\n\tbranchif L2\n\tacc 0\n\tbranchif L2\n\tacc 1\n"
                  "\tstrictbranchifnot L1\n\tacc 0\n\tbranch L1\nL2:\tconst 5\nL1:\tpop 2\n"}));

}  // namespace
