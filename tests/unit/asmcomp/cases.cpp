// The hand-built units and the C-- dumps made from them.
#include "cases.h"

#include "asmcomp/closure.h"
#include "asmcomp/cmmgen.h"
#include "asmcomp/cmmgen_internal.h"
#include "asmcomp/compilenv.h"
#include "asmcomp/printcmm.h"
#include "bytecomp/lambda_check.h"
#include "utils/clflags.h"
#include "utils/format.h"
#include "utils/filename.h"

namespace asmcomp_test {

using namespace Lambda;
using Asttypes::constant;

namespace {

// Counters set to fixed values for one dump, and put back after it.
class counters_guard {
 public:
  // The initialiser list reads the three counters before the body overwrites them. The units pick
  // their own stamps from 1 to 11 and exit numbers 7 and 9, so starting from 1000 and 500 keeps
  // numbers drawn during translation apart from the hand-written ones.
  counters_guard() : stamps_(Ident::cells.counter), exits_(exit_counter), labels_(Cmmgen::cells.label_counter) {
    Ident::cells.counter = 1000;
    exit_counter = 500;
    Cmmgen::cells.label_counter = 0;
  }
  // Runs on every way out of the scope, so the early return in dump_unit puts the counters back
  // too.
  ~counters_guard() {
    Ident::cells.counter = stamps_;
    exit_counter = exits_;
    Cmmgen::cells.label_counter = labels_;
  }

