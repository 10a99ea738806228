// Closure conversion, approximations, inlining and constant folding.
#include "asmcomp/closure.h"

#include <map>

#include "asmcomp/compilenv.h"
#include "bytecomp/switch.h"
#include "typing/types/arena.h"
#include "utils/clflags.h"
#include "utils/misc.h"

namespace Closure {

using namespace Clambda;
using Lambda::const_tag;
using Lambda::prim_tag;
using Lambda::term;
using Lambda::term_tag;
using Tag = Asttypes::constant::Tag;

using fenv_t = Ident::tbl<approx>;
using cenv_t = Ident::tbl<uterm>;
using result = std::pair<uterm, approx>;

namespace {

// The unit's state: one approximation per field of the global block, and
// the depth of nested function groups being converted.
std::vector<approx>* global_approx = nullptr;
// close_functions converts a group twice when its first guess fails, and each pass converts the
// nested groups again, so d nested levels could cost 2^d passes. The depth kept here lets it give
// up guessing beyond a limit.
int function_nesting_depth = 0;
// The global block that the unit's top-level definitions are stored in, as
// their stores name it: one term for all of them (terms may be shared), as
// a unit may have millions of them.
const Ident::t* stored_global_ident = nullptr;
// Built by getglobal when a store names another identifier than stored_global_ident. The two
// variables change together, and intro clears them at the end so that a later unit does not pick
// up a term of this one.
uterm stored_global = nullptr;

// The position printed is the pair of numbers given by the caller, not the place of the call in
// this source.
[[noreturn]] void assertion(int line, int col) {
  Misc::fatal_error("Assertion failed: asmcomp/closure, line " + std::to_string(line) + ", column " +
                    std::to_string(col));
}

// ---------------------------------------------------------------------------
// Purity.

bool is_pure_prim(prim_tag t) {
  // The effects are listed and the default is pure, so a new primitive with a side effect has to
  // be added here. Otherwise is_pure and is_pure_clambda would let its evaluation be dropped.
  switch (t) {
    case prim_tag::Psetglobal: case prim_tag::Psetfield: case prim_tag::Psetfloatfield:
    case prim_tag::Pduprecord: case prim_tag::Pccall: case prim_tag::Praise: case prim_tag::Poffsetref:
    case prim_tag::Pstringsetu: case prim_tag::Pstringsets: case prim_tag::Parraysetu:
    case prim_tag::Parraysets: case prim_tag::Pbigarrayset:
      return false;
    default:
      return true;
  }
}

}  // namespace

// Works on a term before conversion and answers true only for variables, constants and pure
// primitives over pure operands. Applications, lets, conditionals and even function literals count
// as impure, which costs an optimisation but keeps evaluation intact. Events are skipped by
// looping.
bool is_pure(term t) {
  for (;;) {
    switch (t->tag) {
      case term_tag::Lvar: case term_tag::Lconst: return true;
      case term_tag::Lprim:
        if (!is_pure_prim(t->p->tag)) return false;
        for (term a : t->args)
          if (!is_pure(a)) return false;
        return true;
      case term_tag::Levent: t = t->e1; continue;
      default: return false;
    }
  }
}

// The counterpart of is_pure for converted terms. Uoffset and Uclosure fall in the default and so
// block folding in simplif_prim, though building them has no visible effect.
bool is_pure_clambda(uterm u) {
  switch (u->tag) {
    case utag::Uvar: case utag::Uconst: return true;
    case utag::Uprim:
      if (!is_pure_prim(u->p->tag)) return false;
      for (uterm a : u->args)
        if (!is_pure_clambda(a)) return false;
      return true;
    default: return false;
  }
}

// Sees only what a constant term itself shows; strings, floats and structured constants give
// Value_unknown. A character goes through unsigned char so that code 233 gives 233 and not -23
// where char is signed.
approx approx_ulam(uterm u) {
  if (u->tag != utag::Uconst) return Value_unknown();
  Lambda::constant c = u->cst;
  if (c->tag == const_tag::Const_base) {
    if (c->base.tag == Tag::Const_int) return Value_integer((int32_t)c->base.int_val);
    if (c->base.tag == Tag::Const_char) return Value_integer((unsigned char)c->base.char_val);
  }
  if (c->tag == const_tag::Const_pointer) return Value_constptr(c->n);
  return Value_unknown();
}

namespace {

result make_const_int(int32_t n) { return {Uconst(Lambda::Const_int(n)), Value_integer(n)}; }
result make_const_ptr(int n) { return {Uconst(Lambda::Const_pointer(n)), Value_constptr(n)}; }
result make_const_bool(bool b) { return make_const_ptr(b ? 1 : 0); }

// Only these two approximations determine a value completely, so that a constant can replace the
// term. Value_tuple and Value_closure describe a value without being able to rebuild it.
bool is_known_constant(approx a) {
  return a->tag == approx_tag::Value_integer || a->tag == approx_tag::Value_constptr;
}

// Callers test is_known_constant first: whatever is not a Value_integer is turned into a pointer
// constant from its n, which means nothing for the other tags.
result const_of_approx(approx a) {
  return a->tag == approx_tag::Value_integer ? make_const_int(a->n) : make_const_ptr(a->n);
}

// The value may be known while the term still has effects to perform. In that case the term is
// kept, and the approximation is passed on for the users of its result.
result check_constant_result(term lam, uterm ulam, approx a) {
  if (is_known_constant(a) && is_pure(lam)) return const_of_approx(a);
  return {ulam, a};
}

}  // namespace

// ---------------------------------------------------------------------------
// Target integers: 31 bits, two's complement, wrapping.

static int32_t wrap31(int64_t x) { return (int32_t)((uint32_t)(uint64_t)x << 1) >> 1; }

// A result with ok false tells simplif_prim to leave the primitive in the code. The arithmetic is
// done on 64 bits and then wrapped, so no intermediate value overflows in C++.
folded fold_int1(Lambda::prim p, int32_t x) {
  switch (p->tag) {
    case prim_tag::Pidentity: return {true, x};
    // Negating the smallest integer, -2^30, gives 2^30, which does not fit in 31 bits and wraps
    // back to -2^30.
    case prim_tag::Pnegint: return {true, wrap31(-(int64_t)x)};
    case prim_tag::Poffsetint: return {true, wrap31((int64_t)x + p->n)};
    default: return {false, 0};
  }
}

folded fold_int2(Lambda::prim p, int32_t x, int32_t y) {
  // The shifts take the count as the x86 instructions do: its low 5 bits.
  const int s = y & 31;
  switch (p->tag) {
    case prim_tag::Paddint: return {true, wrap31((int64_t)x + y)};
    case prim_tag::Psubint: return {true, wrap31((int64_t)x - y)};
    case prim_tag::Pmulint: return {true, wrap31((int64_t)x * y)};
    // A zero divisor is not folded, so the division stays in the code and its failure happens at
    // run time. The quotient rounds toward zero, -7 / 2 giving -3 and -7 % 2 giving -1. The 64-bit
    // operands also cover -2^30 / -1, whose 2^30 wraps to -2^30.
    case prim_tag::Pdivint: return y == 0 ? folded{false, 0} : folded{true, wrap31((int64_t)x / y)};
    case prim_tag::Pmodint: return y == 0 ? folded{false, 0} : folded{true, wrap31((int64_t)x % y)};
    // The bitwise operations need no wrapping: in a 31-bit integer held in an int32_t the top two
    // bits are equal, and combining two such values keeps them equal.
    case prim_tag::Pandint: return {true, x & y};
    case prim_tag::Porint: return {true, x | y};
    case prim_tag::Pxorint: return {true, x ^ y};
    // Shifted as unsigned, since x may be negative. A shift of at most 31 loses nothing in 64 bits
    // that matters to the low 31 kept by wrap31: 2^29 shifted by 1 gives 2^30, which wraps to
    // -2^30.
    case prim_tag::Plslint: return {true, wrap31((int64_t)((uint64_t)(uint32_t)x << s))};
    case prim_tag::Plsrint: {
      // The tagged word 2x+1 shifted as an unsigned word, retagged, untagged.
      uint32_t w = ((uint32_t)x << 1 | 1u) >> s;
      // For x = -1 and s = 1 the word 0xFFFFFFFF becomes 0x7FFFFFFF, and dropping the tag gives
      // 0x3FFFFFFF, the largest 31-bit integer. With s = 0 the result is x again. Setting the low
      // bit replaces whatever bit was shifted into the tag's place.
      return {true, (int32_t)(w | 1u) >> 1};
    }
    // The sign is copied in from the left and the magnitude cannot grow, so the result stays
    // within 31 bits.
    case prim_tag::Pasrint: return {true, x >> s};
    default: return {false, 0};
  }
}

static bool int_comparison(Lambda::comparison c, int32_t x, int32_t y) {
  switch (c) {
    case Lambda::comparison::Ceq: return x == y;
    case Lambda::comparison::Cneq: return x != y;
    case Lambda::comparison::Clt: return x < y;
    case Lambda::comparison::Cgt: return x > y;
    case Lambda::comparison::Cle: return x <= y;
    case Lambda::comparison::Cge: return x >= y;
  }
  return false;
}

// Builds a primitive application or the constant it amounts to. The two vectors run in parallel,
// approxs[i] describing args[i]. Both operands must have the same kind of constant: an integer
// with a pointer constant is left alone. Called by close with the approximations it has gathered,
// and by substitute with those read off the new operands.
result simplif_prim(Lambda::prim p, const std::vector<uterm>& args, const std::vector<approx>& approxs,
                    const Debuginfo::t& dbg) {
  const result none{Uprim(p, args, dbg), Value_unknown()};
  // Folding throws the operands away, and a known approximation does not prove that there is
  // nothing to run: a Usequence of a call and the constant 3 is approximated as 3. Such operands
  // must stay.
  for (uterm a : args)
    if (!is_pure_clambda(a)) return none;
  if (approxs.size() == 1 && approxs[0]->tag == approx_tag::Value_integer) {
    folded f = fold_int1(p, approxs[0]->n);
    if (f.ok) return make_const_int(f.value);
  } else if (approxs.size() == 2 && approxs[0]->tag == approx_tag::Value_integer &&
             approxs[1]->tag == approx_tag::Value_integer) {
    int32_t x = approxs[0]->n, y = approxs[1]->n;
    // The result is a pointer constant, 0 or 1, rather than an integer. This is the form that
    // close looks for in the condition of an Lifthenelse, so a folded comparison also selects its
    // branch.
    if (p->tag == prim_tag::Pintcomp) return make_const_bool(int_comparison(p->cmp, x, y));
    folded f = fold_int2(p, x, y);
    if (f.ok) return make_const_int(f.value);
  } else if (approxs.size() == 1 && approxs[0]->tag == approx_tag::Value_constptr) {
    int x = approxs[0]->n;
    if (p->tag == prim_tag::Pidentity) return make_const_ptr(x);
    if (p->tag == prim_tag::Pnot) return make_const_bool(x == 0);
    if (p->tag == prim_tag::Pisint) return make_const_bool(true);
  } else if (approxs.size() == 2 && approxs[0]->tag == approx_tag::Value_constptr &&
             approxs[1]->tag == approx_tag::Value_constptr) {
    int x = approxs[0]->n, y = approxs[1]->n;
    // Both operands are known and pure by now, so evaluating the second one even when the first
    // decides makes no difference.
    if (p->tag == prim_tag::Psequand) return make_const_bool(x != 0 && y != 0);
    if (p->tag == prim_tag::Psequor) return make_const_bool(x != 0 || y != 0);
  }
  return none;
}

// ---------------------------------------------------------------------------
// Size of bodies.

namespace {

// Rough weights that matter only against the inlining threshold. Variable-length operations grow
// with their operands: a Pmakeblock of 3 fields weighs 8. Accesses to a Pgenarray weigh more, as
// the kind of its elements has to be found out at run time.
int prim_size(Lambda::prim p, size_t nargs) {
  const int n = (int)nargs;
  const bool gen = p->akind == Lambda::array_kind::Pgenarray;
  switch (p->tag) {
    case prim_tag::Pidentity: return 0;
    case prim_tag::Pignore: return 2;
    case prim_tag::Praise: return 4;
    case prim_tag::Pstringlength: return 5;
    case prim_tag::Pstringrefu: case prim_tag::Pstringsetu: return 2;
    case prim_tag::Pstringrefs: case prim_tag::Pstringsets: return 6;
    case prim_tag::Pisint: case prim_tag::Pisout: return 2;
    case prim_tag::Pbittest: return 3;
    case prim_tag::Pgetglobal: case prim_tag::Psetglobal: case prim_tag::Pfield:
    case prim_tag::Pfloatfield: case prim_tag::Psetfloatfield:
      return 1;
    case prim_tag::Pmakeblock: case prim_tag::Pmakearray: return 5 + n;
    case prim_tag::Psetfield: return p->ptr ? 4 : 1;
    case prim_tag::Pduprecord: return 10 + n;
    case prim_tag::Pccall: return (p->desc->prim_alloc ? 10 : 4) + n;
    case prim_tag::Parraylength: return gen ? 6 : 2;
    case prim_tag::Parrayrefu: return gen ? 12 : 2;
    case prim_tag::Parraysetu: return gen ? 16 : 4;
    case prim_tag::Parrayrefs: return gen ? 18 : 8;
    case prim_tag::Parraysets: return gen ? 22 : 10;
    case prim_tag::Pbigarrayref: case prim_tag::Pbigarrayset: return 4 + 6 * p->n;
    default: return 2;  // arithmetic, comparisons, float and boxed-integer operations
  }
}

// Adds up weights in size over one body and stops at the first node that settles the answer. A
// walker serves for one body only, since size is not reset.
struct size_walk {
  int threshold;
  int size = 0;

