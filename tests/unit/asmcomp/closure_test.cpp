// Closure conversion: constant folding against the target's arithmetic,
// inlining decisions, closedness, switches, debugging information.
#include "asmcomp/closure.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "asmcomp/compilenv.h"
#include "support.h"
#include "tests/unit/support/state_guard.h"
#include "utils/clflags.h"

namespace asmcomp_test {
namespace {

using namespace Lambda;
using Clambda::utag;
using Clambda::uterm;

// The range of a tagged integer on a 32-bit target: one bit goes to the tag, which leaves 31, from
// -1073741824 to 1073741823.
constexpr int32_t max_int = (1 << 30) - 1, min_int = -(1 << 30);

struct fold_case {
  prim_tag op;
  int32_t x, y;
  // False when the operation must be left in the code, as for a division by zero, which has to
  // raise at run time; expected is then not looked at.
  bool folds;
  // Results wrap to 31 bits: 65536 * 65536 = 2^32 gives 0, and 3 lsl 29 = 2^30 + 2^29 becomes
  // min_int + 2^29. A logical right shift works on the 31-bit pattern, so -16 lsr 2 is (2^31 - 16)
  // / 4 = 2^29 - 4. A shift count of 33 acts as 1, so 5 lsl 33 is 10.
  int32_t expected;
  // Whether the bytecode interpreter computes the same thing (shift counts
  // of 31 and more are the target's own rule, taken modulo 32).
  bool interp = true;
};

// Folding of binary integer operations, as the target computes them.
const fold_case binary_cases[] = {
    {prim_tag::Paddint, max_int, 1, true, min_int},
    {prim_tag::Paddint, min_int, -1, true, max_int},
    {prim_tag::Psubint, min_int, 1, true, max_int},
    {prim_tag::Pmulint, 1 << 29, 2, true, min_int},
    {prim_tag::Pmulint, 65536, 65536, true, 0},
    {prim_tag::Pmulint, max_int, max_int, true, 1},
    {prim_tag::Pmulint, -7, 6, true, -42},
    {prim_tag::Pdivint, 10, 0, false, 0, false},
    {prim_tag::Pmodint, 10, 0, false, 0, false},
    {prim_tag::Pdivint, -7, 2, true, -3},
    {prim_tag::Pmodint, 10, 3, true, 1},
    {prim_tag::Pmodint, -7, 2, true, -1},
    {prim_tag::Pdivint, min_int, -1, true, min_int},
    {prim_tag::Pmodint, min_int, -1, true, 0},
    {prim_tag::Pandint, -1, 12, true, 12},
    {prim_tag::Porint, min_int, 1, true, min_int + 1},
    {prim_tag::Pxorint, -1, 5, true, -6},
    {prim_tag::Plslint, 1, 29, true, 1 << 29},
    {prim_tag::Plslint, 1, 30, true, min_int},
    {prim_tag::Plslint, 3, 29, true, min_int + (1 << 29)},
    {prim_tag::Plslint, 1, 31, true, 0, false},
    {prim_tag::Plslint, 1, 32, true, 1, false},
    {prim_tag::Plslint, 5, 33, true, 10, false},
    {prim_tag::Plsrint, -1, 1, true, max_int},
    {prim_tag::Plsrint, -1, 30, true, 1},
    {prim_tag::Plsrint, -16, 2, true, (1 << 29) - 4},
    {prim_tag::Plsrint, -1, 0, true, -1},
    {prim_tag::Plsrint, -1, 31, true, 0, false},
    {prim_tag::Plsrint, -1, 32, true, -1, false},
    {prim_tag::Pasrint, min_int, 30, true, -1},
    {prim_tag::Pasrint, -16, 2, true, -4},
    {prim_tag::Pasrint, 5, 31, true, 0, false},
    {prim_tag::Pasrint, -8, 33, true, -4, false},
};

term int_(int n) { return Lconst(Const_int(n)); }

// The folded value of x op y through closure conversion, or nothing.
std::optional<int32_t> fold_through_closure(prim_tag op, int32_t x, int32_t y) {
  // Each operand is passed twice, as a term and as what is known of its value. The answer has the
  // same two parts: the new term u and its approximation a.
  auto [u, a] = Closure::simplif_prim(P(op), {Clambda::Uconst(Const_int(x)), Clambda::Uconst(Const_int(y))},
                                      {Clambda::Value_integer(x), Clambda::Value_integer(y)}, Debuginfo::none);
  if (a->tag != Clambda::approx_tag::Value_integer) return std::nullopt;
  // A known value must come with a constant term; otherwise the operation would still be carried
  // out at run time.
  EXPECT_EQ(u->tag, utag::Uconst);
  return a->n;
}

TEST(Closure, FoldingEmulatesTargetIntegers) {
  for (const fold_case& c : binary_cases) {
    // Names the operation and operands in a failure, which the loop would otherwise hide.
    SCOPED_TRACE(testing::Message() << (int)c.op << " " << c.x << " " << c.y);
    std::optional<int32_t> r = fold_through_closure(c.op, c.x, c.y);
    EXPECT_EQ(r.has_value(), c.folds);
    // The value is read only when there is one, so a fold that fails is reported by the line above
    // and the loop goes on.
    if (c.folds && r) EXPECT_EQ(*r, c.expected);
  }
  // Negating -2^30 gives 2^30, one past max_int, which wraps back to min_int.
  EXPECT_EQ(Closure::fold_int1(P(prim_tag::Pnegint), min_int).value, min_int);
  EXPECT_EQ(Closure::fold_int1(Poffsetint(1), max_int).value, min_int);
  EXPECT_EQ(Closure::fold_int1(Poffsetint(-3), 1).value, -2);
}

const char* opcode_of(prim_tag t) {
  // Every operation in a row of binary_cases with interp set needs an entry here, because the null
  // of the default case cannot be written to a stream.
  switch (t) {
    case prim_tag::Paddint: return "ADDINT";
    case prim_tag::Psubint: return "SUBINT";
    case prim_tag::Pmulint: return "MULINT";
    case prim_tag::Pdivint: return "DIVINT";
    case prim_tag::Pmodint: return "MODINT";
    case prim_tag::Pandint: return "ANDINT";
    case prim_tag::Porint: return "ORINT";
    case prim_tag::Pxorint: return "XORINT";
    case prim_tag::Plslint: return "LSLINT";
    case prim_tag::Plsrint: return "LSRINT";
    case prim_tag::Pasrint: return "ASRINT";
    default: return nullptr;
  }
}

// The folded values against the bytecode interpreter running the same
// operations on the same operands.
TEST(Closure, FoldingAgreesWithTheInterpreter) {
  // Writes one program that computes all the cases in turn, assembles and runs it, then reads back
  // one number for each case.
  std::string dir = testing::TempDir() + "asmcomp_fold";
  std::string mk = "mkdir -p '" + dir + "'";
  ASSERT_EQ(std::system(mk.c_str()), 0);
  std::ostringstream src;
  // The path macros have to be string literals, as they are joined to their neighbours when the
  // command is built further down.
  src << ".include " << VIRLA_SOURCE_DIR << "/tests/cases/virlarun/lib/prelude.s\nmain:\n";
  std::vector<int32_t> expected;
  for (const fold_case& c : binary_cases) {
    // Left out are the divisions by zero, which have no folded value to dereference below, and the
    // shifts by 31 or more.
    if (!c.interp) continue;
    // The order of operands matters: y is loaded first and pushed, then x is left in the
    // accumulator, and the instruction computes accumulator op stack top. For min_int - 1 that is
    // CONSTINT 1, PUSHCONSTINT -1073741824, SUBINT. The result is pushed as the argument of the
    // global that APPLY1 calls.
    src << "    CONSTINT " << c.y << "\n    PUSHCONSTINT " << c.x << "\n    " << opcode_of(c.op)
        << "\n    PUSH\n    GETGLOBAL 13\n    APPLY1\n";
    // Uses the folded value and not the table's, so the interpreter is compared with the compiler
    // itself; the test above ties the folded values to the table.
    expected.push_back(*fold_through_closure(c.op, c.x, c.y));
  }
  src << "    STOP\n";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the assembler starts.
  std::ofstream(dir + "/fold.s") << src.str();
  // "&&" runs the program only if it was assembled, and the status checked below covers both
  // steps.
  std::string cmd = "python3 " VIRLA_SOURCE_DIR "/tests/bytecode/vasm.py '" + dir + "/fold.s' -o '" + dir +
                    "/fold.exe' && " VIRLA_BUILD_DIR "/bin/virlarun '" + dir + "/fold.exe' > '" + dir + "/fold.out'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream out(dir + "/fold.out");
  for (int32_t e : expected) {
    long long v;
    // Stops at the first missing number, as v would mean nothing after a failed read.
    ASSERT_TRUE(out >> v);
    EXPECT_EQ(v, e);
  }
}

TEST(Closure, ConstantLetDisappears) {
  counters_scope counters;
  test_support::Settings_guard settings;
  Compilenv::reset(std::nullopt, "T");
  Ident::t* x = Ident::create_with_stamp("x", 1);
  uterm u = Closure::intro(0, Llet(let_kind::Strict, x, int_(3), Lprim(P(prim_tag::Paddint), {Lvar(x), int_(1)})));
  // Both the let and the addition are gone: x is known to be 3, so the body folds to 3 + 1 = 4.
  ASSERT_EQ(u->tag, utag::Uconst);
  EXPECT_EQ(u->cst->base.int_val, 4);
}

// The functions of every closure in a term, by label, with their parameters.
void collect(uterm u, std::map<std::string, size_t>& out) {
  // Terms leave the links they do not use null, so the recursion may be called on any of them.
  if (!u) return;
  // The count includes an environment parameter when conversion has added one. The walk goes
  // through function bodies, args and e1 to e3; actions kept in a switch table are not visited.
  if (u->tag == utag::Uclosure)
    for (auto& f : u->funs) {
      out[f.label] = f.params.size();
      collect(f.body, out);
    }
  for (uterm a : u->args) collect(a, out);
  collect(u->e1, out);
  collect(u->e2, out);
  collect(u->e3, out);
}

TEST(Closure, DeeplyNestedFunctionsAreNeverClosed) {
  counters_scope counters;
  test_support::Settings_guard settings;
  Compilenv::reset(std::nullopt, "T");
  term t = int_(0);
  // Builds from the inside out: f5 is made first around 0, and f1 ends up outermost. Each level is
  // "let f = fun p -> inner in f", and no function uses a variable of another.
  for (int depth = 5; depth >= 1; depth--) {
    Ident::t* p = Ident::create_with_stamp("p", depth);
    Ident::t* f = Ident::create_with_stamp("f" + std::to_string(depth), 10 + depth);
    t = Llet(let_kind::Strict, f, Lfunction(function_kind::Curried, {p}, t), Lvar(f));
  }
  std::map<std::string, size_t> funs;
  // Labels join the unit, the name and the stamp, so f4 with stamp 10 + 4 is dovoT__f4_14. Looking
  // up a missing label in the map yields 0, which fails the checks below.
  collect(Closure::intro(0, t), funs);
  EXPECT_EQ(funs["dovoT__f4_14"], 1u);  // closed: no environment parameter
  EXPECT_EQ(funs["dovoT__f5_15"], 2u);  // five deep: takes its closure
}

TEST(Closure, InliningThresholds) {
  test_support::Settings_guard settings;
  counters_scope counters;
  Compilenv::reset(std::nullopt, "T");
  Ident::t *f = Ident::create_with_stamp("f", 1), *a = Ident::create_with_stamp("a", 2);
  // Converts "let f = fun a -> body in f 3", so that only the body varies between the checks.
  auto call = [&](term body) {
    term fn = Lfunction(function_kind::Curried, {a}, body);
    return Closure::intro(0, Llet(let_kind::Strict, f, fn, Lapply(Lvar(f), {int_(3)})));
  };
  // A call that was not inlined stays as a direct application under the let of f.
  auto calls_directly = [](uterm u) { return u->tag == utag::Ulet && u->e2->tag == utag::Udirect_apply; };
  term small = Lprim(P(prim_tag::Paddint), {Lvar(a), int_(1)});
  EXPECT_FALSE(calls_directly(call(small)));
  // A string constant in the body keeps the call, although the body is hardly larger than small.
  EXPECT_TRUE(calls_directly(call(Lsequence(Lconst(Const_base(Asttypes::constant::of_string("s"))), Lvar(a)))));
  // With threshold 0 the limit is just the number of parameters. A body that is a lone variable
  // still fits; the guard puts the old threshold back.
  Clflags::inline_threshold = 0;
  EXPECT_TRUE(calls_directly(call(small)));  // size 2 + 1 > 0 + 1 parameter
  EXPECT_FALSE(calls_directly(call(Lvar(a))));
}

TEST(Closure, InliningKeepsArgumentEffects) {
  test_support::Settings_guard settings;
  counters_scope counters;
  Compilenv::reset(std::nullopt, "T");
  Ident::t *f = Ident::create_with_stamp("f", 1), *a = Ident::create_with_stamp("a", 2),
           *b = Ident::create_with_stamp("b", 3), *g = Ident::create_with_stamp("g", 4);
  term fn = Lfunction(function_kind::Curried, {a, b}, Lvar(b));
  // g is unknown, so this call may have effects and must be kept even though fn never uses a.
  term arg = Lapply(Lvar(g), {int_(1)});
  uterm u = Closure::intro(0, Llet(let_kind::Strict, f, fn, Lapply(Lvar(f), {arg, int_(2)})));
  ASSERT_EQ(u->tag, utag::Ulet);
  // The call of g runs first and its value is dropped; then b, replaced by 2, is the result.
  // Dropping the unused argument would lose the call.
  ASSERT_EQ(u->e2->tag, utag::Usequence);
  EXPECT_EQ(u->e2->e1->tag, utag::Ugeneric_apply);
  EXPECT_EQ(u->e2->e2->tag, utag::Uconst);
}

TEST(Closure, SwitchFailActionComesFirst) {
  counters_scope counters;
  Compilenv::reset(std::nullopt, "T");
  Ident::t* x = Ident::create_with_stamp("x", 1);
  lambda_switch sw{3, {{0, int_(10)}, {2, int_(12)}}, 0, {}, int_(99)};
  uterm u = Closure::intro(0, Lswitch(Lvar(x), sw));
  ASSERT_EQ(u->tag, utag::Uswitch);
  // Constants 0 and 2 have cases, so they select actions 1 and 2. Constant 1 has none and selects
  // action 0, the fail action 99. The three actions are therefore 99, 10 and 12.
  EXPECT_EQ(u->sw->us_index_consts, (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(u->sw->us_actions_consts.size(), 3u);
  EXPECT_TRUE(u->sw->us_index_blocks.empty());
  EXPECT_TRUE(u->sw->us_actions_blocks.empty());
}

// A store into a field past the end of the unit's global block records no
// approximation (there is no field to hold it).
TEST(Closure, StoreOutsideTheGlobalBlock) {
  counters_scope counters;
  Compilenv::reset(std::nullopt, "T");
  // Field 5 of a block that has one field. The store itself is still translated; only the record
  // of what the field holds is left out.
  term store = Lprim(Psetfield(5, false), {Lprim(Pgetglobal(Ident::create_persistent("T")), {}), int_(1)});
  EXPECT_EQ(Closure::intro(1, store)->tag, utag::Uprim);
  EXPECT_EQ(Compilenv::current_unit_infos().ui_approx->fields->size(), 1u);
}

TEST(Closure, MixedRecursiveDefinitionTakesTheGeneralPath) {
  counters_scope counters;
  Compilenv::reset(std::nullopt, "T");
  Ident::t *f = Ident::create_with_stamp("f", 1), *v = Ident::create_with_stamp("v", 2),
           *a = Ident::create_with_stamp("a", 3);
  // f returns v, and v is a block that holds f. Since v is not a function, the two cannot simply
  // share one closure block as a group of functions does.
  term t = Lletrec({{f, Lfunction(function_kind::Curried, {a}, Lvar(v))},
                    {v, Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable), {Lvar(f)})}},
                   Lvar(v));
  EXPECT_EQ(Closure::intro(0, t)->tag, utag::Uletrec);
}

// Events after a call give the call its position; events before it do not.
TEST(Closure, EventsGiveCallsTheirPositions) {
  counters_scope counters;
  Compilenv::reset(std::nullopt, "T");
  Ident::t *g = Ident::create_with_stamp("g", 1), *e = Ident::create_with_stamp("e", 2);
  Location::t loc;
  loc.loc_start.pos_fname = Lexing::file_name("t.ml");
  // Columns are the character position less the start of the line: 12 - 10 = 2 and 15 - 10 = 5,
  // which give the "2,2-5" expected below.
  loc.loc_start.pos_lnum = 2;
  loc.loc_start.pos_bol = 10;
  loc.loc_start.pos_cnum = 12;
  loc.loc_end = loc.loc_start;
  loc.loc_end.pos_cnum = 15;
  lambda_event after{loc, lambda_event_kind::Lev_after};
  lambda_event before{loc, lambda_event_kind::Lev_before};
  uterm a = Closure::intro(0, Levent(Lapply(Lvar(g), {int_(1)}), after));
  EXPECT_EQ(Debuginfo::to_string(a->dbg), "{t.ml:2,2-5}");
  EXPECT_EQ(a->dbg.dinfo_kind, Debuginfo::kind::Dinfo_call);
  uterm b = Closure::intro(0, Levent(Lapply(Lvar(g), {int_(1)}), before));
  EXPECT_TRUE(Debuginfo::is_none(b->dbg));
  // A raise takes its position from the event around its argument, even though that event comes
  // before the expression.
  uterm r = Closure::intro(0, Lprim(P(prim_tag::Praise), {Levent(Lvar(e), before)}));
  EXPECT_EQ(r->dbg.dinfo_kind, Debuginfo::kind::Dinfo_raise);
  EXPECT_EQ(Debuginfo::to_string(r->dbg), "{t.ml:2,2-5}");
}

TEST(Debuginfo, Texts) {
  Location::t ghost = Location::none;
  EXPECT_EQ(Debuginfo::to_string(Debuginfo::from_location(Debuginfo::kind::Dinfo_call, ghost)), "");
  Location::t span;
  span.loc_start.pos_fname = Lexing::file_name("a.ml");
  span.loc_start.pos_lnum = 3;
  span.loc_start.pos_bol = 20;
  span.loc_start.pos_cnum = 24;
  span.loc_end.pos_fname = Lexing::file_name("a.ml");
  span.loc_end.pos_lnum = 5;
  span.loc_end.pos_bol = 50;
  // The end column is also counted from the start of the first line: 52 - 20 = 32, not 52 - 50 =
  // 2, so a span over several lines keeps a single line number.
  span.loc_end.pos_cnum = 52;
  Debuginfo::t d = Debuginfo::from_location(Debuginfo::kind::Dinfo_raise, span);
  EXPECT_EQ(Debuginfo::to_string(d), "{a.ml:3,4-32}");
  // A copy of the empty record (as read back from a unit description) is
  // no information either.
  Debuginfo::t copy = Debuginfo::none;
  EXPECT_TRUE(Debuginfo::is_none(copy));
  EXPECT_EQ(Debuginfo::to_string(copy), "");
}

}  // namespace
}  // namespace asmcomp_test