 private:
  int stamps_, exits_, labels_;
};

std::string print_phrases(const std::vector<Cmm::phrase>& ps) {
  std::string out;
  {
    // The inner block ends the formatter's life before out is returned, because the formatter
    // writes into that string. "@." ends the line and flushes after each phrase.
    Format::formatter ppf(out);
    for (const Cmm::phrase& p : ps) Format::fprintf(ppf, "%a@.", Printcmm::print_phrase, p);
  }
  return out;
}

// The stamp is part of the printed name, as in x/1, so each unit numbers its identifiers by hand
// and must not give one number to two of them.
Ident::t* id(const char* name, int stamp) { return Ident::create_with_stamp(name, stamp); }
term int_(int n) { return Lconst(Const_int(n)); }
term var(Ident::t* i) { return Lvar(i); }
// For primitives that are nothing but a tag. Those that carry data, such as Pfield or Pintcomp,
// are handed to Lprim directly.
term prim(prim_tag t, std::vector<term> args) { return Lprim(P(t), std::move(args)); }
term fun(std::vector<Ident::t*> params, term body) { return Lfunction(function_kind::Curried, std::move(params), body); }
term str(const char* s) { return Lconst(Const_base(constant::of_string(s))); }
term flt(const char* s) { return Lconst(Const_base(constant::of_float(s))); }
// The name must equal the one dump_unit gives to Compilenv::reset, or setg would address the block
// of some other unit.
Ident::t* test_global() { return Ident::create_persistent("Test"); }
term global() { return Lprim(Pgetglobal(test_global()), {}); }
// Stores v in field n of the unit's global block.
term setg(int n, term v) { return Lprim(Psetfield(n, false), {global(), v}); }
// Nests the terms to the right, so that they are evaluated in list order and the last one gives
// the value. The list must hold at least one term, since back() on an empty vector is undefined.
term seq(std::vector<term> l) {
  term r = l.back();
  // The test compares before it decrements. For {a, b, c}, r starts as c, then i = 1 gives (b; c)
  // and i = 0 gives (a; (b; c)). A single term is returned as it is.
  for (size_t i = l.size() - 1; i-- > 0;) r = Lsequence(l[i], r);
  return r;
}
Lambda::prim extern_prim(const char* name, int arity, bool alloc = true, const char* native = "", bool native_float = false) {
  return Pccall(Primitive::description{name, arity, alloc, native, native_float});
}

// Integer arithmetic, tagging and constant folding.
unit_case arith() {
  Ident::t *x = id("x", 1), *a = id("a", 2), *b = id("b", 3), *f = id("f", 4);
  // For a = 4 and b = 2 this is 4 * 2 + (4 lsl 3) / 2 = 8 + 16 = 24. The divisor is a variable, so
  // whether it is zero is not known until run time.
  term body = prim(prim_tag::Paddint,
                   {prim(prim_tag::Pmulint, {var(a), var(b)}),
                    prim(prim_tag::Pdivint, {prim(prim_tag::Plslint, {var(a), int_(3)}), var(b)})});
  // With the same a and b this compares 4 with 2 xor 5 = 7 and the function takes the branch of
  // body; otherwise it returns -a.
  term cmp = Lprim(Pintcomp(comparison::Clt), {var(a), prim(prim_tag::Pxorint, {var(b), int_(5)})});
  // Field 0 is a let of constants that folds to 4. Field 1 adds 1 to the largest 31-bit integer,
  // which wraps to -1073741824. The size given first must cover each field that setg stores, here
  // 0 to 2.
  return {3, seq({setg(0, Llet(let_kind::Strict, x, int_(3), prim(prim_tag::Paddint, {var(x), int_(1)}))),
                  setg(1, prim(prim_tag::Paddint, {int_(1073741823), int_(1)})),
                  setg(2, Llet(let_kind::Strict, f, fun({a, b}, Lifthenelse(cmp, body, prim(prim_tag::Pnegint, {var(a)}))),
                               var(f)))})};
}

// Blocks, arrays and structured constants.
unit_case alloc() {
  Ident::t *a = id("a", 1), *g = id("g", 2);
  // The variable a keeps this block from being a constant, although its other two fields are
  // constants.
  term blk = Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable), {var(a), int_(7), str("hello")});
  term farr = Lprim(Parray(prim_tag::Pmakearray, array_kind::Pfloatarray), {flt("1.5"), flt("2.5")});
  // Nothing tells whether a is a float, so the generic kind leaves that choice to run time, unlike
  // the float array above.
  term gen = Lprim(Parray(prim_tag::Pmakearray, array_kind::Pgenarray), {var(a), var(a)});
  // A constant all the way down, with tag 1. The immediate string "imm" occurs twice, once
  // directly and once in the nested block, so the dump shows how a repeated one is emitted.
  term cst = Lconst(Const_block(1, {Const_int(1), Const_base(constant::of_string("s")), Const_base(constant::of_float("3.0")),
                                   Const_immstring("imm"), Const_block(0, {Const_immstring("imm")})}));
  term len = Lprim(Parray(prim_tag::Parraylength, array_kind::Pgenarray), {var(a)});
  // Parrayrefs, Parraysets and Pstringrefs are the bounds-checked accesses, so each of them brings
  // a test of the index into the dump.
  term get = Lprim(Parray(prim_tag::Parrayrefs, array_kind::Paddrarray), {var(a), int_(2)});
  term set = Lprim(Parray(prim_tag::Parraysets, array_kind::Pgenarray), {var(a), int_(0), var(a)});
  term s = prim(prim_tag::Pstringrefs, {var(a), int_(1)});
  // The results go into one block so that none of them is an unused value. The exception is the
  // array store, which Lsequence runs for its effect before the string read.
  term f = fun({a}, Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable),
                          {blk, farr, gen, len, get, Lsequence(set, s), Lprim(Psetfield(1, true), {var(a), var(a)})}));
  return {2, seq({setg(0, cst), setg(1, Llet(let_kind::Strict, g, f, var(g)))})};
}

// A closure with free variables inside another function.
unit_case closures() {
  Ident::t *x = id("x", 1), *y = id("y", 2), *z = id("z", 3), *h = id("h", 4), *k = id("k", 5);
  // x and y belong to the enclosing function, so the closure of inner has to carry them; z is its
  // only parameter. With x = 1 and y = 2, applying it to 4 gives 1 + 2 + 4 = 7.
  term inner = fun({z}, prim(prim_tag::Paddint, {prim(prim_tag::Paddint, {var(x), var(y)}), var(z)}));
  term outer = fun({x, y}, Llet(let_kind::Strict, h, inner, Lapply(var(h), {int_(4)})));
  return {1, setg(0, Llet(let_kind::Strict, k, outer, var(k)))};
}

