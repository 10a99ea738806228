// Generated code proven by running it: units compiled from hand-built
// Lambda terms are written as object files, linked by virlac with the
// fixture unit "Io" (which prints through the runtime's channel primitives)
// and run under virlarun; each prints the results of one group of
// constructs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bytecomp/bytegen.h"
#include "bytecomp/lambda_check.h"
#include "tests/unit/bytecomp/test_units.h"
#include "tests/unit/bytegen/terms.h"
#include "typing/types/init.h"
#include "typing/types/predef.h"
#include "utils/clflags.h"

namespace {

using namespace Terms;
using Lambda::comparison;
using Lambda::prim_tag;
using Lambda::term;

// The spelling is only a label: two calls with the same name still give different identifiers, so
// the tests share the returned pointer between a binder and its uses.
Ident::t* id(const char* name) { return Ident::create_fresh(name); }
// Reads slot n of the global block of unit Io, reached by name through a persistent identifier.
// Slot 0 is the string printer and slot 1 the integer printer, so the two helpers below depend on
// the order of the fixture's block.
term io_field(int n) { return field(n, prim(Lambda::Pgetglobal(Ident::create_persistent("Io")), {})); }
term print_int(term e) { return apply(io_field(1), {e}); }
term print_string(term e) { return apply(io_field(0), {e}); }
term add(term a, term b) { return prim(prim_tag::Paddint, {a, b}); }
term sub(term a, term b) { return prim(prim_tag::Psubint, {a, b}); }
term mul(term a, term b) { return prim(prim_tag::Pmulint, {a, b}); }
term cmp(comparison c, term a, term b) { return prim(Lambda::Pintcomp(c), {a, b}); }

// The statements in order, then the unit's (empty) global block.
term unit_of(const std::string& name, const std::vector<term>& prints) {
  term r = prim(Lambda::Psetglobal(Ident::create_persistent(name)), {block(0, {})});
  // Wrapping goes from the last statement to the first, which leaves prints[0] outermost and so
  // run first: {a, b} becomes seq(a, seq(b, r)). The test i-- > 0 lets the unsigned index reach 0
  // and stop. With no statements the term is just the store of the global block.
  for (size_t i = prints.size(); i-- > 0;) r = seq(prints[i], r);
  return r;
}

// Each test builds a term, passes it to run and compares one string that holds everything the link
// and the program wrote, then the exit status. The debug flag is global state that run changes, so
// TearDown clears it before the next test.
class Run : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Typing::init_modules(); }
  void TearDown() override { Clflags::debug = false; }

  // Compiles the unit, links it after Io and returns what the program
  // printed (and its exit status after "status ").
  std::string run(const std::string& name, term t, bool debug = false) {
    // The message is dereferenced only if there is a problem, since gtest evaluates the streamed
    // part only on failure. An EXPECT does not stop the function, so a rejected term is still
    // compiled.
    auto problem = Lambda_check::check(t);
    EXPECT_FALSE(problem) << *problem;
    // Set before compile_implementation runs; the same argument adds -g to the link command, so
    // compiling and linking agree.
    Clflags::debug = debug;
    std::string dir = ::testing::TempDir() + "bytegen_" + name;
    std::string mk = "mkdir -p '" + dir + "'";
    EXPECT_EQ(std::system(mk.c_str()), 0);
    Test_units::unit io = Test_units::make("io");
    Test_units::write(io, dir + "/io.zvo");
    // The new unit's import list must name Io with the digest the fixture itself carries, so it is
    // copied from the fixture's first import entry. The unit's own entry gets a 16-character
    // filler.
    std::string io_digest = io.info.imports[0].second;
    Test_units::unit u{name, Bytegen::compile_implementation(name, t),
                       {{{name, std::string(16, 'p')}, {"Io", io_digest}}, {}}};
    std::string file = name;
    // Only the first letter is lowered, so Misc_constructs is written as misc_constructs.zvo, the
    // name the link command uses.
    file[0] = (char)std::tolower((unsigned char)file[0]);
    Test_units::write(u, dir + "/" + file + ".zvo");
    std::string build = VIRLA_BUILD_DIR;
    // Io comes first on the command line because the unit reads its global block when it starts.
    // The link output truncates out.txt and the program appends to it, and && skips the program if
    // the link fails. Linker messages therefore show up in the returned string and break the
    // comparison.
    std::string cmd = "cd '" + dir + "' && PATH='" + build + "/bin:" + build + "/tools':\"$PATH\" virlac " +
                      (debug ? "-g " : "") + "-nopervasives io.zvo " + file + ".zvo -o prog > out.txt 2>&1 && ./prog >> out.txt 2>&1";
    int status = std::system(cmd.c_str());
    std::ifstream in(dir + "/out.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    // The exit code comes from whichever command ran last, so a failed link reports the linker's
    // code here.
    return ss.str() + "status " + std::to_string(WEXITSTATUS(status)) + "\n";
  }
};

