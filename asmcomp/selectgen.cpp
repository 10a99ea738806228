/*
 * Turns Cmm expression trees into Mach instructions on fresh registers. emit_fundecl binds the
 * parameters and enters emit_tail, which handles tail positions and leaves the rest to emit_expr.
 * For an operator, emit_parts_list first evaluates operands with effects, select_operation picks
 * the instruction, and emit_tuple computes what remains. Instructions collect newest first in
 * instr_seq until extract orders them; branches get selectors of their own, and joining moves must
 * be added before those are extracted. An empty optional result means control does not come back,
 * an empty register list a value without registers. Global state rules out concurrent runs.
 */
#include "asmcomp/selectgen.h"

#include "asmcomp/proc.h"
#include "utils/misc.h"

namespace Selectgen {

using Cmm::expr;
using Cmm::expr_tag;
using Cmm::operation_tag;
using Mach::intop_tag;
using Mach::op_tag;

// Name of the function being selected, set by emit_fundecl. emit_tail_apply compares direct
// callees with it to recognise a self call.
std::string current_function;

namespace {

// Handlers of the static catches being selected, innermost last.
std::vector<std::pair<int, regs>> catch_registers;

[[noreturn]] void assert_failure(int line, int col) {
  Misc::fatal_error("Assert_failure(\"asmcomp/selectgen\", " + std::to_string(line) + ", " + std::to_string(col) +
                    ")");
}

// Bumped whenever emitted code may change what a bound check computes: an
// assignment to a variable, or a call (which could shorten a block). A
// check recorded in an older generation is stale, whichever selector (that
// is, whichever branch or loop body) emitted the change.
unsigned check_generation = 0;

// Leaves n untouched when the answer is false. Shift counts and the power-of-two test use this
// form, which refuses the pointer constants that the next function accepts.
bool is_const_int(expr e, int32_t& n) {
  if (e->tag == expr_tag::Cconst_int) {
    n = e->n;
    return true;
  }
  return false;
}

bool is_const_int_or_pointer(expr e, int32_t& n) {
  if (e->tag == expr_tag::Cconst_int || e->tag == expr_tag::Cconst_pointer) {
    n = e->n;
    return true;
  }
  return false;
}

regs fresh(const Cmm::machtype& ty) { return Reg::createv(ty); }

regs concat(const regs& a, const regs& b) {
  regs r = a;
  r.insert(r.end(), b.begin(), b.end());
  return r;
}

regs drop_first(const regs& r) { return regs(r.begin() + 1, r.end()); }

Mach::instruction_desc iop(const Mach::operation& op) { return Mach::Iop(op); }

}  // namespace

// Environments are immutable linked lists that share their tails. Adding a binding leaves the
// older environment as it was, so two branches can extend the same one independently. A newer
// binding hides an older one because env_find searches from the newest.
environment env_add(const Ident::t* id, regs r, environment e) {
  return std::make_shared<const env_node>(env_node{id, std::move(r), std::move(e)});
}

const regs* env_find(const Ident::t* id, const environment& e) {
  // The result points into the node, so it is valid while some environment still holds that node;
  // null means unbound. Distinct Ident objects match when stamp and name agree.
  for (const env_node* n = e.get(); n; n = n->next.get())
    if (n->id == id || (n->id->stamp == id->stamp && n->id->name == id->name)) return &n->r;
  return nullptr;
}

// Calls carry their type in the operation. Integer arithmetic, comparisons (Ccmpf included) and
// Cintoffloat reach the default and yield an integer.
Cmm::machtype result_type_of_operation(const Cmm::operation& op) {
  using Cmm::memory_chunk;
  switch (op.tag) {
    case operation_tag::Capply:
    case operation_tag::Cextcall:
      return op.ty;
    case operation_tag::Cload:
      if (op.chunk == memory_chunk::Word) return Cmm::machtype_addr;
      if (op.chunk == memory_chunk::Single || op.chunk == memory_chunk::Double || op.chunk == memory_chunk::Double_u)
        return Cmm::machtype_float;
      return Cmm::machtype_int;
    case operation_tag::Calloc:
      return Cmm::machtype_addr;
    case operation_tag::Cstore:
    case operation_tag::Craise:
    case operation_tag::Ccheckbound:
      return Cmm::machtype_void;
    case operation_tag::Cadda:
    case operation_tag::Csuba:
      return Cmm::machtype_addr;
    case operation_tag::Cnegf:
    case operation_tag::Cabsf:
    case operation_tag::Caddf:
    case operation_tag::Csubf:
    case operation_tag::Cmulf:
    case operation_tag::Cdivf:
    case operation_tag::Cfloatofint:
      return Cmm::machtype_float;
    default:
      return Cmm::machtype_int;
  }
}

namespace {

// Sizes of the Clet variables met during one size computation. The nodes live in the stack frames
// of size_expr_in, so a link is valid only while the call that made it is running.
struct size_env {
  const Ident::t* id;
  int size;
  const size_env* next;
};

// Computes the bytes a value will take without emitting code, so that a block can be reserved
// before its contents are stored. A tuple adds up its parts: an integer and a float constant give
// 4 + 8 = 12. Expressions outside these cases, such as Cifthenelse, are a fatal error; for
// emit_op, emit_parts has already replaced them by variables.
int size_expr_in(const environment& env, const size_env* local, expr e) {
  switch (e->tag) {
    case expr_tag::Cconst_int:
    case expr_tag::Cconst_natint:
    case expr_tag::Cconst_symbol:
    case expr_tag::Cconst_pointer:
    case expr_tag::Cconst_natpointer:
      return 4;
    case expr_tag::Cconst_float:
      return 8;
    case expr_tag::Cvar: {
      for (const size_env* l = local; l; l = l->next)
        if (l->id == e->id) return l->size;
      const regs* r = env_find(e->id, env);
      if (!r) Misc::fatal_error("Selection.size_expr: unbound var " + Ident::name_with_stamp(e->id));
      int s = 0;
      for (Reg::t* x : *r) s += Cmm::component_size(x->typ);
      return s;
    }
    case expr_tag::Ctuple: {
      int s = 0;
      for (expr a : e->args) s += size_expr_in(env, local, a);
      return s;
    }
    case expr_tag::Cop:
      return Cmm::machtype_size(result_type_of_operation(e->op));
    case expr_tag::Clet: {
      size_env l{e->id, size_expr_in(env, local, e->e1), local};
      return size_expr_in(env, &l, e->e2);
    }
    case expr_tag::Csequence:
      return size_expr_in(env, local, e->e2);
    default:
      Misc::fatal_error("Selection.size_expr");
  }
}

}  // namespace

int size_expr(const environment& env, expr e) { return size_expr_in(env, nullptr, e); }

// Meant for exchanged operands, not for negation: 5 < x becomes x > 5, with the signedness kept.
Mach::integer_comparison swap_integer_comparison(Mach::integer_comparison c) {
  return {c.is_signed, Cmm::mirror_comparison(c.cmp)};
}

// An empty name marks a temporary that no variable owns, which bind_let may take over instead of
// copying. An empty list also gives true.
bool all_anonymous(const regs& r) {
  for (Reg::t* x : r)
    if (!x->name.empty()) return false;
  return true;
}

// Naming also marks the registers as belonging to a variable, which makes emit_parts and bind_let
// copy them instead of reusing them. A single register gets the plain name x; two get x#0 and x#1.
void name_registers(const Ident::t* id, const regs& r) {
  if (r.size() == 1) {
    r[0]->name = id->name;
    return;
  }
  for (size_t i = 0; i < r.size(); i++) r[i]->name = id->name + "#" + std::to_string(i);
}

// The pointer aims into op, so op has to outlive its users. Callers pass the operation stored in
// the Cmm node, not a local copy.
const Debuginfo::t* operation_debuginfo(const Cmm::operation& op) {
  switch (op.tag) {
    case operation_tag::Capply:
    case operation_tag::Cextcall:
    case operation_tag::Craise:
    case operation_tag::Ccheckbound:
      return Debuginfo::is_none(op.dbg) ? nullptr : &op.dbg;
    default:
      return nullptr;
  }
}

// ---- Choice of operations --------------------------------------------------------

bool selector_generic::is_simple_expr(expr e) {
  // emit_parts leaves simple expressions in place, to be emitted by emit_tuple once the other
  // operands have been evaluated. Calls, allocations, stores and raises are excluded because their
  // moment of execution matters, and the default excludes assignments and control flow. Loads and
  // arithmetic count as simple when their operands do.
  switch (e->tag) {
    case expr_tag::Cconst_int:
    case expr_tag::Cconst_natint:
    case expr_tag::Cconst_float:
    case expr_tag::Cconst_symbol:
    case expr_tag::Cconst_pointer:
    case expr_tag::Cconst_natpointer:
    case expr_tag::Cvar:
      return true;
    case expr_tag::Clet:
    case expr_tag::Csequence:
      return is_simple_expr(e->e1) && is_simple_expr(e->e2);
    case expr_tag::Ctuple:
      for (expr a : e->args)
        if (!is_simple_expr(a)) return false;
      return true;
    case expr_tag::Cop:
      switch (e->op.tag) {
        case operation_tag::Capply:
        case operation_tag::Cextcall:
        case operation_tag::Calloc:
        case operation_tag::Cstore:
        case operation_tag::Craise:
          return false;
        default:
          for (expr a : e->args)
            if (!is_simple_expr(a)) return false;
          return true;
      }
    default:
      return false;
  }
}

std::pair<Mach::operation, std::vector<expr>> selector_generic::select_operation(const Cmm::operation& op,
                                                                                 const std::vector<expr>& args) {
  using Mach::intop;
  // Returns the instruction together with the operands still to be evaluated, in the order in
  // which the instruction expects its registers. Operands folded into the instruction, such as a
  // symbol or an immediate, drop out of the list.
  switch (op.tag) {
    case operation_tag::Capply:
      // A known callee becomes part of the instruction. Otherwise the code address stays as the
      // first operand, and emit_op and emit_tail_apply separate it from the arguments.
      if (!args.empty() && args[0]->tag == expr_tag::Cconst_symbol)
        return {Mach::Icall_imm(args[0]->s), std::vector<expr>(args.begin() + 1, args.end())};
      return {Mach::op(op_tag::Icall_ind), args};
    case operation_tag::Cextcall:
      return {Mach::Iextcall(op.name, op.alloc), args};
    case operation_tag::Cload: {
      if (args.size() != 1) Misc::fatal_error("Selection.select_oper");
      auto [mode, e] = select_addressing(args[0]);
      return {Mach::Iload(op.chunk, mode), {e}};
    }
    case operation_tag::Cstore: {
      if (args.size() != 2) Misc::fatal_error("Selection.select_oper");
      auto [mode, e] = select_addressing(args[0]);
      // select_store may pick an instruction other than Istore, which emit_stores allows for as
      // well. The stored value comes first and the address last, as for the other chunks below.
      if (op.chunk == Cmm::memory_chunk::Word) {
        auto [sop, v] = select_store(mode, args[1]);
        return {sop, {v, e}};
      }
      return {Mach::Istore(op.chunk, mode), {args[1], e}};
    }
    case operation_tag::Calloc:
      // The size is filled in by emit_op, which computes it from the operands and builds the final
      // Ialloc.
      return {Mach::Ialloc(0), args};
    case operation_tag::Caddi:
    case operation_tag::Cadda:
      return select_arith_comm(intop_tag::Iadd, args);
    case operation_tag::Csubi:
    case operation_tag::Csuba:
      return select_arith(intop_tag::Isub, args);
    case operation_tag::Cmuli: {
      int32_t n;
      if (args.size() == 2 && is_const_int(args[1], n)) {
        // A positive power of two has a single bit set, so n & (n - 1) is zero: for 8, 8 & 7 = 0
        // and the multiplication becomes a left shift by 3. Testing n > 0 first keeps out zero,
        // which has no logarithm, and the most negative integer, for which n - 1 would overflow.
        if (n > 0 && (n & (n - 1)) == 0) return {Mach::Iintop_imm(intop(intop_tag::Ilsl), Misc::log2(n)), {args[0]}};
        return select_arith_comm(intop_tag::Imul, args);
      }
      if (args.size() == 2 && is_const_int(args[0], n)) {
        if (n > 0 && (n & (n - 1)) == 0) return {Mach::Iintop_imm(intop(intop_tag::Ilsl), Misc::log2(n)), {args[1]}};
        return select_arith_comm(intop_tag::Imul, args);
      }
      return select_arith_comm(intop_tag::Imul, args);
    }
    case operation_tag::Cdivi: return select_arith(intop_tag::Idiv, args);
    case operation_tag::Cmodi: return select_arith(intop_tag::Imod, args);
    case operation_tag::Cand: return select_arith_comm(intop_tag::Iand, args);
    case operation_tag::Cor: return select_arith_comm(intop_tag::Ior, args);
    case operation_tag::Cxor: return select_arith_comm(intop_tag::Ixor, args);
    case operation_tag::Clsl: return select_shift(intop_tag::Ilsl, args);
    case operation_tag::Clsr: return select_shift(intop_tag::Ilsr, args);
    case operation_tag::Casr: return select_shift(intop_tag::Iasr, args);
    case operation_tag::Ccmpi: return select_arith_comp(Mach::Isigned(op.cmp), args);
    case operation_tag::Ccmpa: return select_arith_comp(Mach::Iunsigned(op.cmp), args);
    case operation_tag::Ccheckbound: return select_arith(intop_tag::Icheckbound, args);
    case operation_tag::Cnegf: return {Mach::op(op_tag::Inegf), args};
    case operation_tag::Cabsf: return {Mach::op(op_tag::Iabsf), args};
    case operation_tag::Caddf: return {Mach::op(op_tag::Iaddf), args};
    case operation_tag::Csubf: return {Mach::op(op_tag::Isubf), args};
    case operation_tag::Cmulf: return {Mach::op(op_tag::Imulf), args};
    case operation_tag::Cdivf: return {Mach::op(op_tag::Idivf), args};
    case operation_tag::Cfloatofint: return {Mach::op(op_tag::Ifloatofint), args};
    case operation_tag::Cintoffloat: return {Mach::op(op_tag::Iintoffloat), args};
    default:
      Misc::fatal_error("Selection.select_oper");
  }
}

std::pair<Mach::operation, std::vector<expr>> selector_generic::select_arith_comm(intop_tag op,
                                                                                  const std::vector<expr>& args) {
  int32_t n;
  // Either side may supply the immediate because the operation commutes: 3 + x is selected like x
  // + 3. A constant that is_immediate refuses goes into a register like other operands.
  if (args.size() == 2 && is_const_int_or_pointer(args[1], n) && is_immediate(n))
    return {Mach::Iintop_imm(Mach::intop(op), n), {args[0]}};
  if (args.size() == 2 && is_const_int_or_pointer(args[0], n) && is_immediate(n))
    return {Mach::Iintop_imm(Mach::intop(op), n), {args[1]}};
  return {Mach::Iintop(Mach::intop(op)), args};
}

std::pair<Mach::operation, std::vector<expr>> selector_generic::select_arith(intop_tag op,
                                                                             const std::vector<expr>& args) {
  int32_t n;
  // Just the right operand can be folded, since 5 - x is not x - 5. Division, modulo and bound
  // checks depend on operand order too.
  if (args.size() == 2 && is_const_int_or_pointer(args[1], n) && is_immediate(n))
    return {Mach::Iintop_imm(Mach::intop(op), n), {args[0]}};
  return {Mach::Iintop(Mach::intop(op)), args};
}

std::pair<Mach::operation, std::vector<expr>> selector_generic::select_shift(intop_tag op,
                                                                             const std::vector<expr>& args) {
  int32_t n;
  // Counts outside 0 to 31 do not fit a 32-bit shift and are left to the register form.
  if (args.size() == 2 && is_const_int(args[1], n) && n >= 0 && n < 32)
    return {Mach::Iintop_imm(Mach::intop(op), n), {args[0]}};
  return {Mach::Iintop(Mach::intop(op)), args};
}

std::pair<Mach::operation, std::vector<expr>> selector_generic::select_arith_comp(Mach::integer_comparison cmp,
                                                                                  const std::vector<expr>& args) {
  int32_t n;
  if (args.size() == 2 && is_const_int_or_pointer(args[1], n) && is_immediate(n))
    return {Mach::Iintop_imm(Mach::Icomp(cmp), n), {args[0]}};
  if (args.size() == 2 && is_const_int_or_pointer(args[0], n) && is_immediate(n))
    return {Mach::Iintop_imm(Mach::Icomp(swap_integer_comparison(cmp)), n), {args[1]}};
  return {Mach::Iintop(Mach::Icomp(cmp)), args};
}

std::pair<Mach::test, expr> selector_generic::select_condition(expr e) {
  // Returns a test and the expression whose registers it reads. Two-operand tests wrap their
  // operands in a tuple, which emit_expr flattens into one register list; a folded constant leaves
  // a single operand. Taking the comparison apart here avoids computing a 0 or 1 just to branch on
  // it.
  Mach::test t;
  if (e->tag == expr_tag::Cop && e->args.size() == 2) {
    expr a = e->args[0], b = e->args[1];
    auto imm = [&](Mach::integer_comparison c, int32_t n, expr x) {
      t.tag = Mach::test_tag::Iinttest_imm;
      t.icmp = c;
      t.imm = n;
      return std::pair{t, x};
    };
    if (e->op.tag == operation_tag::Ccmpi) {
      Mach::integer_comparison c = Mach::Isigned(e->op.cmp);
      if (b->tag == expr_tag::Cconst_int && is_immediate(b->n)) return imm(c, b->n, a);
      if (a->tag == expr_tag::Cconst_int && is_immediate(a->n)) return imm(swap_integer_comparison(c), a->n, b);
      if (b->tag == expr_tag::Cconst_pointer && is_immediate(b->n)) return imm(c, b->n, a);
      if (a->tag == expr_tag::Cconst_pointer && is_immediate(a->n)) return imm(swap_integer_comparison(c), a->n, b);
      t.tag = Mach::test_tag::Iinttest;
      t.icmp = c;
      return {t, Cmm::Ctuple(e->args)};
    }
    if (e->op.tag == operation_tag::Ccmpa) {
      Mach::integer_comparison c = Mach::Iunsigned(e->op.cmp);
      if (b->tag == expr_tag::Cconst_pointer && is_immediate(b->n)) return imm(c, b->n, a);
      if (b->tag == expr_tag::Cconst_int && is_immediate(b->n)) return imm(c, b->n, a);
      if (a->tag == expr_tag::Cconst_pointer && is_immediate(a->n)) return imm(swap_integer_comparison(c), a->n, b);
      if (a->tag == expr_tag::Cconst_int && is_immediate(a->n)) return imm(swap_integer_comparison(c), a->n, b);
      t.tag = Mach::test_tag::Iinttest;
      t.icmp = c;
      return {t, Cmm::Ctuple(e->args)};
    }
    if (e->op.tag == operation_tag::Ccmpf) {
      t.tag = Mach::test_tag::Ifloattest;
      t.fcmp = e->op.cmp;
      t.negated = false;
      return {t, Cmm::Ctuple(e->args)};
    }
    // The constant is recognised on the right side alone, which is how emit_barrier_store writes
    // it; 1 & x is computed as a value and ends in an Itruetest.
    if (e->op.tag == operation_tag::Cand && b->tag == expr_tag::Cconst_int && b->n == 1) {
      t.tag = Mach::test_tag::Ioddtest;
      return {t, a};
    }
  }
  t.tag = Mach::test_tag::Itruetest;
  return {t, e};
}

std::pair<Mach::operation, expr> selector_generic::select_store(const Arch::addressing_mode& mode, expr e) {
  return {Mach::Istore(Cmm::memory_chunk::Word, mode), e};
}

// ---- Sequences -------------------------------------------------------------------

void selector_generic::insert(Mach::instruction_desc d, regs arg, regs res) {
  instr_seq = Mach::instr_cons(std::move(d), std::move(arg), std::move(res), instr_seq);
}

void selector_generic::insert_debug(Mach::instruction_desc d, const Debuginfo::t* dbg, regs arg, regs res) {
  instr_seq = Mach::instr_cons_debug(std::move(d), std::move(arg), std::move(res), dbg, instr_seq);
}

Mach::instruction* selector_generic::extract() {
  // The instructions were made for this sequence alone: they are put in
  // order by relinking them, not by copying.
  Mach::instruction* r = Mach::end_instr();
  // Reverses the list in place: c, b, a becomes a, b, c, end. The next link has to be saved before
  // it is overwritten.
  for (Mach::instruction* i = instr_seq; i != Mach::dummy_instr;) {
    Mach::instruction* older = i->next;
    i->next = r;
    r = i;
    i = older;
  }
  // The nodes now belong to the returned list, so a later insert must not link to them.
  instr_seq = Mach::dummy_instr;
  return r;
}

void selector_generic::insert_move(Reg::t* src, Reg::t* dst) {
  if (src->stamp != dst->stamp) insert(iop(Mach::op(op_tag::Imove)), {src}, {dst});
}

void selector_generic::insert_moves(const regs& src, const regs& dst) {
  // dst must be at least as long as src: at() throws when it is shorter, while surplus
  // destinations stay unset.
  for (size_t i = 0; i < src.size(); i++) insert_move(src[i], dst.at(i));
}

void selector_generic::insert_move_args(const regs& args, const regs& locs, int stack) {
  // The stack area is reserved before the moves because arguments passed in memory are written
  // into it. insert_move_results gives the same amount back after the call.
  if (stack != 0) insert(iop(Mach::Istackoffset(stack)), {}, {});
  insert_moves(args, locs);
}

void selector_generic::insert_move_results(const regs& locs, const regs& res, int stack) {
  if (stack != 0) insert(iop(Mach::Istackoffset(-stack)), {}, {});
  insert_moves(locs, res);
}

regs selector_generic::insert_op(const Mach::operation& op, const regs& rs, const regs& rd) {
  return insert_op_debug(op, nullptr, rs, rd);
}

regs selector_generic::insert_op_debug(const Mach::operation& op, const Debuginfo::t* dbg, const regs& rs,
                                       const regs& rd) {
  insert_debug(iop(op), dbg, rs, rd);
  return rd;
}

// ---- The walk -------------------------------------------------------------------

result selector_generic::emit_expr(const environment& env, expr e) {
  // Appends the code for e to this selector's sequence and returns the registers holding its
  // value. When an operand yields an empty optional, the code after it cannot be reached, so the
  // case stops and passes the empty optional up.
  switch (e->tag) {
    case expr_tag::Cconst_int:
    case expr_tag::Cconst_natint: {
      regs r = fresh(Cmm::machtype_int);
      return insert_op(Mach::Iconst_int(e->n), {}, r);
    }
    case expr_tag::Cconst_float: {
      regs r = fresh(Cmm::machtype_float);
      return insert_op(Mach::Iconst_float(e->s), {}, r);
    }
    case expr_tag::Cconst_symbol: {
      regs r = fresh(Cmm::machtype_addr);
      return insert_op(Mach::Iconst_symbol(e->s), {}, r);
    }
    case expr_tag::Cconst_pointer:
    case expr_tag::Cconst_natpointer: {
      regs r = fresh(Cmm::machtype_addr);
      return insert_op(Mach::Iconst_int(e->n), {}, r);
    }
    case expr_tag::Cvar: {
      const regs* r = env_find(e->id, env);
      if (!r) Misc::fatal_error("Selection.emit_expr: unbound var " + Ident::name_with_stamp(e->id));
      // These are the variable's own registers, not a copy, so a later assignment changes them.
      // emit_parts and bind_let copy named registers where the value has to last.
      return *r;
    }
    case expr_tag::Clet: {
      result r1 = emit_expr(env, e->e1);
      if (!r1) return std::nullopt;
      return emit_expr(bind_let(env, e->id, *r1), e->e2);
    }
    case expr_tag::Cassign: {
      const regs* rv = env_find(e->id, env);
      if (!rv) Misc::fatal_error("Selection.emit_expr: unbound var " + e->id->name);
      regs dst = *rv;
      result r1 = emit_expr(env, e->e1);
      if (!r1) return std::nullopt;
      // Bumped after e1 has been emitted, so that checks made while computing the new value, which
      // may read the old one, are forgotten too.
      check_generation++;
      insert_moves(*r1, dst);
      return regs{};
    }
    case expr_tag::Ctuple: {
      if (e->args.empty()) return regs{};
      // Operands with effects run first and simple ones are computed afterwards, which spares the
      // registers of the simple ones from living across calls.
      auto parts = emit_parts_list(env, e->args);
      if (!parts) return std::nullopt;
      return emit_tuple(parts->second, parts->first);
    }
    case expr_tag::Cop:
      return emit_op(env, e);
    case expr_tag::Csequence: {
      if (!emit_expr(env, e->e1)) return std::nullopt;
      return emit_expr(env, e->e2);
    }
    case expr_tag::Cifthenelse: {
      auto [test, carg] = select_condition(e->e1);
      result rarg = emit_expr(env, carg);
      if (!rarg) return std::nullopt;
      auto [r1, s1] = emit_sequence(env, e->e2);
      auto [r2, s2] = emit_sequence(env, e->e3);
      // The join appends moves to both branches, so it has to come before the two extract calls;
      // sequences already extracted would miss them.
      result r = join_results(r1, *s1, r2, *s2);
      insert(Mach::Iifthenelse(test, s1->extract(), s2->extract()), *rarg, {});
      return r;
    }
    case expr_tag::Cswitch: {
      result rsel = emit_expr(env, e->e1);
      if (!rsel) return std::nullopt;
      std::vector<std::pair<result, std::unique_ptr<selector_generic>>> cases;
      for (expr c : e->args) cases.push_back(emit_sequence(env, c));
      std::vector<std::pair<result, selector_generic*>> view;
      for (auto& [r, s] : cases) view.emplace_back(r, s.get());
      // As with two branches, the joining moves must be in the cases before their code is
      // extracted.
      result r = join_result_array(view);
      std::vector<Mach::instruction*> code;
      for (auto& [_, s] : cases) code.push_back(s->extract());
      insert(Mach::Iswitch(e->index, std::move(code)), *rsel, {});
      return r;
    }
    case expr_tag::Cloop: {
      auto [_, s] = emit_sequence(env, e->e1);
      insert(Mach::Iloop(s->extract()), {}, {});
      return regs{};
    }
    case expr_tag::Ccatch: {
      std::vector<regs> rs;
      regs all;
      for (Ident::t* id : e->ids) {
        // Handler parameters get registers of address type, whatever is passed to them. rs keeps
        // the registers per identifier for the handler's environment, while all keeps them flat
        // for the moves at an exit.
        regs r = fresh(Cmm::machtype_addr);
        name_registers(id, r);
        rs.push_back(r);
        all = concat(all, r);
      }
      // Exits see this catch while its body is selected. It is removed before the handler is
      // selected, so an exit with the same number inside the handler goes to an outer catch.
      catch_registers.emplace_back(e->n, all);
      auto [r1, s1] = emit_sequence(env, e->e1);
      catch_registers.pop_back();
      environment henv = env;
      for (size_t k = 0; k < e->ids.size(); k++) henv = env_add(e->ids[k], rs[k], henv);
      auto [r2, s2] = emit_sequence(henv, e->e2);
      result r = join_results(r1, *s1, r2, *s2);
      insert(Mach::Icatch(e->n, s1->extract(), s2->extract()), {}, {});
      return r;
    }
    case expr_tag::Cexit: {
      auto parts = emit_parts_list(env, e->args);
      if (!parts) return std::nullopt;
      regs src = emit_tuple(parts->second, parts->first);
      const regs* dest = nullptr;
      for (auto it = catch_registers.rbegin(); it != catch_registers.rend(); ++it)
        if (it->first == e->n) {
          dest = &it->second;
          break;
        }
      if (!dest) Misc::fatal_error("Selectgen.emit_expr, on exit(" + std::to_string(e->n) + ")");
      insert_moves(src, *dest);
      insert(Mach::Iexit(e->n), {}, {});
      // Control has gone to the handler, so there is no value here, and a join takes the other
      // branch's result.
      return std::nullopt;
    }
    case expr_tag::Ctrywith: {
      Proc::has_calls = true;
      auto [r1, s1] = emit_sequence(env, e->e1);
      regs rv = fresh(Cmm::machtype_addr);
      name_registers(e->id, rv);
      auto [r2, s2] = emit_sequence(env_add(e->id, rv, env), e->e2);
      result r = join_results(r1, *s1, r2, *s2);
      // The handler's first instruction takes the exception value out of its fixed location,
      // before the handler's own code can overwrite it. extract comes after the join so that the
      // joining moves are included.
      Mach::instruction* h =
          Mach::instr_cons(iop(Mach::op(op_tag::Imove)), Proc::loc_exn_bucket(), rv, s2->extract());
      insert(Mach::Itrywith(s1->extract(), h), {}, {});
      return r;
    }
  }
  return std::nullopt;
}

namespace {

// The runtime's write barrier and the collector state it reads: while the
// major collector marks (phase 0 of "dovo_gc_phase") an overwritten value
// must be darkened, whatever the new value is.
constexpr const char* write_barrier = "dovo_modify";
constexpr const char* gc_phase_symbol = "dovo_gc_phase";
constexpr int32_t gc_phase_mark = 0;

// Expects a Cop. The two operands are the field address and the new value, from which
// emit_barrier_store rebuilds the plain store.
bool is_write_barrier(expr e) {
  return e->op.tag == operation_tag::Cextcall && !e->op.alloc && e->op.name == write_barrier &&
         e->args.size() == 2;
}

// The operands a recorded check may have: variables, constants, arithmetic
// on them and the header word of a block held in a variable. The header's
// colour bits change under the collector, but a bound check reads the same
// answer from any colour; no other load may appear, since a store could
// change it.
bool stable_check_operand(expr e) {
  switch (e->tag) {
    case expr_tag::Cvar:
    case expr_tag::Cconst_int:
    case expr_tag::Cconst_pointer:
      return true;
    case expr_tag::Cop:
      switch (e->op.tag) {
        case operation_tag::Cload:
          return e->op.chunk == Cmm::memory_chunk::Word && e->args.size() == 1 && e->args[0]->tag == expr_tag::Cop &&
                 e->args[0]->op.tag == operation_tag::Cadda && e->args[0]->args.size() == 2 &&
                 e->args[0]->args[0]->tag == expr_tag::Cvar && e->args[0]->args[1]->tag == expr_tag::Cconst_int &&
                 e->args[0]->args[1]->n == -4;
        case operation_tag::Caddi: case operation_tag::Csubi: case operation_tag::Cand: case operation_tag::Cor:
        case operation_tag::Cxor: case operation_tag::Clsl: case operation_tag::Clsr: case operation_tag::Casr:
        case operation_tag::Cadda: case operation_tag::Csuba:
          for (expr a : e->args)
            if (!stable_check_operand(a)) return false;
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

bool same_ident(const Ident::t* a, const Ident::t* b) {
  return a == b || (a && b && a->stamp == b->stamp && a->name == b->name && a->flags == b->flags);
}

// Equality of two stable check operands.
bool same_operand(expr a, expr b) {
  if (a->tag != b->tag || a->args.size() != b->args.size()) return false;
  switch (a->tag) {
    case expr_tag::Cvar: return same_ident(a->id, b->id);
    case expr_tag::Cconst_int: case expr_tag::Cconst_pointer: return a->n == b->n;
    case expr_tag::Cop:
      // Operator and chunk are enough to compare, since stable operands contain no comparison or
      // call whose further fields could differ.
      if (a->op.tag != b->op.tag || a->op.chunk != b->op.chunk) return false;
      for (size_t k = 0; k < a->args.size(); k++)
        if (!same_operand(a->args[k], b->args[k])) return false;
      return true;
    default: return false;
  }
}

}  // namespace

// A bound check identical to one this sequence already made, with no
// assignment or call since, cannot fail: it is left out.
bool selector_generic::check_is_redundant(expr e) {
  if (e->args.size() != 2 || !stable_check_operand(e->args[0]) || !stable_check_operand(e->args[1])) return false;
  // The list is cleared on the first check after the generation has moved, even if another
  // selector moved it. Checks recorded at generation 4, for example, are dropped once an
  // assignment has made it 5.
  if (checks_generation != check_generation) {
    checks_made.clear();
    checks_generation = check_generation;
  }
  for (expr c : checks_made)
    if (same_operand(c->args[0], e->args[0]) && same_operand(c->args[1], e->args[1])) return true;
  // Recorded ahead of its emission: the false answer makes emit_op go on and emit it.
  checks_made.push_back(e);
  return false;
}

// Storing an integer through the barrier records nothing and darkens
// nothing outside the mark phase: test both inline and call the barrier only
// when either fails. The operands are evaluated once, before the tests.
result selector_generic::emit_barrier_store(const environment& env, expr e) {
  auto parts = emit_parts_list(env, e->args);
  if (!parts) return std::nullopt;
  // Fresh identifiers let the new tree mention each operand several times while its value is
  // computed once.
  Ident::t* field = Ident::create_fresh("field");
  Ident::t* value = Ident::create_fresh("newval");
  expr call = Cmm::Cop(e->op, {Cmm::Cvar(field), Cmm::Cvar(value)});
  expr phase = Cmm::Cop(Cmm::Cload(Cmm::memory_chunk::Word), {Cmm::Cconst_symbol(gc_phase_symbol)});
  expr store = Cmm::Cop(Cmm::Cstore(Cmm::memory_chunk::Word), {Cmm::Cvar(field), Cmm::Cvar(value)});
  expr not_marking = Cmm::Cop(Cmm::Ccmpi(Cmm::comparison::Cne), {phase, Cmm::Cconst_int(gc_phase_mark)});
  expr is_int = Cmm::Cop(Cmm::op(operation_tag::Cand), {Cmm::Cvar(value), Cmm::Cconst_int(1)});
  // An odd value such as 7 gives 7 & 1 = 1, and with the phase at 1 the plain store is taken. An
  // even value, or a phase of 0, reaches the call. Testing the value first spares pointers the
  // load of the phase.
  expr body = Cmm::Cifthenelse(is_int, Cmm::Cifthenelse(not_marking, store, call), call);
  expr whole = Cmm::Clet(value, parts->first[1], Cmm::Clet(field, parts->first[0], body));
  inline_barrier = false;  // the two calls inside stay calls
  result r = emit_expr(parts->second, whole);
  // emit_op enters this method only with the flag set, so this restores the earlier state.
  inline_barrier = true;
  return r;
}

// The early cases handle their operands themselves. Other operators take the common path: operands
// with effects, then the choice of instruction, then the simple operands and the instruction
// itself. Steps after emit_parts_list need the environment it returns, because operands may now be
// variables bound only there.
result selector_generic::emit_op(const environment& env, expr e) {
  const Cmm::operation& cop = e->op;
  if (inline_barrier && is_write_barrier(e)) return emit_barrier_store(env, e);
  if (cop.tag == operation_tag::Ccheckbound && check_is_redundant(e)) return regs{};
  // A float comparison wanted as a value turns into a branch between 1 and 0. select_condition
  // uses the comparison as the test, so it does not come back here.
  if (cop.tag == operation_tag::Ccmpf)
    return emit_expr(env, Cmm::Cifthenelse(e, Cmm::Cconst_int(1), Cmm::Cconst_int(0)));
  if (cop.tag == operation_tag::Craise) {
    result r = emit_expr(env, e->args.at(0));
    if (!r) return std::nullopt;
    insert(iop(Mach::op(op_tag::Imove)), *r, Proc::loc_exn_bucket());
    insert_debug(Mach::simple(Mach::desc_tag::Iraise), operation_debuginfo(cop), Proc::loc_exn_bucket(), {});
    return std::nullopt;
  }
  auto parts = emit_parts_list(env, e->args);
  if (!parts) return std::nullopt;
  const environment& env2 = parts->second;
  Cmm::machtype ty = result_type_of_operation(cop);
  auto [op, args] = select_operation(cop, parts->first);
  const Debuginfo::t* dbg = operation_debuginfo(cop);
  switch (op.tag) {
    case op_tag::Icall_ind:
    case op_tag::Icall_imm: {
      Proc::has_calls = true;
      check_generation++;
      regs r1 = emit_tuple(env2, args);
      regs rarg = op.tag == op_tag::Icall_ind ? drop_first(r1) : r1;
      regs rd = fresh(ty);
      auto [loc_arg, stack] = Proc::loc_arguments(rarg);
      regs loc_res = Proc::loc_results(rd);
      insert_move_args(rarg, loc_arg, stack);
      insert_debug(iop(op), dbg, op.tag == op_tag::Icall_ind ? concat({r1.at(0)}, loc_arg) : loc_arg, loc_res);
      // Results arrive in fixed locations and are copied to fresh registers, which frees the fixed
      // ones for the next call.
      insert_move_results(loc_res, rd, stack);
      return rd;
    }
    case op_tag::Iextcall: {
      Proc::has_calls = true;
      if (!is_write_barrier(e)) check_generation++;
      auto [loc_arg, stack] = emit_extcall_args(env2, args);
      regs rd = fresh(ty);
      regs loc_res = Proc::loc_external_results(rd);
      insert_debug(iop(op), dbg, loc_arg, loc_res);
      insert_move_results(loc_res, rd, stack);
      return rd;
    }
    case op_tag::Ialloc: {
      Proc::has_calls = true;
      regs rd = fresh(Cmm::machtype_addr);
      // The size comes from the same operands that emit_stores writes afterwards, and the two must
      // agree. The operands are simple by now, so neither a call nor another allocation falls
      // between reserving the block and filling it.
      int size = size_expr(env2, Cmm::Ctuple(args));
      insert(iop(Mach::Ialloc(size)), {}, rd);
      emit_stores(env2, args, rd);
      return rd;
    }
    default: {
      regs r1 = emit_tuple(env2, args);
      regs rd = fresh(ty);
      return insert_op_debug(op, dbg, r1, rd);
    }
  }
}

std::pair<result, std::unique_ptr<selector_generic>> selector_generic::emit_sequence(const environment& env,
                                                                                     expr e) {
  std::unique_ptr<selector_generic> s = clone();
  // The flag must reach the branches: emit_barrier_store puts its calls inside Cifthenelse, and a
  // branch selector with the flag set would expand them again without end.
  s->inline_barrier = inline_barrier;
  result r = s->emit_expr(env, e);
  return {std::move(r), std::move(s)};
}

Mach::instruction* selector_generic::emit_tail_sequence(const environment& env, expr e) {
  // A tail branch returns or leaves on its own, so there is no result to join and its code can be
  // extracted at once.
  std::unique_ptr<selector_generic> s = clone();
  s->inline_barrier = inline_barrier;
  s->emit_tail(env, e);
  return s->extract();
}

environment selector_generic::bind_let(const environment& env, const Ident::t* v, const regs& r) {
  // Unowned registers become the variable itself, without a move. Named registers may belong to
  // another variable, so their value is copied; sharing them would let an assignment to one
  // variable change the other.
  if (all_anonymous(r)) {
    name_registers(v, r);
    return env_add(v, r, env);
  }
  regs rv;
  for (Reg::t* x : r) rv.push_back(Reg::create(x->typ));
  name_registers(v, rv);
  insert_moves(r, rv);
  return env_add(v, rv, env);
}

std::optional<std::pair<expr, environment>> selector_generic::emit_parts(const environment& env, expr e) {
  // A simple expression passes through unevaluated. Anything else is emitted now and replaced by a
  // fresh variable bound to its register, or by an empty tuple if it has no registers.
  if (is_simple_expr(e)) return std::pair{e, env};
  result r = emit_expr(env, e);
  if (!r) return std::nullopt;
  if (r->empty()) return std::pair{Cmm::Ctuple({}), env};
  if (r->size() != 1) assert_failure(623, 12);
  Ident::t* id = Ident::create_fresh("bind");
  Reg::t* x = (*r)[0];
  // An unnamed register is kept as it is. A named one may belong to a variable that an operand
  // evaluated later assigns, so its current value is saved in a temporary.
  if (x->name.empty()) return std::pair{Cmm::Cvar(id), env_add(id, {x}, env)};
  Reg::t* t = Reg::create(x->typ);
  insert_move(x, t);
  return std::pair{Cmm::Cvar(id), env_add(id, {t}, env)};
}

std::optional<std::pair<std::vector<expr>, environment>> selector_generic::emit_parts_list(
    const environment& env, const std::vector<expr>& l) {
  std::vector<expr> out(l.size());
  environment cur = env;
  // The last operand is evaluated first. The environment is passed along, so the one returned
  // holds the variables made for all the operands. One operand that does not return ends the whole
  // list.
  for (size_t k = l.size(); k-- > 0;) {
    auto p = emit_parts(cur, l[k]);
    if (!p) return std::nullopt;
    out[k] = p->first;
    cur = p->second;
  }
  return std::pair{std::move(out), cur};
}

regs selector_generic::emit_tuple(const environment& env, const std::vector<expr>& l) {
  std::vector<regs> parts(l.size());
  // Evaluation runs from right to left, while the registers are joined from left to right, in
  // operand order. Callers have already dealt with operands that do not return, so meeting one
  // here is fatal.
  for (size_t k = l.size(); k-- > 0;) {
    result r = emit_expr(env, l[k]);
    if (!r) assert_failure(646, 16);
    parts[k] = *r;
  }
  regs all;
  for (const regs& p : parts) all = concat(all, p);
  return all;
}

std::pair<regs, int> selector_generic::emit_extcall_args(const environment& env, const std::vector<expr>& args) {
  regs r = emit_tuple(env, args);
  Proc::loc_external_arguments(r);
}

void selector_generic::emit_stores(const environment& env, const std::vector<expr>& data, const regs& addr) {
  // The block's address points just past its header, so storing starts at offset -4: three
  // word-sized items land at -4, 0 and 4.
  Arch::addressing_mode a = Arch::offset_addressing(Arch::identity_addressing, -4);
  for (expr e : data) {
    auto [op, arg] = select_store(a, e);
    result r = emit_expr(env, arg);
    if (!r) assert_failure(663, 16);
    if (op.tag == op_tag::Istore) {
      for (Reg::t* ri : *r) {
        bool flt = ri->typ == Cmm::machtype_component::Float;
        insert(iop(Mach::Istore(flt ? Cmm::memory_chunk::Double_u : Cmm::memory_chunk::Word, a)), concat({ri}, addr),
               {});
        a = Arch::offset_addressing(a, Cmm::component_size(ri->typ));
      }
    } else {
      // Another instruction chosen by select_store takes the whole value at once, so the offset
      // advances by the size of the expression.
      insert(iop(op), concat(*r, addr), {});
      a = Arch::offset_addressing(a, size_expr(env, e));
    }
  }
}

void selector_generic::emit_return(const environment& env, expr e) {
  result r = emit_expr(env, e);
  if (!r) return;
  regs loc = Proc::loc_results(*r);
  insert_moves(*r, loc);
  insert(Mach::simple(Mach::desc_tag::Ireturn), loc, {});
}

void selector_generic::emit_tail_apply(const environment& env, expr e) {
  // A call becomes a true tail call when its arguments need no stack space or when a direct call
  // names the current function. Otherwise it is an ordinary call followed by a return.
  auto parts = emit_parts_list(env, e->args);
  if (!parts) return;
  const environment& env2 = parts->second;
  // Named variables rather than a structured binding: the lambda below
  // captures the operation.
  auto selected = select_operation(e->op, parts->first);
  auto& op = selected.first;
  auto& args = selected.second;
  const Debuginfo::t* dbg = operation_debuginfo(e->op);
  auto call_then_return = [&](const regs& callee, const regs& rarg, const regs& loc_arg, int stack) {
    Proc::has_calls = true;
    // The results already sit where this function has to return them, so they are not moved to rd,
    // which serves just to determine those locations.
    regs rd = fresh(e->op.ty);
    regs loc_res = Proc::loc_results(rd);
    insert_move_args(rarg, loc_arg, stack);
    insert_debug(iop(op), dbg, concat(callee, loc_arg), loc_res);
    insert(iop(Mach::Istackoffset(-stack)), {}, {});
    insert(Mach::simple(Mach::desc_tag::Ireturn), loc_res, {});
  };
  if (op.tag == op_tag::Icall_ind) {
    regs r1 = emit_tuple(env2, args);
    regs rarg = drop_first(r1);
    auto [loc_arg, stack] = Proc::loc_arguments(rarg);
    if (stack == 0) {
      insert_moves(rarg, loc_arg);
      insert(iop(Mach::op(op_tag::Itailcall_ind)), concat({r1.at(0)}, loc_arg), {});
      return;
    }
    call_then_return({r1.at(0)}, rarg, loc_arg, stack);
    return;
  }
  if (op.tag == op_tag::Icall_imm) {
    regs r1 = emit_tuple(env2, args);
    auto [loc_arg, stack] = Proc::loc_arguments(r1);
    if (stack == 0) {
      insert_moves(r1, loc_arg);
      insert(iop(Mach::Itailcall_imm(op.s)), loc_arg, {});
      return;
    }
    // A self call can put its stack arguments into the slots where this function received its own,
    // since the layout is the same. No new area is needed even though stack is not zero.
    if (op.s == current_function) {
      regs loc = Proc::loc_parameters(r1);
      insert_moves(r1, loc);
      insert(iop(Mach::Itailcall_imm(op.s)), loc, {});
      return;
    }
    call_then_return({}, r1, loc_arg, stack);
    return;
  }
  Misc::fatal_error("Selection.emit_tail");
}

// Walks expressions whose value is the function's result, so paths that finish normally end in a
// return or tail call instead of a join.
void selector_generic::emit_tail(const environment& env, expr e) {
  switch (e->tag) {
    case expr_tag::Clet: {
      result r1 = emit_expr(env, e->e1);
      if (r1) emit_tail(bind_let(env, e->id, *r1), e->e2);
      return;
    }
    case expr_tag::Cop:
      if (e->op.tag == operation_tag::Capply) return emit_tail_apply(env, e);
      return emit_return(env, e);
    case expr_tag::Csequence:
      if (emit_expr(env, e->e1)) emit_tail(env, e->e2);
      return;
    case expr_tag::Cifthenelse: {
      auto [test, carg] = select_condition(e->e1);
      result rarg = emit_expr(env, carg);
      if (!rarg) return;
      Mach::instruction* a = emit_tail_sequence(env, e->e2);
      Mach::instruction* b = emit_tail_sequence(env, e->e3);
      insert(Mach::Iifthenelse(test, a, b), *rarg, {});
      return;
    }
    case expr_tag::Cswitch: {
      result rsel = emit_expr(env, e->e1);
      if (!rsel) return;
      std::vector<Mach::instruction*> code;
      for (expr c : e->args) code.push_back(emit_tail_sequence(env, c));
      insert(Mach::Iswitch(e->index, std::move(code)), *rsel, {});
      return;
    }
    case expr_tag::Ccatch: {
      std::vector<regs> rs;
      regs all;
      for (Ident::t* id : e->ids) {
        regs r = fresh(Cmm::machtype_addr);
        name_registers(id, r);
        rs.push_back(r);
        all = concat(all, r);
      }
      catch_registers.emplace_back(e->n, all);
      Mach::instruction* body = emit_tail_sequence(env, e->e1);
      catch_registers.pop_back();
      environment henv = env;
      for (size_t k = 0; k < e->ids.size(); k++) henv = env_add(e->ids[k], rs[k], henv);
      Mach::instruction* handler = emit_tail_sequence(henv, e->e2);
      insert(Mach::Icatch(e->n, body, handler), {}, {});
      return;
    }
    case expr_tag::Ctrywith: {
      Proc::has_calls = true;
      // The body is selected as ordinary code, not as a tail, because the handler has to stay
      // installed until it has finished; its return follows the Itrywith. The handler itself is in
      // tail position.
      auto [r1, s1] = emit_sequence(env, e->e1);
      regs rv = fresh(Cmm::machtype_addr);
      name_registers(e->id, rv);
      Mach::instruction* h = emit_tail_sequence(env_add(e->id, rv, env), e->e2);
      insert(Mach::Itrywith(s1->extract(),
                            Mach::instr_cons(iop(Mach::op(op_tag::Imove)), Proc::loc_exn_bucket(), rv, h)),
             {}, {});
      if (r1) {
        regs loc = Proc::loc_results(*r1);
        insert_moves(*r1, loc);
        insert(Mach::simple(Mach::desc_tag::Ireturn), loc, {});
      }
      return;
    }
    default:
      return emit_return(env, e);
  }
}

Mach::fundecl selector_generic::emit_fundecl(const Cmm::fundecl& f) {
  Proc::has_calls = false;
  current_function = f.fun_name;
  regs rarg;
  environment env;
  for (const auto& [id, ty] : f.fun_args) {
    regs r = fresh(ty);
    name_registers(id, r);
    rarg = concat(rarg, r);
    env = env_add(id, r, env);
  }
  // Parameters are copied from their fixed locations into the named registers at the very start,
  // before other code can overwrite those locations.
  regs loc = Proc::loc_parameters(rarg);
  insert_moves(loc, rarg);
  emit_tail(env, f.fun_body);
  return {f.fun_name, loc, extract(), f.fun_fast};
}

// ---- Joins --------------------------------------------------------------------------

result join_results(const result& r1, selector_generic& s1, const result& r2, selector_generic& s2) {
  // If one side does not come back, the other side's registers are the result and no move is
  // needed. If neither does, the result is empty too.
  if (!r1) return r2;
  if (!r2) return r1;
  if (r1->size() != r2->size()) assert_failure(113, 6);
  regs r(r1->size());
  for (size_t i = 0; i < r.size(); i++) {
    Reg::t *a = (*r1)[i], *b = (*r2)[i];
    // An unnamed register can serve as the common destination, so just the other branch gets a
    // move. Two named registers may belong to variables that must keep their values, so both sides
    // copy into a fresh one.
    if (a->name.empty()) {
      r[i] = a;
      s2.insert_move(b, a);
    } else if (b->name.empty()) {
      r[i] = b;
      s1.insert_move(a, b);
    } else {
      r[i] = Reg::create(a->typ);
      s1.insert_move(a, r[i]);
      s2.insert_move(b, r[i]);
    }
  }
  return r;
}

result join_result_array(const std::vector<std::pair<result, selector_generic*>>& rs) {
  // The last case that returns a value supplies the register types. Fresh registers are made even
  // if it is the only one.
  const regs* tmpl = nullptr;
  for (const auto& [r, _] : rs)
    if (r) tmpl = &*r;
  if (!tmpl) return std::nullopt;
  regs out;
  for (Reg::t* x : *tmpl) out.push_back(Reg::create(x->typ));
  for (const auto& [r, s] : rs)
    if (r) s->insert_moves(*r, out);
  return out;
}

}  // namespace Selectgen