// Mutually recursive functions in one closure block.
unit_case mutual() {
  Ident::t *even = id("even", 1), *odd = id("odd", 2), *n = id("n", 3), *m = id("m", 4), *o = id("o", 5);
  // odd has two parameters but gets one argument here, so this call is a partial application. The
  // block thus holds functions of different arities that refer to each other.
  term e = fun({n}, Lifthenelse(Lprim(Pintcomp(comparison::Ceq), {var(n), int_(0)}), Lconst(Const_pointer(1)),
                                Lapply(var(odd), {prim(prim_tag::Psubint, {var(n), int_(1)})})));
  term od = fun({m, o}, Lifthenelse(Lprim(Pintcomp(comparison::Ceq), {var(m), int_(0)}), Lconst(Const_pointer(0)),
                                    Lapply(var(even), {prim(prim_tag::Psubint, {var(m), var(o)})})));
  // even 10 finds 10 not equal to 0 and applies odd to 9, which leaves a closure waiting for o.
  // The term is only translated, never run, so the result need not be a boolean.
  return {1, setg(0, Lletrec({{even, e}, {odd, od}}, Lapply(var(even), {int_(10)})))};
}

// Partial and over-application through the apply and curry functions.
unit_case apply() {
  Ident::t *f = id("f", 1), *a = id("a", 2), *b = id("b", 3), *g = id("g", 4), *u = id("u", 5), *t = id("t", 6),
           *p = id("p", 7), *q = id("q", 8), *h = id("h", 9), *c = id("c", 10), *d = id("d", 11);
  term add = fun({a, b}, prim(prim_tag::Paddint, {var(a), var(b)}));
  // A tupled function takes one argument, a pair, and reads p and q out of it.
  term tup = Lfunction(function_kind::Tupled, {p, q}, prim(prim_tag::Psubint, {var(p), var(q)}));
  // Field 0 gives f one of its two arguments. Field 1 gives h three where it takes two, so the
  // result of h is applied to the 3 left over. Field 2 passes a literal pair to the tupled t, for
  // 5 - 6 = -1. Field 3 applies u, unknown inside g, to three arguments at once.
  return {4, seq({Llet(let_kind::Strict, f, add,
                       Llet(let_kind::Strict, t, tup,
                            seq({setg(0, Lapply(var(f), {int_(1)})),
                                 setg(1, Llet(let_kind::Strict, h, fun({c, d}, Lprim(Pfield(0), {Lapply(var(c), {var(d)})})),
                                              Lapply(var(h), {var(f), int_(2), int_(3)}))),
                                 setg(2, Lapply(var(t), {Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable),
                                                               {int_(5), int_(6)})})),
                                 setg(3, Llet(let_kind::Strict, g, fun({u}, Lapply(var(u), {int_(1), int_(2), int_(3)})),
                                              Lapply(var(g), {var(f)})))})))})};
}

// Exceptions, static exits and loops.
unit_case exits() {
  Ident::t *x = id("x", 1), *e = id("e", 2), *i = id("i", 3), *r = id("r", 4), *f = id("f", 5), *v = id("v", 6);
  // Raises when x is zero; the handler in body then raises the same exception again.
  term div = prim(prim_tag::Pdivint, {int_(10), var(x)});
  term c = Lprim(Pintcomp(comparison::Cgt), {var(x), int_(0)});
  // Psequand evaluates its second test only when the first holds, so together they accept x from 1
  // to 9.
  term andc = prim(prim_tag::Psequand, {c, Lprim(Pintcomp(comparison::Clt), {var(x), int_(10)})});
  // The values of the first two terms are dropped and r is the result. In the second, x = 5 leaves
  // through exit 9 with v = 5, while x = 12 gives 1. In the third, x = 3 sums 1 + 2 + 3 = 6, and
  // doubling goes on while r is below 100: 12, 24, 48, 96, 192.
  term body = seq({
      Ltrywith(div, e, Lprim(P(prim_tag::Praise), {var(e)})),
      Lstaticcatch(Lifthenelse(andc, Lstaticraise(9, {var(x)}), int_(1)), 9, {v}, var(v)),
      Llet(let_kind::Variable, r, int_(0),
           seq({Lfor(i, int_(1), var(x), Asttypes::direction_flag::Upto,
                     Lassign(r, prim(prim_tag::Paddint, {var(r), var(i)}))),
                Lwhile(Lprim(Pintcomp(comparison::Clt), {var(r), int_(100)}), Lassign(r, prim(prim_tag::Paddint, {var(r), var(r)}))),
                var(r)})),
  });
  return {1, setg(0, Llet(let_kind::Strict, f, fun({x}, body), var(f)))};
}