TEST_F(Run, ArithmeticAndConditionals) {
  Ident::t *x = id("x"), *a = id("a"), *b = id("b");
  term prog = let(
      x, num(5),
      let(a, num(1),
          let(b, num(0),
              unit_of("Arith",
                      {print_int(mul(num(7), num(6))), print_int(sub(add(var(x), num(1 << 30)), num(1 << 30))),
                       print_int(sub(var(x), num(-1 << 30))),
                       print_int(ifte(cmp(comparison::Clt, var(x), num(10)), num(1), num(0))),
                       print_int(ifte(prim(prim_tag::Psequand, {var(a), var(b)}), num(1), num(2))),
                       print_int(ifte(prim(prim_tag::Pnot, {prim(prim_tag::Psequor, {var(b), var(a)})}), num(3),
                                      num(4))),
                       print_int(ifte(prim(prim_tag::Pnot, {prim(prim_tag::Psequand, {var(a), var(b)})}), num(5),
                                      num(6))),
                       print_int(ifte(prim(prim_tag::Psequor, {var(b), var(a)}), num(7), num(8))),
                       print_int(prim(prim_tag::Psequor, {var(b), var(a)})),
                       print_int(prim(prim_tag::Pnot, {var(b)}))}))));
  EXPECT_EQ(run("Arith", prog), "42\n5\n-1073741819\n1\n2\n4\n5\n7\n1\n1\nstatus 0\n");
}

TEST_F(Run, ClosuresAndApplications) {
  Ident::t *add3 = id("add3"), *p = id("p"), *q = id("q"), *r = id("r"), *g = id("g"), *i = id("i");
  Ident::t *k = id("k"), *h = id("h"), *u = id("u"), *fact = id("fact"), *n = id("n");
  Ident::t *even = id("even"), *odd = id("odd"), *e = id("e"), *o = id("o");
  // The weights 1, 10 and 100 make the argument order visible: (1, 2, 3) gives 1 + 20 + 300 = 321,
  // and any swap changes the digits.
  term add3_fn = fun({p, q, r}, add(var(p), add(mul(num(10), var(q)), mul(num(100), var(r)))));
  term fact_fn = fun({n}, ifte(cmp(comparison::Cle, var(n), num(1)), num(1),
                               mul(var(n), apply(var(fact), {sub(var(n), num(1))}))));
  // The bodies of even and odd refer to each other, so both must be bound by the same letrec
  // below.
  term even_fn = fun({e}, ifte(cmp(comparison::Ceq, var(e), num(0)), num(1), apply(var(odd), {sub(var(e), num(1))})));
  term odd_fn = fun({o}, ifte(cmp(comparison::Ceq, var(o), num(0)), num(0), apply(var(even), {sub(var(o), num(1))})));
  // The second line applies add3 to two arguments and later supplies 9, giving 1 + 20 + 900 = 921.
  // The third passes four arguments to a one-parameter identity: it returns add3, which then takes
  // the remaining 4, 5 and 6 and gives 654. The fourth needs k = 7 captured in the closure of h.
  term body = unit_of(
      "Funs", {print_int(apply(var(add3), {num(1), num(2), num(3)})),
               let(g, apply(var(add3), {num(1), num(2)}), print_int(apply(var(g), {num(9)}))),
               print_int(apply(fun({i}, var(i)), {var(add3), num(4), num(5), num(6)})),
               let(k, num(7), let(h, fun({u}, add(var(u), var(k))), print_int(apply(var(h), {num(35)})))),
               letrec({{fact, fact_fn}}, print_int(apply(var(fact), {num(10)}))),
               letrec({{even, even_fn}, {odd, odd_fn}},
                      seq(print_int(apply(var(even), {num(10)})), print_int(apply(var(odd), {num(7)}))))});
  EXPECT_EQ(run("Funs", let(add3, add3_fn, body)), "321\n921\n654\n42\n3628800\n1\n1\nstatus 0\n");
}

