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
#include "typing/types/init.h"
#include "typing/types/predef.h"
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

// Method calls: a self call of four arguments (a return frame), a cached
// call whose first argument is dropped, a public call by tag and a dynamic
// one.
Lambda::term sends() {
  Ident::t *o = id("o"), *m = id("m");
  using Lambda::meth_kind;
  return let(o, num(1),
             let(m, num(2),
                 block(0, {Lambda::Lsend(meth_kind::Self, var(m), var(o), {num(1), num(2), num(3)}),
                           Lambda::Lsend(meth_kind::Cached, num(77), var(o), {var(m), num(4)}),
                           Lambda::Lsend(meth_kind::Public, var(m), var(o), {})})));
}

// let rec f = fun u -> g and g = [| 1.0 |] and h = 3 in f: a closure
// block of two words, a float block of one, and a value that is not a block,
// stored into its slot.
Lambda::term recursive_kinds() {
  Ident::t *f = id("f"), *g = id("g"), *h = id("h"), *u = id("u");
  Lambda::term floats = prim(Lambda::Parray(prim_tag::Pmakearray, Lambda::array_kind::Pfloatarray),
                             {Lambda::Lconst(Lambda::Const_base(Asttypes::constant::of_float("1.0")))});
  return letrec({{f, fun({u}, var(g))}, {g, floats}, {h, num(3)}}, var(f));
}