// Switches on constants, on block tags, and on both.
unit_case switches() {
  Ident::t *x = id("x", 1), *f = id("f", 2);
  // Each of the four constants has a case, so no fail action is needed. The bodies repeat in
  // pairs: 0 and 3 give 10, 1 and 2 give 11.
  lambda_switch consts{4, {{0, int_(10)}, {1, int_(11)}, {2, int_(11)}, {3, int_(10)}}, 0, {}, nullptr};
  // Constant 1 has no case and goes to 99. Since x may be an integer or a block, the two must be
  // told apart before either table is used.
  lambda_switch both{3, {{0, int_(20)}, {2, int_(22)}}, 2, {{0, int_(30)}, {1, int_(31)}}, int_(99)};
  // With no constants x must be a block; tag 1 is the hole that falls to 41.
  lambda_switch blocks{0, {}, 3, {{0, int_(40)}, {2, int_(42)}}, int_(41)};
  term body = Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable),
                    {Lswitch(var(x), consts), Lswitch(var(x), both), Lswitch(var(x), blocks)});
  return {1, setg(0, Llet(let_kind::Strict, f, fun({x}, body), var(f)))};
}

// A recursive definition of values.
unit_case letrec_values() {
  Ident::t *f = id("f", 1), *xs = id("xs", 2), *n = id("n", 3), *y = id("y", 4), *a = id("a", 5);
  // f reads xs, and xs below holds f, n and itself, so no order of plain lets could build them.
  term fn = fun({a}, Lprim(Pfield(0), {var(xs)}));
  term block = Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable), {var(f), var(n), var(xs)});
  // One recursive group mixes a function, a block and a computed value. n depends only on y, bound
  // outside the group, and is 5 + 1 = 6.
  return {1, setg(0, Llet(let_kind::Strict, y, int_(5),
                          Lletrec({{f, fn}, {xs, block}, {n, prim(prim_tag::Paddint, {var(y), int_(1)})}}, var(xs))))};
}

// Unboxed floats and boxed integers.
unit_case unboxed() {
  Ident::t *a = id("a", 1), *b = id("b", 2), *x = id("x", 3), *y = id("y", 4), *f = id("f", 5), *n = id("n", 6),
           *k = id("k", 7);
  term sum = prim(prim_tag::Paddfloat, {var(a), var(b)});
  // Here x feeds only float operations, so the sum need not be boxed. In boxed just below, the
  // same sum is stored in a block and needs a heap pointer.
  term sq = Llet(let_kind::Strict, x, sum, prim(prim_tag::Pmulfloat, {var(x), var(x)}));
  term boxed = Llet(let_kind::Strict, y, sum, Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable), {var(y), var(y)}));
  // The boxed k is read straight back as an integer, so its box has no other use.
  term i32 = Llet(let_kind::Strict, k, Lprim(Pbint(prim_tag::Paddbint, boxed_integer::Pint32), {var(n), var(n)}),
                  Lprim(Pbint(prim_tag::Pintofbint, boxed_integer::Pint32), {var(k)}));
  term c5 = Lprim(Pbint(prim_tag::Pbintofint, boxed_integer::Pint32), {int_(5)});
  // A 64-bit operand does not fit one 32-bit word of the target, unlike the Pint32 and Pnativeint
  // operations around it.
  term i64 = Lprim(Pbintcomp(boxed_integer::Pint64, comparison::Clt), {var(n), var(n)});
  term sin = Lprim(extern_prim("sin", 1, false, "sin_unboxed", true), {var(a)});
  // n serves as a 32-bit, native and 64-bit integer in turn, which the untyped Lambda terms allow.
  // In the last constant, -2 fills the high word with ones as well: 0xffffffff above 0xfffffffe.
  term body = Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable),
                    {sq, boxed, i32, Lprim(Pbint(prim_tag::Paddbint, boxed_integer::Pnativeint), {c5, var(n)}), i64, sin,
                     Lconst(Const_base(constant::of_int64(-2)))});
  return {1, setg(0, Llet(let_kind::Strict, f, fun({a, b, n}, body), var(f)))};
}