TEST_F(Run, RecursiveValuesSwitchesExitsAndHandlers) {
  Ident::t *l = id("l"), *x = id("x"), *y = id("y"), *exn = id("exn"), *p = id("p"), *q = id("q");
  // Constants 0 and 3 have equal results but separate cases. All four constants are covered, so
  // the default is null.
  Lambda::lambda_switch consts{4, {{0, num(100)}, {1, num(101)}, {2, num(102)}, {3, num(100)}}, 0, {}, nullptr};
  // Of the two block tags only 1 has a case; tag 0 falls to the default, 299.
  Lambda::lambda_switch blocks{1, {{0, num(200)}}, 2, {{1, num(202)}}, num(299)};
  // With x = 2 the test x > 3 fails, so exit 2 reaches the inner catch and yields 0, which passes
  // through the outer catch without running its handler. With x = 4, exit 1 would carry 8 out to y
  // and give 108.
  term exits = Lambda::Lstaticcatch(
      Lambda::Lstaticcatch(ifte(cmp(comparison::Cgt, var(x), num(3)), Lambda::Lstaticraise(1, {mul(var(x), num(2))}),
                                Lambda::Lstaticraise(2, {})),
                           2, {}, num(0)),
      1, {y}, add(var(y), num(100)));
  // An exit with two arguments binds them in order: p = 50 and q = 8, so the difference is 42 and
  // not -42.
  term two = Lambda::Lstaticcatch(Lambda::Lstaticraise(3, {num(50), num(8)}), 3, {p, q}, sub(var(p), var(q)));
  term failure = prim(Lambda::Pgetglobal(Predef::ident_failure), {});
  // The exception is a block with the Failure identity in field 0 and the message in field 1,
  // which the handler reads. The string "no" after the raise is never reached.
  term handler = Lambda::Ltrywith(seq(prim(prim_tag::Praise, {block(0, {failure, str("caught boom")})}), str("no")),
                                  exn, field(1, var(exn)));
  term body = unit_of("Misc_constructs",
                      {print_int(field(0, field(1, field(1, var(l))))),
                       print_int(Lambda::Lswitch(var(x), consts)),
                       print_int(Lambda::Lswitch(block(1, {num(0)}), blocks)),
                       print_int(Lambda::Lswitch(block(0, {num(0)}), blocks)),
                       print_int(exits), print_int(two), print_string(handler)});
  // The second field of l is l itself, so following field 1 twice comes back to the same block and
  // field 0 still reads 7.
  term prog = letrec({{l, block(0, {num(7), var(l)})}}, let(x, num(2), body));
  EXPECT_EQ(run("Misc_constructs", prog), "7\n102\n202\n299\n0\n42\ncaught boom\nstatus 0\n");
}