INSTANTIATE_TEST_SUITE_P(
    Constructs, Dinstr,
    ::testing::Values(
        text_case{"recursive kinds", recursive_kinds,
                  "\tbranch L2\nL1:\tenvacc 1\n\treturn 1\nL2:\tconst 2\n\tccall dovo_alloc_dummy, 1\n\tpush\n\tconst 1\n"
                  "\tccall dovo_alloc_dummy_float, 1\n\tpush\n\tconst 0\n\tpush\n\tconst 3\n\tassign 0\n\tacc 1\n"
                  "\tclosure L1, 1\n\tpush\n\tacc 3\n\tccall dovo_update_dummy, 2\n\tconst 1.0\n\tmakefloatblock 1\n"
                  "\tpush\n\tacc 2\n\tccall dovo_update_dummy, 2\n\tacc 2\n\tpop 3\n"},
        text_case{"sends", sends,
                  "\tconst 1\n\tpush\n\tconst 2\n\tpush\n\tacc 1\n\tpush\n\tacc 1\n\tgetdynmet\n\tapply 1\n\tpush\n"
                  "\tconst 4\n\tpush\n\tacc 3\n\tgetpubmet 77\n\tapply 2\n\tpush\n\tpush_retaddr L1\n\tconst 3\n"
                  "\tpush\n\tconst 2\n\tpush\n\tconst 1\n\tpush\n\tacc 9\n\tpush\n\tacc 9\n\tgetmethod\n\tapply 4\n"
                  "L1:\tmakeblock 3, 0\n\tpop 2\n"},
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

// let x1 = 1 in ... let xn = n in xn: the body runs at stack size n.
Lambda::term let_chain(int n) {
  std::vector<Ident::t*> xs;
  for (int i = 0; i < n; i++) xs.push_back(id("x"));
  Lambda::term t = var(xs.back());
  for (int i = n; i-- > 0;) t = let(xs[i], num(i), t);
  return t;
}

// The check comes in front of a block whose deepest expression runs at 256
// words (257 with the accumulator pushed), not in front of one at 255.
TEST_F(Bytegen_test, StackCheckFromTwoHundredFiftySixWords) {
  const char* check = "\tconst 257\n\tccall dovo_ensure_stack_capacity, 1\n";
  EXPECT_EQ(dinstr(let_chain(256)).rfind(check, 0), 0u);
  EXPECT_EQ(dinstr(let_chain(255)).find("dovo_ensure_stack_capacity"), std::string::npos);
  // In a function the check follows the entry label.
  Ident::t* f = id("f");
  Lambda::term t = letrec({{f, fun({id("a"), id("b")}, let_chain(300))}}, var(f));
  EXPECT_NE(dinstr(t).find("\trestart\nL1:\tgrab 1\n\tconst 303\n\tccall dovo_ensure_stack_capacity, 1\n"),
            std::string::npos);
}

TEST_F(Bytegen_test, ToplevelPhraseReturnsAndKeepsItsFunctionsApart) {
  Ident::t* x = id("x");
  auto [init, funs] = Bytegen::compile_toplevel_phrase(fun({x}, var(x)));
  EXPECT_EQ(instr_text(init), "\tclosure L1, 0\n\treturn 1\n");
  EXPECT_EQ(instr_text(funs), "L1:\tacc 0\n\treturn 1\n");
}

// Long chains of lets, sequences, conditionals, catches and right-nested
// operands compile in constant C++ stack.
TEST_F(Bytegen_test, LongChainsDoNotDeepenTheStack) {
  const int n = 200000;
  EXPECT_EQ(Bytegen::compile_implementation("Test", let_chain(n)).size(), 2u * n + 4);
  Lambda::term seqs = num(0), ifs = num(0), sum = num(0), catches = num(0);
  Ident::t* x = id("x");
  for (int i = 0; i < n; i++) {
    seqs = seq(prim(prim_tag::Pignore, {num(i)}), seqs);
    ifs = ifte(var(x), num(i), ifs);
    sum = prim(prim_tag::Paddint, {var(x), sum});
    catches = Lambda::Lstaticcatch(catches, 1000 + i, {}, num(i));
  }
  EXPECT_EQ(Bytegen::compile_implementation("Test", seqs).size(), (size_t)n + 1);
  EXPECT_GT(Bytegen::compile_implementation("Test", let(x, num(1), ifs)).size(), (size_t)n * 3);
  EXPECT_GT(Bytegen::compile_implementation("Test", let(x, num(1), sum)).size(), (size_t)n * 3);
  EXPECT_GT(Bytegen::compile_implementation("Test", catches).size(), (size_t)n);
}

Lambda::lambda_event event_at(Lambda::lambda_event_kind kind, int start, int end) {
  Lambda::lambda_event ev{Location::none, kind};
  ev.lev_loc.loc_start.pos_fname = "t.ml";
  ev.lev_loc.loc_start.pos_cnum = start;
  ev.lev_loc.loc_end.pos_cnum = end;
  if (kind == Lambda::lambda_event_kind::Lev_after) ev.lev_type = Predef::int_type;
  return ev;
}

std::vector<const Instruct::debug_event*> events_of(const Instruct::instruction_list& code) {
  std::vector<const Instruct::debug_event*> evs;
  for (const auto& i : code)
    if (i.k == Instruct::tag::Kevent) evs.push_back(i.ev);
  return evs;
}

TEST_F(Bytegen_test, Events) {
  using K = Lambda::lambda_event_kind;
  using Instruct::debug_event_info_tag;
  using Instruct::debug_event_kind_tag;
  Ident::t *f = id("f"), *v = id("v"), *y = id("y");
  // A function event, a before-event merged into the event just inside it
  // (the inner one, at 5-6, is kept), an after-event of a call of one
  // argument; and an after-event outside tail position is kept.
  Lambda::term body = Lambda::Levent(
      Lambda::Levent(Lambda::Levent(var(v), event_at(K::Lev_before, 5, 6)), event_at(K::Lev_before, 1, 9)),
      event_at(K::Lev_function, 0, 10));
  Lambda::term tail = Lambda::Levent(apply(var(f), {num(2)}), event_at(K::Lev_after, 20, 30));
  Lambda::term t = let(f, fun({v}, body),
                       let(y, Lambda::Levent(apply(var(f), {num(1)}), event_at(K::Lev_after, 11, 19)), tail));
  Instruct::instruction_list code = Bytegen::compile_implementation("Test", t);
  EXPECT_EQ(instr_text(code),
            "\tbranch L2\nL1:\tevent \"t.ml\" 5-6\n\tacc 0\n\treturn 1\nL2:\tclosure L1, 0\n\tpush\n\tconst 1\n"
            "\tpush\n\tacc 1\n\tapply 1\n\tevent \"t.ml\" 11-19\n\tpush\n\tconst 2\n\tpush\n\tacc 2\n\tapply 1\n"
            "\tevent \"t.ml\" 20-30\n\tpop 2\n");
  auto evs = events_of(code);
  ASSERT_EQ(evs.size(), 3u);
  // The merge keeps the before-event and takes the function event's info.
  EXPECT_EQ(evs[0]->ev_kind.tag, debug_event_kind_tag::Event_before);
  EXPECT_EQ(evs[0]->ev_info.tag, debug_event_info_tag::Event_function);
  EXPECT_EQ(evs[0]->ev_stacksize, 1);
  EXPECT_EQ(evs[0]->ev_module, "Test");
  EXPECT_EQ(Ident::table_find_same(v, evs[0]->ev_compenv.ce_stack), 1);
  EXPECT_EQ(Ident::table_find_same_opt(f, evs[0]->ev_compenv.ce_stack), nullptr);
  EXPECT_EQ(evs[1]->ev_kind.tag, debug_event_kind_tag::Event_after);
  EXPECT_EQ(evs[1]->ev_info.tag, debug_event_info_tag::Event_return);
  EXPECT_EQ(evs[1]->ev_info.count, 1);
  EXPECT_EQ(Ident::table_find_same(f, evs[1]->ev_compenv.ce_stack), 1);
  // In tail position the after-event is not made: the call stays a tail call.
  Ident::t* w = id("w");
  Lambda::term g = let(f, fun({v}, var(v)), fun({w}, Lambda::Levent(apply(var(f), {var(w)}), event_at(K::Lev_after, 1, 2))));
  EXPECT_EQ(instr_text(Bytegen::compile_implementation("Test", g)),
            "\tbranch L3\nL1:\tacc 0\n\tpush\n\tenvacc 1\n\tappterm 1, 2\nL2:\tacc 0\n\treturn 1\nL3:\tclosure L2, 0\n"
            "\tpush\n\tacc 0\n\tclosure L1, 1\n\tpop 1\n");
}

// The internal errors stop generation with their messages.
TEST_F(Bytegen_test, InternalErrors) {
  using K = Lambda::lambda_event_kind;
  struct error_case {
    Lambda::term t;
    std::string message;
  };
  Ident::t* x = Ident::create_with_stamp("ghost", 4242);
  Ident::t* f = id("f");
  std::vector<error_case> cases = {
      {var(x), "ghost/4242\n>> Fatal error: Bytegen.comp_expr: var ghost_4242\n"},
      {Lambda::Lassign(x, num(1)), ">> Fatal error: Bytegen.comp_expr: assign\n"},
      {Lambda::Lstaticraise(7, {}), ">> Fatal error: exit(7) outside appropriated catch\n"},
      {letrec({{f, fun({x}, Lambda::Levent(Lambda::Levent(var(x), event_at(K::Lev_function, 0, 1)),
                                           event_at(K::Lev_function, 0, 1)))}},
              num(0)),
       ">> Fatal error: Bytegen.merge_infos\n"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(Bytegen::compile_implementation("Test", c.t), Misc::Fatal_error);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
  }
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(Bytegen::comp_primitive(Lambda::Pcvtbint(Lambda::boxed_integer::Pint32, Lambda::boxed_integer::Pint32), {}),
               Misc::Fatal_error);
  EXPECT_THROW(Bytegen::comp_primitive(Lambda::P(prim_tag::Pidentity), {}), Misc::Fatal_error);
  ::testing::internal::GetCapturedStderr();
}

// The primitives that compile to runtime calls or vector instructions.
TEST_F(Bytegen_test, PrimitiveInstructions) {
  using Lambda::array_kind;
  using Lambda::boxed_integer;
  std::vector<Lambda::term> one = {num(0)}, two = {num(0), num(0)};
  struct prim_case {
    Lambda::prim p;
    const std::vector<Lambda::term>* args;
    const char* expected;
  };
  Primitive::description d{"my_prim", 4, true, "", false};
  std::vector<prim_case> cases = {
      {Lambda::Pfloatcomp(comparison::Cge), &two, "\tccall dovo_ge_float, 2"},
      {Lambda::P(prim_tag::Pintoffloat), &one, "\tccall dovo_int_of_float, 1"},
      {Lambda::P(prim_tag::Pstringsets), &two, "\tccall dovo_string_set, 3"},
      {Lambda::P(prim_tag::Pbittest), &two, "\tccall dovo_bitvect_test, 2"},
      {Lambda::Parray(prim_tag::Parrayrefu, array_kind::Pintarray), &two, "\tgetvectitem"},
      {Lambda::Parray(prim_tag::Parraysetu, array_kind::Pfloatarray), &two, "\tccall dovo_array_unsafe_set_float, 3"},
      {Lambda::Parray(prim_tag::Parrayrefs, array_kind::Paddrarray), &two, "\tccall dovo_array_get_addr, 2"},
      {Lambda::Parray(prim_tag::Parraysets, array_kind::Pgenarray), &two, "\tccall dovo_array_set, 3"},
      {Lambda::Pbint(prim_tag::Pbintofint, boxed_integer::Pint64), &one, "\tccall dovo_int64_of_int, 1"},
      {Lambda::Pbint(prim_tag::Plsrbint, boxed_integer::Pnativeint), &two,
       "\tccall dovo_nativeint_shift_right_unsigned, 2"},
      {Lambda::Pcvtbint(boxed_integer::Pint32, boxed_integer::Pint64), &one, "\tccall dovo_int64_of_int32, 1"},
      {Lambda::Pbintcomp(boxed_integer::Pint32, comparison::Clt), &two, "\tccall dovo_lessthan, 2"},
      {Lambda::Pbigarray(prim_tag::Pbigarrayref, 2, Lambda::bigarray_kind::Pbigarray_unknown,
                         Lambda::bigarray_layout::Pbigarray_c_layout),
       &two, "\tccall dovo_ba_get_2, 3"},
      {Lambda::Pduprecord(Types::record_representation::Record_regular, 3), &one, "\tccall dovo_obj_dup, 1"},
      {Lambda::Pccall(d), &two, "\tccall my_prim, 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(instr_text({Bytegen::comp_primitive(c.p, *c.args)}), std::string(c.expected) + "\n");
}

}  // namespace