// Bigarray reads and writes of known and unknown kinds.
unit_case bigarrays() {
  Ident::t *ba = id("ba", 1), *i = id("i", 2), *j = id("j", 3), *f = id("f", 4);
  using K = bigarray_kind;
  using L = bigarray_layout;
  term r1 = Lprim(Pbigarray(prim_tag::Pbigarrayref, 1, K::Pbigarray_float64, L::Pbigarray_c_layout), {var(ba), var(i)});
  // The number in the primitive counts the indexes after the array, so here j is the second index.
  term r2 = Lprim(Pbigarray(prim_tag::Pbigarrayref, 2, K::Pbigarray_uint8, L::Pbigarray_c_layout), {var(ba), var(i), var(j)});
  // Fortran layout counts indexes from 1, so the access has to allow for that before it scales i.
  term r3 = Lprim(Pbigarray(prim_tag::Pbigarrayref, 1, K::Pbigarray_int32, L::Pbigarray_fortran_layout), {var(ba), var(i)});
  // With one dimension i is the index and j the value to store. A complex64 element is two floats,
  // so one store writes both parts.
  term s1 = Lprim(Pbigarray(prim_tag::Pbigarrayset, 1, K::Pbigarray_complex64, L::Pbigarray_c_layout),
                  {var(ba), var(i), var(j)});
  // The element size of an unknown kind is not known during translation, so this store cannot
  // become a plain memory write.
  term s2 = Lprim(Pbigarray(prim_tag::Pbigarrayset, 1, K::Pbigarray_unknown, L::Pbigarray_c_layout), {var(ba), var(i), var(j)});
  term body = Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable), {r1, r2, r3, s1, s2});
  return {1, setg(0, Llet(let_kind::Strict, f, fun({ba, i, j}, body), var(f)))};
}

}  // namespace

void write_inline_seed(const std::string& file);

namespace {
// While this is empty dump_unit writes no description.
std::string descriptions_dir;
// Numbers the files unit1.zvx, unit2.zvx and so on in the order of the dumps. It is never set
// back, so a later dump in the same process gets a new file.
int descriptions_written = 0;
}  // namespace

void write_descriptions_to(const std::string& dir) {
  descriptions_dir = dir;
  // The seed is written at once, while the other descriptions wait for calls to dump_unit.
  write_inline_seed(dir + "/inline.zvx");
}

std::string dump_unit(const std::function<unit_case()>& build) {
  counters_guard guard;
  // The reset comes before build and both passes, so that what they record belongs to a fresh unit
  // of this name.
  Compilenv::reset(std::nullopt, "Test");
  unit_case c = build();
  // A case is a well-formed simplified term, or its dump says why not.
  if (auto broken = Lambda_check::check(c.body, {{}, false, true})) return "Lambda_check: " + *broken + "\n";
  Clambda::uterm u = Closure::intro(c.size, c.body);
  // Must precede the writing of the description, so that the unit's record has been through both
  // passes by then.
  std::string out = print_phrases(Cmmgen::unit_phrases(c.size, u));
  if (!descriptions_dir.empty())
    Compilenv::write_unit_info(Compilenv::current_unit_infos(),
                               descriptions_dir + "/unit" + std::to_string(++descriptions_written) + ".zvx");
  return out;
}