// Loops over a mutable variable, and a block deep enough to need the
// stack check: 300 nested lets summed.
TEST_F(Run, LoopsAndTheStackCheck) {
  Ident::t *s = id("s"), *i = id("i"), *j = id("j");
  term for_loop = Lambda::Lfor(i, num(1), num(10), Asttypes::direction_flag::Upto,
                               Lambda::Lassign(s, add(var(s), var(i))));
  // Starting from 55, the steps j = 3, 2, 1 append digits: 553, 5532, 55321. The result shows both
  // the direction and the inclusive bounds; the while loop then subtracts 100 until 21 is left.
  term down = Lambda::Lfor(j, num(3), num(1), Asttypes::direction_flag::Downto,
                           Lambda::Lassign(s, add(mul(var(s), num(10)), var(j))));
  term while_loop = Lambda::Lwhile(cmp(comparison::Cgt, var(s), num(100)), Lambda::Lassign(s, sub(var(s), num(100))));
  std::vector<Ident::t*> xs;
  // All 300 variables share one spelling. The sum 300 * 301 / 2 = 45150 comes out only if they are
  // told apart by identity; resolving by name would find the innermost 300 each time and give
  // 90000.
  for (int n = 1; n <= 300; n++) xs.push_back(id("x"));
  term sum = num(0);
  for (Ident::t* v : xs) sum = add(var(v), sum);
  term deep = print_int(sum);
  for (size_t n = xs.size(); n-- > 0;) deep = let(xs[n], num((int)n + 1), deep);
  // A block of 200,001 words runs only because its stack check grows the
  // interpreter's stack first.
  std::vector<Ident::t*> ys;
  for (int n = 0; n < 200000; n++) ys.push_back(id("y"));
  // The variable read is the outermost one, so the access reaches past all the later bindings; its
  // value is 0 % 2 = 0.
  term big = var(ys[0]);
  for (size_t n = ys.size(); n-- > 0;) big = let(ys[n], num(n % 2), big);
  term body = seq(for_loop, seq(print_int(var(s)), seq(down, seq(print_int(var(s)), seq(while_loop, print_int(var(s)))))));
  // The loops assign to s, so it is bound as Variable and not with the Strict let helper.
  term prog = unit_of("Loops", {Lambda::Llet(Lambda::let_kind::Variable, s, num(0), body), deep, print_int(big)});
  std::string text = instr_text(Bytegen::compile_implementation("Loops", prog));
  // rfind from position 0 matches only at the start, so this requires the check to be the very
  // first instructions, ahead of any push.
  EXPECT_EQ(text.rfind("\tconst 200001\n\tccall dovo_ensure_stack_capacity, 1\n", 0), 0u);
  EXPECT_EQ(run("Loops", prog), "55\n55321\n21\n45150\n0\nstatus 0\n");
}

// Events change nothing that the program computes; under -g the linked
// program carries them.
TEST_F(Run, EventsUnderDebug) {
  Ident::t *f = id("f"), *v = id("v");
  Lambda::lambda_event before{Location::none, Lambda::lambda_event_kind::Lev_before};
  Lambda::lambda_event fn{Location::none, Lambda::lambda_event_kind::Lev_function};
  // The after event also carries the type of the call's result, here int, as f returns 14 * 3.
  Lambda::lambda_event after{Location::none, Lambda::lambda_event_kind::Lev_after, Predef::int_type};
  term body = Lambda::Levent(Lambda::Levent(mul(var(v), num(3)), before), fn);
  term call = Lambda::Levent(apply(var(f), {num(14)}), after);
  term prog = let(f, fun({v}, body), unit_of("Events", {print_int(call)}));
  EXPECT_EQ(run("Events", prog, true), "42\nstatus 0\n");
}

// A static exit out of the body of an exception handler to a catch around
// it removes the handler's trap: an exception raised later reaches the
// outer handler, not the stale one.
TEST_F(Run, ExitOutOfAHandlerBody) {
  Ident::t *e1 = id("e1"), *e2 = id("e2"), *x = id("x"), *r = id("r");
  term failure = prim(Lambda::Pgetglobal(Predef::ident_failure), {});
  // The exit leaves the body while this handler is installed, so e1's result 0 is not used; the
  // catch receives 5 and yields 6.
  term inner = Lambda::Ltrywith(Lambda::Lstaticraise(1, {num(5)}), e1, num(0));
  term caught = Lambda::Lstaticcatch(inner, 1, {x}, add(var(x), num(1)));
  term later = seq(print_int(var(r)), prim(prim_tag::Praise, {block(0, {failure, str("later")})}));
  term outer = Lambda::Ltrywith(let(r, caught, later), e2, print_string(field(1, var(e2))));
  std::string text = instr_text(Bytegen::compile_implementation("Exits", outer));
  // The trap must be popped before the jump to the catch, hence the two instructions side by side.
  EXPECT_NE(text.find("\tpoptrap\n\tbranch"), std::string::npos) << text;
  EXPECT_EQ(run("Exits", unit_of("Exits", {outer})), "6\nlater\nstatus 0\n");
}

}  // namespace