  bool list(const std::vector<uterm>& l) {
    for (uterm u : l)
      if (!walk(u)) return false;
    return true;
  }
  // False as soon as the body is known to be too large (or never inlinable).
  bool walk(uterm u) {
    // Callers can pass a child that a node does not have; it weighs nothing.
    if (!u) return true;
    if (size > threshold) return false;
    switch (u->tag) {
      case utag::Uvar: return true;
      case utag::Uconst:
        switch (u->cst->tag) {
          case const_tag::Const_base:
            // Inlining would repeat the constant at the call sites, so a string refuses the whole
            // body, as do the constants that reach the default below.
            if (u->cst->base.tag == Tag::Const_string) return false;
            size += 1;
            return true;
          case const_tag::Const_pointer: size += 1; return true;
          default: return false;
        }
      case utag::Udirect_apply: size += 4; return list(u->args);
      case utag::Ugeneric_apply: size += 6; return walk(u->e1) && list(u->args);
      // A body that builds closures or recursive values is refused whatever its size.
      case utag::Uclosure: case utag::Uletrec: return false;
      case utag::Uoffset: size += 1; return walk(u->e1);
      case utag::Ulet: return walk(u->e1) && walk(u->e2);
      case utag::Uprim: size += prim_size(u->p, u->args.size()); return list(u->args);
      case utag::Uswitch:
        // The extra weight stands for choosing between actions; a table with a single action needs
        // no choice and adds only the weight of that action.
        if (u->sw->us_actions_consts.size() > 1) size += 5;
        if (u->sw->us_actions_blocks.size() > 1) size += 5;
        return walk(u->e1) && list(u->sw->us_actions_consts) && list(u->sw->us_actions_blocks);
      case utag::Ustaticfail: return list(u->args);
      case utag::Ucatch: size += 1; return walk(u->e1) && walk(u->e2);
      case utag::Utrywith: size += 8; return walk(u->e1) && walk(u->e2);
      case utag::Uifthenelse: size += 2; return walk(u->e1) && walk(u->e2) && walk(u->e3);
      case utag::Usequence: return walk(u->e1) && walk(u->e2);
      case utag::Uwhile: size += 2; return walk(u->e1) && walk(u->e2);
      case utag::Ufor: size += 4; return walk(u->e1) && walk(u->e2) && walk(u->e3);
      case utag::Uassign: size += 1; return walk(u->e1);
      case utag::Usend: size += 8; return walk(u->e1) && walk(u->e2) && list(u->args);
    }
    return false;
  }
};

}  // namespace

// The second test is needed because walk compares size on entering a node, before adding that
// node's weight. With threshold 10, a body at 8 that ends in a Udirect_apply without arguments
// reaches 12 and walk still returns true.
bool lambda_smaller(uterm body, int threshold) {
  size_walk w{threshold};
  return w.walk(body) && w.size <= threshold;
}

// Decides whether a binding or an environment parameter is needed. Binders are not examined, so a
// rebound identifier would count as an occurrence; that errs on the side of keeping the binding.
// Null is accepted because the default case passes absent children.
bool occurs_var(const Ident::t* id, uterm u) {
  if (!u) return false;
  auto any = [&](const std::vector<uterm>& l) {
    for (uterm x : l)
      if (occurs_var(id, x)) return true;
    return false;
  };
  switch (u->tag) {
    case utag::Uvar: return Ident::equal(u->id, id);
    case utag::Uconst: return false;
    // Only the captured values are searched. The function bodies reach outer variables through
    // their own environment parameter, so they cannot mention id directly.
    case utag::Uclosure: return any(u->args);
    case utag::Uletrec:
      for (auto& b : u->bindings)
        if (occurs_var(id, b.second)) return true;
      return occurs_var(id, u->e1);
    case utag::Uswitch:
      return occurs_var(id, u->e1) || any(u->sw->us_actions_consts) || any(u->sw->us_actions_blocks);
    // An assignment counts as a use of its target, otherwise a variable that is written but not
    // read would lose its binding while the Uassign remained.
    case utag::Uassign: return Ident::equal(u->id, id) || occurs_var(id, u->e1);
    default:
      return occurs_var(id, u->e1) || occurs_var(id, u->e2) || occurs_var(id, u->e3) || any(u->args);
  }
}

// ---------------------------------------------------------------------------
// Substitution and inlining.

namespace {

using subst_t = Ident::tbl<uterm>;

uterm substitute(subst_t sb, uterm u);

std::vector<uterm> substitute_list(subst_t sb, const std::vector<uterm>& l) {
  std::vector<uterm> r;
  r.reserve(l.size());
  for (uterm x : l) r.push_back(substitute(sb, x));
  return r;
}

// Rebuilds a term with variables replaced, folding again whatever becomes constant. Identifiers
// bound by Ulet, Uletrec, Utrywith and Ufor get fresh stamps, so that a body inlined twice in one
// function does not bind the same identifier twice. Extending sb gives a new table for the scope
// concerned and leaves the caller's as it was.
uterm substitute(subst_t sb, uterm u) {
  switch (u->tag) {
    case utag::Uvar: {
      // The replacement is used as it stands, without being substituted in turn: it belongs to the
      // scope outside the term, where the identifiers of sb may mean something else.
      const uterm* r = Ident::table_find_same_opt<uterm>(u->id, sb);
      return r ? *r : u;
    }
    case utag::Uconst: return u;
    case utag::Udirect_apply: return Udirect_apply(u->label, substitute_list(sb, u->args), u->dbg);
    case utag::Ugeneric_apply:
      return Ugeneric_apply(substitute(sb, u->e1), substitute_list(sb, u->args), u->dbg);
    // The functions are kept unchanged, since their bodies see outer variables only through the
    // environment; replacing the captured values is enough.
    case utag::Uclosure: return Uclosure(u->funs, substitute_list(sb, u->args));
    case utag::Uoffset: return Uoffset(substitute(sb, u->e1), u->n);
    case utag::Ulet: {
      Ident::t* id = Ident::with_fresh_stamp(u->id);
      // The definition takes the table without the new name, as the variable is not in scope in
      // its own definition.
      uterm def = substitute(sb, u->e1);
      return Ulet(id, def, substitute(Ident::table_add<uterm>(u->id, Uvar(id), sb), u->e2));
    }
    case utag::Uletrec: {
      // The fresh names are entered for the whole group before any definition is substituted,
      // because the definitions may refer to one another in either direction.
      subst_t sb2 = sb;
      std::vector<Ident::t*> fresh;
      for (auto& b : u->bindings) {
        fresh.push_back(Ident::with_fresh_stamp(b.first));
        sb2 = Ident::table_add<uterm>(b.first, Uvar(fresh.back()), sb2);
      }
      std::vector<std::pair<Ident::t*, uterm>> defs;
      for (size_t i = 0; i < u->bindings.size(); i++) defs.emplace_back(fresh[i], substitute(sb2, u->bindings[i].second));
      return Uletrec(std::move(defs), substitute(sb2, u->e1));
    }
    case utag::Uprim: {
      std::vector<uterm> args = substitute_list(sb, u->args);
      std::vector<approx> approxs;
      // This is where inlining pays: operands that have just become constants let the primitive
      // fold. Inlining x + 1, written as a Paddint, with x bound to 2 leaves the constant 3.
      for (uterm a : args) approxs.push_back(approx_ulam(a));
      return simplif_prim(u->p, args, approxs, u->dbg).first;
    }
    case utag::Uswitch: {
      ulambda_switch sw = *u->sw;
      sw.us_actions_consts = substitute_list(sb, sw.us_actions_consts);
      sw.us_actions_blocks = substitute_list(sb, sw.us_actions_blocks);
      return Uswitch(substitute(sb, u->e1), std::move(sw));
    }
    case utag::Ustaticfail: return Ustaticfail(u->n, substitute_list(sb, u->args));
    case utag::Ucatch: return Ucatch(u->n, u->ids, substitute(sb, u->e1), substitute(sb, u->e2));
    case utag::Utrywith: {
      Ident::t* id = Ident::with_fresh_stamp(u->id);
      return Utrywith(substitute(sb, u->e1), id, substitute(Ident::table_add<uterm>(u->id, Uvar(id), sb), u->e2));
    }
    case utag::Uifthenelse: {
      uterm c = substitute(sb, u->e1);
      // When an argument settles the condition, only the chosen branch is substituted. The
      // condition itself can be dropped because a constant has no effects.
      if (c->tag == utag::Uconst && c->cst->tag == const_tag::Const_pointer)
        return substitute(sb, c->cst->n != 0 ? u->e2 : u->e3);
      return Uifthenelse(c, substitute(sb, u->e2), substitute(sb, u->e3));
    }
    case utag::Usequence: return Usequence(substitute(sb, u->e1), substitute(sb, u->e2));
    case utag::Uwhile: return Uwhile(substitute(sb, u->e1), substitute(sb, u->e2));
    case utag::Ufor: {
      Ident::t* id = Ident::with_fresh_stamp(u->id);
      // Both bounds are evaluated outside the loop variable's scope, so they take sb and only the
      // body takes the extended table.
      return Ufor(id, substitute(sb, u->e1), substitute(sb, u->e2), u->dir,
                  substitute(Ident::table_add<uterm>(u->id, Uvar(id), sb), u->e3));
    }
    case utag::Uassign: {
      Ident::t* id = u->id;
      if (const uterm* r = Ident::table_find_same_opt<uterm>(u->id, sb)) {
        // An assignment needs a variable as its target. If the table maps the identifier to a
        // constant there is no place to store into, and conversion stops.
        if ((*r)->tag != utag::Uvar) assertion(330, 55);
        id = (*r)->id;
      }
      return Uassign(id, substitute(sb, u->e1));
    }
    case utag::Usend:
      return Usend(u->mkind, substitute(sb, u->e1), substitute(sb, u->e2), substitute_list(sb, u->args), u->dbg);
  }
  return u;
}

// Accepts arguments that can be copied to the uses of a parameter without repeating work or
// effects. A string is left out: it is bound to a variable once instead of being repeated at each
// use.
bool is_simple_argument(uterm u) {
  if (u->tag == utag::Uvar) return true;
  if (u->tag != utag::Uconst) return false;
  switch (u->cst->tag) {
    case const_tag::Const_base: return u->cst->base.tag != Tag::Const_string;
    case const_tag::Const_pointer: return true;
    default: return false;
  }
}

// Decides whether an unused argument can disappear. It admits more than is_simple_argument, since
// a closure or a string may be dropped though not duplicated. Other terms, even a pure Uprim, stay
// in a Usequence.
bool no_effects(uterm u) {
  if (u->tag == utag::Uclosure) return true;
  if (u->tag == utag::Uconst && u->cst->tag == const_tag::Const_base && u->cst->base.tag == Tag::Const_string)
    return true;
  return is_simple_argument(u);
}

// Parameters and arguments from the last to the first (i counts down).
uterm bind_params_rec(subst_t sb, const std::vector<Ident::t*>& params, const std::vector<uterm>& args, size_t i,
                      uterm body) {
  // The recursion wraps the last parameter outermost, so the last argument is evaluated first:
  // with two complex arguments the result is let p2 = a2 in let p1 = a1 in body. The body is
  // substituted once, at the bottom, with the complete table.
  if (i == 0) return substitute(sb, body);
  Ident::t* p = params[i - 1];
  uterm a = args[i - 1];
  if (is_simple_argument(a)) return bind_params_rec(Ident::table_add<uterm>(p, a, sb), params, args, i - 1, body);
  // The new name keeps the parameter from capturing a variable of the caller that occurs in an
  // argument placed under the same let.
  Ident::t* p1 = Ident::with_fresh_stamp(p);
  uterm r = bind_params_rec(Ident::table_add<uterm>(p, Uvar(p1), sb), params, args, i - 1, body);
  // Looked up in the finished term rather than in the original body, as folding may have removed
  // the last use of the parameter.
  if (occurs_var(p1, r)) return Ulet(p1, a, r);
  if (no_effects(a)) return r;
  return Usequence(a, r);
}

// For a function that uses its environment, the closure is the last argument here and the
// environment parameter is the last of params. The lengths agree only while fun_closed and the
// recorded parameters agree.
uterm bind_params(const std::vector<Ident::t*>& params, const std::vector<uterm>& args, uterm body) {
  if (params.size() != args.size()) assertion(366, 14);
  return bind_params_rec(nullptr, params, args, params.size(), body);
}

// ---------------------------------------------------------------------------
// Conversion.

uterm getglobal(const Ident::t* id) {
  Ident::t* g = Ident::create_persistent(Compilenv::symbol_for_global(id));
  return Uprim(Lambda::Pgetglobal(g), {}, Debuginfo::none);
}

// An identifier without an entry is one about which nothing is known, such as a function parameter
// or a variable that can be assigned.
approx find_approx(fenv_t fenv, const Ident::t* id) {
  const approx* a = Ident::table_find_same_opt<approx>(id, fenv);
  return a ? *a : Value_unknown();
}

// fenv maps identifiers to approximations. cenv maps the outer variables of the function being
// converted to the terms that reach them through its environment; a variable absent from it stands
// for itself. The result pairs the converted term with what is known of its value.
result close(fenv_t fenv, cenv_t cenv, term lam);
std::pair<uterm, std::vector<std::tuple<Ident::t*, int, approx>>> close_functions(
    fenv_t fenv, cenv_t cenv, const std::vector<std::pair<Ident::t*, term>>& defs);
result close_one_function(fenv_t fenv, cenv_t cenv, Ident::t* id, term f);

std::pair<std::vector<uterm>, std::vector<approx>> close_list_approx(fenv_t fenv, cenv_t cenv,
                                                                     const std::vector<term>& l) {
  std::pair<std::vector<uterm>, std::vector<approx>> r;
  for (term t : l) {
    result c = close(fenv, cenv, t);
    r.first.push_back(c.first);
    r.second.push_back(c.second);
  }
  return r;
}

std::vector<uterm> close_list(fenv_t fenv, cenv_t cenv, const std::vector<term>& l) {
  return close_list_approx(fenv, cenv, l).first;
}

// Calls a known function. If it needs its environment, the closure goes last, where convert_all
// puts the parameter for it. fun_closed and has_inline are read at this moment, so calls converted
// while the group itself is in progress see its provisional state.
uterm direct_apply(const function_description* fd, term funct, uterm ufunct, std::vector<uterm> uargs) {
  if (!fd->fun_closed) uargs.push_back(ufunct);
  uterm app = fd->has_inline ? bind_params(fd->inline_params, uargs, fd->inline_body)
                             : Udirect_apply(fd->fun_label, uargs, Debuginfo::none);
  // A closed function does not receive its closure, so the expression that computes it would
  // vanish. It is kept in front of the call unless it is pure.
  if (fd->fun_closed && !is_pure(funct)) return Usequence(ufunct, app);
  return app;
}

// An inlined body may have folded to a constant, which tells more than the approximation recorded
// for the function's results.
approx direct_approx(uterm app, approx res) {
  approx a = approx_ulam(app);
  return is_known_constant(a) ? a : res;
}

result close_apply(fenv_t fenv, cenv_t cenv, term lam) {
  result f = close(fenv, cenv, lam->e1);
  auto [uargs, approxs] = close_list_approx(fenv, cenv, lam->args);
  if (f.second->tag != approx_tag::Value_closure) return {Ugeneric_apply(f.first, uargs, Debuginfo::none), Value_unknown()};
  const function_description* fd = f.second->fun;
  const int arity = fd->fun_arity;
  const int nargs = (int)uargs.size();
  // A tupled function of two components has arity -2. When its argument is a block built on the
  // spot with 2 fields, the fields are passed directly and the block is not allocated.
  if (nargs == 1 && uargs[0]->tag == utag::Uprim && uargs[0]->p->tag == prim_tag::Pmakeblock &&
      (int)uargs[0]->args.size() == -arity) {
    uterm app = direct_apply(fd, lam->e1, f.first, uargs[0]->args);
    return {app, direct_approx(app, f.second->result)};
  }
  if (nargs == arity) {
    uterm app = direct_apply(fd, lam->e1, f.first, uargs);
    return {app, direct_approx(app, f.second->result)};
  }
  // With arity 2 and 3 arguments, the first two go in a direct call and its result is applied to
  // the third by a generic call. Too few arguments, or a tuple that is not visible, end in the
  // generic call below.
  if (arity > 0 && arity < nargs) {
    std::vector<uterm> first(uargs.begin(), uargs.begin() + arity), rest(uargs.begin() + arity, uargs.end());
    return {Ugeneric_apply(direct_apply(fd, lam->e1, f.first, first), rest, Debuginfo::none), Value_unknown()};
  }
  return {Ugeneric_apply(f.first, uargs, Debuginfo::none), Value_unknown()};
}

// Passing the identifier on gives the function a label made from the name it is bound to, where
// close would use "fun".
result close_named(fenv_t fenv, cenv_t cenv, Ident::t* id, term def) {
  if (def->tag == term_tag::Lfunction) return close_one_function(fenv, cenv, id, def);
  return close(fenv, cenv, def);
}

// Returns a table from key to action number and the list of converted actions. Equal actions are
// merged before conversion, so a shared one is converted once for this table.
std::pair<std::vector<int>, std::vector<uterm>> close_switch(fenv_t fenv, cenv_t cenv,
                                                             const std::vector<std::pair<int, term>>& cases,
                                                             int num_keys, term fail) {
  std::vector<int> index((size_t)std::max(num_keys, 0), 0);
  auto store = Switch::make_store<term>([](const term& a, const term& b) { return Lambda::same_term(a, b); });
  // The table starts filled with zeros and only the listed keys are written. The default must
  // therefore be stored first, to become action 0 and serve the remaining keys. It is left out
  // when the cases cover the keys, as nothing would select it.
  if (fail && (int)cases.size() < num_keys) store.act_store(fail);
  for (auto& [key, act] : cases) {
    if (key < 0 || key >= num_keys) Misc::fatal_error("Closure.close_switch");
    index[(size_t)key] = store.act_store(act);
  }
  std::vector<term> acts = store.act_get();
  if (acts.empty()) return {};
  std::vector<uterm> uacts;
  for (term a : acts) uacts.push_back(close(fenv, cenv, a).first);
  return {std::move(index), std::move(uacts)};
}

uterm add_debug_info(const Lambda::lambda_event& ev, uterm u) {
  if (ev.lev_kind != Lambda::lambda_event_kind::Lev_after) return u;
  Debuginfo::t d = Debuginfo::from_call(ev);
  switch (u->tag) {
    case utag::Udirect_apply: case utag::Uprim: case utag::Usend: return with_dbg(u, d);
    case utag::Ugeneric_apply:
      // Applying a function to more arguments than its arity gives two nested calls for one source
      // application, so both receive the position.
      if (u->e1->tag == utag::Udirect_apply) return Ugeneric_apply(with_dbg(u->e1, d), u->args, d);
      return with_dbg(u, d);
    default: return u;
  }
}

result close(fenv_t fenv, cenv_t cenv, term lam) {
  switch (lam->tag) {
    case term_tag::Lvar: {
      approx a = find_approx(fenv, lam->id);
      // Using the constant directly also avoids reading the variable from the environment. A
      // function whose outer variables are all known constants can thus remain closed.
      if (is_known_constant(a)) return const_of_approx(a);
      const uterm* s = Ident::table_find_same_opt<uterm>(lam->id, cenv);
      return {s ? *s : Uvar(lam->id), a};
    }
    case term_tag::Lconst: {
      uterm u = Uconst(lam->cst);
      return {u, approx_ulam(u)};
    }
    case term_tag::Lapply: return close_apply(fenv, cenv, lam);
    case term_tag::Lfunction: return close_one_function(fenv, cenv, Ident::create_fresh("fun"), lam);
    case term_tag::Llet: {
      // The source let holds its definition in e2 and its body in e1, the reverse of Ulet.
      result def = close_named(fenv, cenv, lam->id, lam->e2);
      // The variable may be assigned later, so the approximation of its initial value is not
      // entered in fenv.
      if (lam->lkind == Lambda::let_kind::Variable) {
        result body = close(fenv, cenv, lam->e1);
        return {Ulet(lam->id, def.first, body.first), body.second};
      }
      result body = close(Ident::table_add<approx>(lam->id, def.second, fenv), cenv, lam->e1);
      // The Lvar case has already replaced the uses of the identifier in the body by the constant,
      // so the binding serves no purpose. For a let other than an Alias, the definition must be
      // pure as well before it is dropped.
      if (is_known_constant(def.second) && (lam->lkind == Lambda::let_kind::Alias || is_pure(lam->e2))) return body;
      return {Ulet(lam->id, def.first, body.first), body.second};
    }
    case term_tag::Lletrec: {
      bool all_functions = true;
      for (auto& b : lam->bindings) all_functions = all_functions && b.second->tag == term_tag::Lfunction;
      // A group made only of functions shares one closure block bound to a fresh variable. The
      // body is converted first with the functions' own names, and these are then replaced by
      // offsets into the block, including where nested closures capture them.
      if (all_functions) {
        auto [clos, infos] = close_functions(fenv, cenv, lam->bindings);
        Ident::t* clos_ident = Ident::create_fresh("clos");
        fenv_t fenv_body = fenv;
        for (auto& [id, pos, a] : infos) fenv_body = Ident::table_add<approx>(id, a, fenv_body);
        result body = close(fenv_body, cenv, lam->e1);
        subst_t sb = nullptr;
        for (auto& [id, pos, a] : infos) sb = Ident::table_add<uterm>(id, Uoffset(Uvar(clos_ident), pos), sb);
        return {Ulet(clos_ident, clos, substitute(sb, body.first)), body.second};
      }
      fenv_t fenv_body = fenv;
      std::vector<std::pair<Ident::t*, uterm>> defs(lam->bindings.size());
      // The definitions are converted with the outer fenv, so they assume nothing about one
      // another. What is learnt of their values serves only the body.
      for (size_t i = lam->bindings.size(); i-- > 0;) {
        auto& [id, def] = lam->bindings[i];
        result r = close_named(fenv, cenv, id, def);
        defs[i] = {id, r.first};
        fenv_body = Ident::table_add<approx>(id, r.second, fenv_body);
      }
      result body = close(fenv_body, cenv, lam->e1);
      return {Uletrec(std::move(defs), body.first), body.second};
    }
    case term_tag::Lprim: {
      Lambda::prim p = lam->p;
      if (p->tag == prim_tag::Praise && lam->args.size() == 1 && lam->args[0]->tag == term_tag::Levent) {
        term e = lam->args[0];
        return {Uprim(p, {close(fenv, cenv, e->e1).first}, Debuginfo::from_raise(*e->ev)), Value_unknown()};
      }
      if (p->tag == prim_tag::Pgetglobal && lam->args.empty())
        return check_constant_result(lam, getglobal(p->ident), Compilenv::global_approx(p->ident));
      if (p->tag == prim_tag::Pmakeblock) {
        auto [args, approxs] = close_list_approx(fenv, cenv, lam->args);
        approx a = Value_unknown();
        // The fields' approximations hold for the life of the block only if it is immutable; a
        // mutable one may be changed before it is read.
        if (p->mut == Asttypes::mutable_flag::Immutable)
          a = Value_tuple(Arena::make<std::vector<approx>>(std::move(approxs)));
        return {Uprim(p, std::move(args), Debuginfo::none), a};
      }
      if (p->tag == prim_tag::Pfield && lam->args.size() == 1) {
        result arg = close(fenv, cenv, lam->args[0]);
        approx a = Value_unknown();
        // The index is checked against the known fields before use. Reading field 1 of an
        // immutable block of 3 and 5 gives the constant 5, provided the expression is pure.
        if (arg.second->tag == approx_tag::Value_tuple && (int)arg.second->fields->size() > p->n && p->n >= 0)
          a = (*arg.second->fields)[(size_t)p->n];
        return check_constant_result(lam, Uprim(p, {arg.first}, Debuginfo::none), a);
      }
      if (p->tag == prim_tag::Psetfield && lam->args.size() == 2 && lam->args[0]->tag == term_tag::Lprim &&
          lam->args[0]->p->tag == prim_tag::Pgetglobal && lam->args[0]->args.empty()) {
        result v = close(fenv, cenv, lam->args[1]);
        // This vector is the one that intro wrapped in a Value_tuple and gave to Compilenv, so
        // writing the entry completes the unit's published description. Later definitions can
        // profit from it, which relies on converting the stores in program order.
        if (global_approx && p->n >= 0 && (size_t)p->n < global_approx->size()) (*global_approx)[(size_t)p->n] = v.second;
        const Ident::t* g = lam->args[0]->p->ident;
        // Identifiers are compared by address. A different one merely causes the term to be built
        // again, so a miss costs memory and not correctness.
        if (g != stored_global_ident) {
          stored_global_ident = g;
          stored_global = getglobal(g);
        }
        return {Uprim(p->ptr ? Lambda::Psetfield(p->n, false) : p, {stored_global, v.first}, Debuginfo::none),
                Value_unknown()};
      }
      auto [args, approxs] = close_list_approx(fenv, cenv, lam->args);
      return simplif_prim(p, args, approxs, Debuginfo::none);
    }
    case term_tag::Lswitch: {
      uterm arg = close(fenv, cenv, lam->e1).first;
      const Lambda::lambda_switch& sw = *lam->sw;
      ulambda_switch us;
      std::tie(us.us_index_consts, us.us_actions_consts) =
          close_switch(fenv, cenv, sw.sw_consts, sw.sw_numconsts, sw.sw_failaction);
      std::tie(us.us_index_blocks, us.us_actions_blocks) =
          close_switch(fenv, cenv, sw.sw_blocks, sw.sw_numblocks, sw.sw_failaction);
      return {Uswitch(arg, std::move(us)), Value_unknown()};
    }
    case term_tag::Lstaticraise: return {Ustaticfail(lam->exit, close_list(fenv, cenv, lam->args)), Value_unknown()};
    case term_tag::Lstaticcatch: {
      uterm body = close(fenv, cenv, lam->e1).first;
      uterm handler = close(fenv, cenv, lam->e2).first;
      return {Ucatch(lam->exit, lam->params, body, handler), Value_unknown()};
    }
    case term_tag::Ltrywith: {
      uterm body = close(fenv, cenv, lam->e1).first;
      uterm handler = close(fenv, cenv, lam->e2).first;
      return {Utrywith(body, lam->id, handler), Value_unknown()};
    }
    case term_tag::Lifthenelse: {
      result c = close(fenv, cenv, lam->e1);
      // Only the selected branch is converted, so the functions in the other one produce no code.
      // An impure condition is still run first for its effects.
      if (c.second->tag == approx_tag::Value_constptr) {
        result branch = close(fenv, cenv, c.second->n != 0 ? lam->e2 : lam->e3);
        if (is_pure(lam->e1)) return branch;
        return {Usequence(c.first, branch.first), branch.second};
      }
      uterm a = close(fenv, cenv, lam->e2).first;
      uterm b = close(fenv, cenv, lam->e3).first;
      return {Uifthenelse(c.first, a, b), Value_unknown()};
    }
    case term_tag::Lsequence: {
      uterm a = close(fenv, cenv, lam->e1).first;
      result b = close(fenv, cenv, lam->e2);
      return {Usequence(a, b.first), b.second};
    }
    case term_tag::Lwhile: {
      uterm c = close(fenv, cenv, lam->e1).first;
      uterm body = close(fenv, cenv, lam->e2).first;
      return {Uwhile(c, body), Value_unknown()};
    }
    case term_tag::Lfor: {
      uterm lo = close(fenv, cenv, lam->e1).first;
      uterm hi = close(fenv, cenv, lam->e2).first;
      uterm body = close(fenv, cenv, lam->e3).first;
      return {Ufor(lam->id, lo, hi, lam->dir, body), Value_unknown()};
    }
    case term_tag::Lassign: return {Uassign(lam->id, close(fenv, cenv, lam->e1).first), Value_unknown()};
    case term_tag::Lsend: {
      uterm met = close(fenv, cenv, lam->e1).first;
      uterm obj = close(fenv, cenv, lam->e2).first;
      return {Usend(lam->mkind, met, obj, close_list(fenv, cenv, lam->args), Debuginfo::none), Value_unknown()};
    }
    case term_tag::Levent: {
      result r = close(fenv, cenv, lam->e1);
      return {add_debug_info(*lam->ev, r.first), r.second};
    }
    // These conditional nodes must have been resolved before conversion; one found here stops the
    // compilation.
    case term_tag::Lifused: assertion(648, 6);
  }
  Misc::fatal_error("Closure.close");
}

// Converts mutually recursive functions into one closure block. The first pass supposes that no
// body needs the environment, and a second pass redoes the group if one does. Besides the Uclosure
// it returns, for each function, its identifier, its offset in the block and its approximation.
std::pair<uterm, std::vector<std::tuple<Ident::t*, int, approx>>> close_functions(
    fenv_t fenv, cenv_t cenv, const std::vector<std::pair<Ident::t*, term>>& defs) {
  function_nesting_depth++;
  // From the limit on, the functions are taken to need their environment from the start, which
  // settles the group in one pass.
  const bool initially_closed = function_nesting_depth < excessive_function_nesting_depth;
  std::vector<term> defs_terms;
  std::vector<std::pair<Ident::t*, term>> rec_bindings;
  // Wrapping the group in a letrec with a trivial body leaves the functions' own names out of the
  // free variables.
  Lambda::IdSet fv = Lambda::free_variables(Lambda::Lletrec(defs, Lambda::unit_term()));
  std::vector<Ident::t*> fv_list(fv.begin(), fv.end());

  struct fun_info {
    Ident::t* id;
    term def;
    function_description* fd;
    int pos;
  };
  std::vector<fun_info> funs;
  fenv_t fenv_rec = fenv;
  int counter = -1;
  for (auto& [id, def] : defs) {
    if (def->tag != term_tag::Lfunction) Misc::fatal_error("Closure.close_functions");
    function_description* fd = Arena::make<function_description>();
    fd->fun_label = Compilenv::unit_symbol(std::nullopt, Ident::name_with_stamp(id));
    const int n = (int)def->params.size();
    fd->fun_arity = def->fkind == Lambda::function_kind::Tupled ? -n : n;
    fd->fun_closed = initially_closed;
    // Bodies can call the functions of their own group directly, but the results are unknown
    // because no body has been converted yet.
    fenv_rec = Ident::table_add<approx>(id, Value_closure(fd, Value_unknown()), fenv_rec);
    funs.push_back({id, def, fd, counter + 1});
    // A function of arity 1 takes 2 words and the others 3, plus one word for the header before
    // the next function. For arities 1 and 2 the functions start at words 0 and 3. Tupled
    // functions have a negative arity and take the longer form.
    counter += fd->fun_arity == 1 ? 3 : 4;
  }
  // No header follows the last function, so the captured values start at counter itself, without
  // the + 1 used for a position: word 6 for arities 1 and 2.
  const int fv_pos = counter;

  bool useless_env = initially_closed;
  struct converted {
    ufunction uf;
    approx body_approx;
  };
  auto convert_all = [&]() {
    std::vector<converted> out;
    for (const fun_info& f : funs) {
      Ident::t* env_param = Ident::create_fresh("env");
      cenv_t cenv_body = nullptr;
      // The environment parameter points at the function's own place in the block, so offsets are
      // relative to f.pos. With fv_pos 6, a function at word 3 finds the first captured value in
      // field 3. cenv_body starts empty because the outer access terms refer to the enclosing
      // function's environment.
      for (size_t i = 0; i < fv_list.size(); i++)
        cenv_body = Ident::table_add<uterm>(
            fv_list[i], Uprim(Lambda::Pfield(fv_pos - f.pos + (int)i), {Uvar(env_param)}, Debuginfo::none), cenv_body);
      // Other functions of the group are reached by moving within the block, possibly backwards:
      // from word 3 to word 0 the offset is -3.
      for (const fun_info& g : funs)
        cenv_body = Ident::table_add<uterm>(g.id, Uoffset(Uvar(env_param), g.pos - f.pos), cenv_body);
      result body = close(fenv_rec, cenv_body, f.def->e1);
      if (useless_env && occurs_var(env_param, body.first)) useless_env = false;
      std::vector<Ident::t*> params = f.def->params;
      // The parameter goes last, matching the place where direct_apply adds the closure.
      if (!useless_env) params.push_back(env_param);
      out.push_back({ufunction{f.fd->fun_label, f.fd->fun_arity, std::move(params), body.first}, body.second});
    }
    return out;
  };
  std::vector<converted> clos = convert_all();
  // A body was found to use its environment, perhaps after others had been converted without the
  // parameter, so the first results are discarded. fun_closed must be cleared before the second
  // pass: direct_apply reads it in the bodies to decide whether to pass the closure.
  if (initially_closed && !useless_env) {
    for (const fun_info& f : funs) f.fd->fun_closed = false;
    clos = convert_all();
  }
  function_nesting_depth--;

  std::vector<ufunction> ufuns;
  std::vector<std::tuple<Ident::t*, int, approx>> infos;
  for (size_t i = 0; i < funs.size(); i++) {
    ufuns.push_back(clos[i].uf);
    // Callers outside the group get the approximation of the body's result, in place of the
    // unknown one used within it.
    infos.emplace_back(funs[i].id, funs[i].pos, Value_closure(funs[i].fd, clos[i].body_approx));
  }
  std::vector<uterm> env;
  // The captured values are computed in the enclosing scope, hence with the outer tables, and in
  // the order of fv_list that the field numbers above assume.
  for (Ident::t* v : fv_list) env.push_back(close(fenv, cenv, Lambda::Lvar(v)).first);
  return {Uclosure(std::move(ufuns), std::move(env)), std::move(infos)};
}

result close_one_function(fenv_t fenv, cenv_t cenv, Ident::t* id, term f) {
  auto [clos, infos] = close_functions(fenv, cenv, {{id, f}});
  if (clos->tag != utag::Uclosure || clos->funs.size() != 1 || infos.size() != 1 ||
      std::get<2>(infos[0])->tag != approx_tag::Value_closure)
    Misc::fatal_error("Closure.close_one_function");
  approx a = std::get<2>(infos[0]);
  const ufunction& uf = clos->funs[0];
  // The allowance grows with the number of parameters, including the environment if present. The
  // description is filled in only after the body has been converted, so a function is not inlined
  // in itself. Groups bound by Lletrec do not pass through here and get no inline body.
  if (lambda_smaller(uf.body, Clflags::inline_threshold + (int)uf.params.size())) {
    a->fun->has_inline = true;
    a->fun->inline_params = uf.params;
    a->fun->inline_body = uf.body;
  }
  return {clos, a};
}

}  // namespace

// Converts a whole unit whose global block has size fields, a negative size counting as 0. The
// approximation is registered before conversion starts and filled in as the stores are met. The
// state is cleared afterwards, so units are converted one at a time.
uterm intro(int size, term lam) {
  function_nesting_depth = 0;
  global_approx = Arena::make<std::vector<approx>>((size_t)std::max(size, 0), Value_unknown());
  Compilenv::set_global_approx(Value_tuple(global_approx));
  uterm u = close(nullptr, nullptr, lam).first;
  global_approx = nullptr;
  stored_global_ident = nullptr;
  stored_global = nullptr;
  return u;
}

}  // namespace Closure