// A unit of small functions of every kind of body, all inlinable (the
// threshold raised), whose description carries their bodies.
void write_inline_seed(const std::string& file) {
  counters_guard guard;
  // A copy of all flags, put back by hand at the end; the counters are put back by the guard.
  Clflags::state saved = Clflags::cells;
  Clflags::inline_threshold = 1000;
  Compilenv::reset(std::nullopt, "Seed");
  Ident::t *x = id("x", 1), *y = id("y", 2), *e = id("e", 3), *i = id("i", 4), *r = id("r", 5), *v = id("v", 6);
  // Constant 1 and tag 0 have no case, so the fail action 4 is reached from both halves of the
  // switch.
  lambda_switch sw{3, {{0, int_(1)}, {2, int_(2)}}, 2, {{1, int_(3)}}, int_(4)};
  // Each body uses only x and y from outside and binds e, i, r and v itself, so the wrapping
  // functions below have no free variables. The terms need not make sense as programs: x is an
  // integer in one and a function in another.
  std::vector<term> bodies{
      Lswitch(var(x), sw),
      Lstaticcatch(Lifthenelse(var(x), Lstaticraise(7, {var(y)}), int_(0)), 7, {v}, var(v)),
      Ltrywith(Lapply(var(x), {var(y)}), e, Lprim(P(prim_tag::Praise), {var(e)})),
      Llet(let_kind::Variable, r, int_(0),
           Lsequence(Lfor(i, var(x), var(y), Asttypes::direction_flag::Downto, Lassign(r, var(i))), var(r))),
      Lwhile(var(x), Lprim(Psetfield(0, true), {var(y), var(x)})),
      Lprim(Pbigarray(prim_tag::Pbigarrayref, 2, bigarray_kind::Pbigarray_float32, bigarray_layout::Pbigarray_c_layout),
            {var(x), var(y), var(y)}),
      Lsend(meth_kind::Cached, var(x), var(y), {var(x), var(y), int_(3)}),
      Lprim(Pmakeblock(2, Asttypes::mutable_flag::Immutable), {flt("2.5"), str("s"), Lconst(Const_float_array({"1.0"}))}),
      Lprim(Pbint(prim_tag::Paddbint, boxed_integer::Pint32), {var(x), Lconst(Const_base(constant::of_int32(7)))}),
  };
  std::vector<term> fields;
  for (term b : bodies) fields.push_back(fun({x, y}, b));
  // Has to match the name given to Compilenv::reset above, as with test_global.
  Ident::t* seed = Ident::create_persistent("Seed");
  term body = Lprim(Psetfield(0, false), {Lprim(Pgetglobal(seed), {}),
                                          Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable), fields)});
  // The phrases are dropped, since only the description is kept. The size 1 given to both passes
  // covers field 0, which holds the block of functions.
  Cmmgen::unit_phrases(1, Closure::intro(1, body));
  Compilenv::write_unit_info(Compilenv::current_unit_infos(), file);
  Clflags::cells = saved;
}

std::string dump_startup() {
  counters_guard guard;
  Compilenv::reset(std::nullopt, "_startup");
  std::vector<Cmm::phrase> ps;
  // The four tables and the program function get the same list, so that their entries agree in
  // content and order.
  std::vector<std::string> units{"A", "B"};
  ps.push_back(Cmmgen::apply_function(3));
  ps.push_back(Cmmgen::send_function(1));
  for (Cmm::phrase& p : Cmmgen::curry_function(3)) ps.push_back(std::move(p));
  // A negative arity stands for a tupled function, here one that takes a pair.
  for (Cmm::phrase& p : Cmmgen::curry_function(-2)) ps.push_back(std::move(p));
  ps.push_back(Cmmgen::program_function(units));
  ps.push_back(Cmmgen::globals_table(units));
  ps.push_back(Cmmgen::frametable_table(units));
  ps.push_back(Cmmgen::data_segments_table(units));
  ps.push_back(Cmmgen::code_segments_table(units));
  ps.push_back(Cmmgen::predef_exn_data("Out_of_memory"));
  return print_phrases(ps);
}

const std::vector<std::pair<std::string, std::function<std::string()>>>& cases() {
  // Built on the first call and alive until the program ends, so callers may keep the reference.
  // The order also decides the numbers of the description files. The start-up entry goes last and
  // calls dump_startup directly, because it has no Lambda term to convert.
  static const std::vector<std::pair<std::string, std::function<std::string()>>> all{
      {"arith", [] { return dump_unit(arith); }},
      {"alloc", [] { return dump_unit(alloc); }},
      {"closures", [] { return dump_unit(closures); }},
      {"mutual", [] { return dump_unit(mutual); }},
      {"apply", [] { return dump_unit(apply); }},
      {"exits", [] { return dump_unit(exits); }},
      {"switches", [] { return dump_unit(switches); }},
      {"letrec", [] { return dump_unit(letrec_values); }},
      {"unboxed", [] { return dump_unit(unboxed); }},
      {"bigarray", [] { return dump_unit(bigarrays); }},
      {"startup", dump_startup},
  };
  return all;
}

}  // namespace asmcomp_test
