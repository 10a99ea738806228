/*
 * Chooses 32-bit x86 instructions for C-- operations by overriding the choices that the generic
 * selector makes. select_function starts the inherited walk, which calls back into these methods:
 * emit_parts_list prepares the operands, select_operation picks an instruction and its remaining
 * operands, and insert_op_debug places them in the registers the instruction demands. Address
 * arithmetic goes through decompose_address, whose result becomes an addressing mode for loads,
 * stores, pushes and lea. Float values live on the small x87 stack, so is_simple_expr and
 * emit_parts_list bound its depth while select_floatarith orders operands to need less of it. Both
 * rely on operands being evaluated from the last to the first.
 */
#include "asmcomp/selection.h"

#include <algorithm>

#include "asmcomp/proc.h"
#include "utils/misc.h"

namespace Selection {

using Cmm::expr;
using Cmm::expr_tag;
using Cmm::operation_tag;
using Mach::intop_tag;
using Mach::op_tag;
using Selectgen::regs;

// These names are treated as instructions rather than calls only while Arch::fast_math is on.
// float_stack_need handles them with one or two arguments and stops with an assertion failure for
// any other number, so a new entry must fit that.
const std::vector<std::string> inline_float_functions = {"atan", "atan2", "cos", "log", "log10", "sin", "sqrt", "tan"};

namespace {

[[noreturn]] void assert_failure(int line, int col) {
  Misc::fatal_error("Assert_failure(\"asmcomp/selection\", " + std::to_string(line) + ", " + std::to_string(col) +
                    ")");
}

bool is_inline_float(const std::string& f) {
  return std::find(inline_float_functions.begin(), inline_float_functions.end(), f) != inline_float_functions.end();
}

// Writes n only when it returns true. Only Cconst_int matches; native integer and pointer
// constants do not, so they are not folded into displacements or taken as power-of-two divisors
// here.
bool const_int(expr e, int32_t& n) {
  if (e->tag != expr_tag::Cconst_int) return false;
  n = e->n;
  return true;
}

bool is_add(operation_tag t) { return t == operation_tag::Caddi || t == operation_tag::Cadda; }
bool is_sub(operation_tag t) { return t == operation_tag::Csubi || t == operation_tag::Csuba; }

// Debug information takes part in the comparison, so the same operation coming from two source
// positions counts as different. That can only lose a match in same_expr, never create a false
// one.
bool same_operation(const Cmm::operation& a, const Cmm::operation& b) {
  return a.tag == b.tag && a.ty == b.ty && a.name == b.name && a.alloc == b.alloc && a.chunk == b.chunk &&
         a.cmp == b.cmp && a.dbg.dinfo_kind == b.dbg.dinfo_kind && a.dbg.dinfo_file == b.dbg.dinfo_file &&
         a.dbg.dinfo_line == b.dbg.dinfo_line && a.dbg.dinfo_char_start == b.dbg.dinfo_char_start &&
         a.dbg.dinfo_char_end == b.dbg.dinfo_char_end;
}

bool same_ident(const Ident::t* a, const Ident::t* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->stamp == b->stamp && a->name == b->name && a->flags == b->flags;
}

// Structural equality of two expressions.
bool same_expr(expr a, expr b) {
  // Shared nodes are equal without a walk, and this also settles the case where both are null. The
  // next test then rejects a single null, so unused children can be compared blindly below.
  if (a == b) return true;
  if (!a || !b) return false;
  if (a->tag != b->tag || a->n != b->n || a->s != b->s || !same_ident(a->id, b->id) || a->index != b->index ||
      a->args.size() != b->args.size() || a->ids.size() != b->ids.size())
    return false;
  if (a->tag == expr_tag::Cop && !same_operation(a->op, b->op)) return false;
  if (!same_expr(a->e1, b->e1) || !same_expr(a->e2, b->e2) || !same_expr(a->e3, b->e3)) return false;
  for (size_t i = 0; i < a->args.size(); i++)
    if (!same_expr(a->args[i], b->args[i])) return false;
  for (size_t i = 0; i < a->ids.size(); i++)
    if (!same_ident(a->ids[i], b->ids[i])) return false;
  return true;
}

bool is_float_arith(operation_tag t) {
  return t == operation_tag::Caddf || t == operation_tag::Csubf || t == operation_tag::Cmulf ||
         t == operation_tag::Cdivf;
}

// The x87 slots that evaluating a simple expression takes at its peak,
// counting every nested subexpression (a let's bound value is evaluated and
// parked before its body), and whether its value stays on the x87 stack.
int x87_peak(expr e);

bool leaves_x87_value(expr e) {
  switch (e->tag) {
    case expr_tag::Cconst_float:
      return true;
    case expr_tag::Clet:
    case expr_tag::Csequence:
      return leaves_x87_value(e->e2);
    case expr_tag::Cop:
      return Selectgen::result_type_of_operation(e->op) == Cmm::machtype_float &&
             e->op.tag != operation_tag::Capply && e->op.tag != operation_tag::Cextcall;
    default:
      return false;
  }
}

int x87_peak(expr e) {
  switch (e->tag) {
    case expr_tag::Cvar:
      return 0;
    case expr_tag::Clet:
    case expr_tag::Csequence:
      return std::max(x87_peak(e->e1), x87_peak(e->e2));
    case expr_tag::Cop:
      if (is_float_arith(e->op.tag) && e->args.size() == 2) {
        int n = x87_peak(e->args[0]), m = x87_peak(e->args[1]);
        // With unequal needs the deeper operand goes first and the other fits in the slots it
        // freed. With equal needs one result is held while the other is computed: in a*b + c*d
        // over variables each product peaks at 1, so the sum peaks at 2. This counts on
        // select_floatarith being free to swap the operands.
        return n == m ? n + 1 : std::max(n, m);
      }
      {
        // Other operations take one slot for a float result, or as many as their most demanding
        // argument. Argument peaks are not added up, because emit_parts_list tracks the values
        // held between operands.
        int p = leaves_x87_value(e) ? 1 : 0;
        for (expr a : e->args) p = std::max(p, x87_peak(a));
        return p;
      }
    default:
      return leaves_x87_value(e) ? 1 : 0;
  }
}

Mach::operation specific(Arch::specific_operation s) { return Mach::Ispecific(std::move(s)); }

// Only the tag is set here; the caller fills in the fields that its tag uses, such as the address,
// the constant or the symbol.
Arch::specific_operation spec(Arch::specific_tag t) {
  Arch::specific_operation s;
  s.tag = t;
  return s;
}

}  // namespace

// Splits an address into a shape of at most a base, an index and a scale, plus a constant
// displacement, such that shape plus displacement equals e. Constants are peeled off recursively
// and sums are merged on the way back. For example p + ((i << 2) + 4) gives p as Alinear with 0
// and i as Ascale by 4 with 4, which combine to Ascaledadd of p and i, scale 4, displacement 4.
std::pair<addressing_expr, int> decompose_address(expr e) {
  auto linear = [](expr x) { return addressing_expr{addressing_tag::Alinear, {}, x, nullptr, 1}; };
  if (e->tag == expr_tag::Cconst_symbol) return {{addressing_tag::Asymbol, e->s, nullptr, nullptr, 1}, 0};
  if (e->tag != expr_tag::Cop || e->args.size() != 2) return {linear(e), 0};
  const operation_tag t = e->op.tag;
  expr a = e->args[0], b = e->args[1];
  int32_t m;
  // Constant operands are tried before the general sum, so nested offsets collapse without using
  // up a register: (x + 4) + 8 yields x with displacement 12.
  if (is_add(t) && const_int(b, m)) {
    auto [x, n] = decompose_address(a);
    return {x, n + m};
  }
  if (is_add(t) && const_int(a, m)) {
    auto [x, n] = decompose_address(b);
    return {x, n + m};
  }
  // Only a constant on the right can be folded, as a negative displacement. In 4 - x the variable
  // part is negated, which no addressing mode expresses, so that stays one linear expression.
  if (is_sub(t) && const_int(b, m)) {
    auto [x, n] = decompose_address(a);
    return {x, n - m};
  }
  // Shifts by 1 to 3 are the x86 index scales 2, 4 and 8; larger shifts are computed as ordinary
  // values.
  if (t == operation_tag::Clsl && const_int(b, m) && m >= 1 && m <= 3) {
    auto [x, n] = decompose_address(a);
    // The inner displacement is scaled along with the index: (i + 1) << 2 becomes i scaled by 4
    // with displacement 4.
    if (x.tag == addressing_tag::Alinear) return {{addressing_tag::Ascale, {}, x.e1, nullptr, 1 << m}, n * (1 << m)};
    // The operand is already a sum, a symbol or scaled, and cannot be scaled once more. The whole
    // shift is kept, and the displacement found inside is dropped because e still contains it.
    return {linear(e), 0};
  }
  if (t == operation_tag::Cmuli) {
    expr other = nullptr;
    // A right-hand constant that is no valid scale falls through to the left one, which overwrites
    // m. So m always belongs to the constant paired with other.
    if (const_int(b, m) && (m == 2 || m == 4 || m == 8)) other = a;
    else if (const_int(a, m) && (m == 2 || m == 4 || m == 8)) other = b;
    if (other) {
      auto [x, n] = decompose_address(other);
      if (x.tag == addressing_tag::Alinear) return {{addressing_tag::Ascale, {}, x.e1, nullptr, m}, n * m};
      return {linear(e), 0};
    }
  }
  if (is_add(t)) {
    auto [x1, d1] = decompose_address(a);
    auto [x2, d2] = decompose_address(b);
    using T = addressing_tag;
    // When both sides have a shape that fits, their variable parts are combined and both
    // displacements are added.
    if (x1.tag == T::Alinear && x2.tag == T::Alinear) return {{T::Aadd, {}, x1.e1, x2.e1, 1}, d1 + d2};
    if (x1.tag == T::Alinear && x2.tag == T::Ascale) return {{T::Ascaledadd, {}, x1.e1, x2.e1, x2.scale}, d1 + d2};
    if (x1.tag == T::Ascale && x2.tag == T::Alinear) return {{T::Ascaledadd, {}, x2.e1, x1.e1, x1.scale}, d1 + d2};
    // The other side does not reduce to a single register, so it is used whole as the base. Its
    // own displacement is still inside it and must not be added again: for a = (p + q) + 8 and b =
    // i << 2 the base is all of a, and only d2 = 0 is returned.
    if (x2.tag == T::Ascale) return {{T::Ascaledadd, {}, a, x2.e1, x2.scale}, d2};
    if (x1.tag == T::Ascale) return {{T::Ascaledadd, {}, b, x1.e1, x1.scale}, d1};
    return {{T::Aadd, {}, a, b, 1}, 0};
  }
  return {linear(e), 0};
}

// Estimates the x87 slots an operand needs, for choosing the evaluation order in
// select_floatarith. Unlike x87_peak it counts a variable or any other leaf as 1, since the
// operand has to be loaded onto the stack to be used. So b + c needs 2, and (b + c) * d also needs
// 2.
int float_stack_need(expr e) {
  if (e->tag == expr_tag::Cop) {
    const Cmm::operation& op = e->op;
    if (is_float_arith(op.tag) && e->args.size() == 2) {
      int n = float_stack_need(e->args[0]), m = float_stack_need(e->args[1]);
      return n == m ? n + 1 : std::max(n, m);
    }
    // Negation and absolute value work in place on the top of the stack, so they add nothing to
    // the need of their argument.
    if ((op.tag == operation_tag::Cnegf || op.tag == operation_tag::Cabsf) && e->args.size() == 1)
      return float_stack_need(e->args[0]);
    if (op.tag == operation_tag::Cextcall && Arch::fast_math && is_inline_float(op.name)) {
      if (e->args.size() == 1) return float_stack_need(e->args[0]);
      if (e->args.size() == 2) return std::max(float_stack_need(e->args[1]) + 1, float_stack_need(e->args[0]));
      assert_failure(96, 13);
    }
  }
  return 1;
}

// Accepts float chunks only; any other chunk stops the compiler, so callers may pass just the
// chunk of a load that yields a float operand.
bool is_double_chunk(Cmm::memory_chunk c) {
  switch (c) {
    case Cmm::memory_chunk::Single: return false;
    case Cmm::memory_chunk::Double:
    case Cmm::memory_chunk::Double_u: return true;
    default: assert_failure(152, 9);
  }
}

// Gives the registers an instruction insists on: where the arguments must be, where the result
// appears, and whether the result has to be copied to the registers the caller asked for.
// Use_default is thrown when there is no constraint, and insert_op_debug then takes the generic
// path.
fixed fixed_registers_for_operation(const Mach::operation& op, const regs& arg, const regs& res) {
  Reg::t* eax = Proc::hard_register(0);
  Reg::t* ecx = Proc::hard_register(2);
  Reg::t* edx = Proc::hard_register(3);
  Reg::t* tos = Proc::hard_register(Proc::tos);
  switch (op.tag) {
    case op_tag::Iintop:
      switch (op.intop.tag) {
        case intop_tag::Iadd:
        case intop_tag::Isub:
        case intop_tag::Imul:
        case intop_tag::Iand:
        case intop_tag::Ior:
        case intop_tag::Ixor:
          // Two-operand x86 arithmetic overwrites its first operand, so that operand is first
          // copied into the result register. The result register must therefore differ from
          // arg[1], or the copy would destroy the second operand.
          return {{res.at(0), arg.at(1)}, res, false};
        case intop_tag::Ilsl:
        case intop_tag::Ilsr:
        case intop_tag::Iasr:
          // A variable shift count has to be in cl, hence ecx; the shifted value is overwritten in
          // place as above.
          return {{res.at(0), ecx}, res, false};
        case intop_tag::Idiv:
          // idiv takes its dividend from eax and leaves the quotient there and the remainder in
          // edx. The final true has the result copied out at once, so the hard registers are free
          // for the next operation.
          return {{eax, ecx}, {eax}, true};
        case intop_tag::Imod:
          return {{eax, ecx}, {edx}, true};
        default:
          throw Use_default();
      }
    case op_tag::Iintop_imm:
      switch (op.intop.tag) {
        case intop_tag::Imod:
          return {{edx}, {edx}, true};
        case intop_tag::Icomp:
        case intop_tag::Icheckbound:
          throw Use_default();
        default:
          // With an immediate there is no second register, so the one operand is moved to the
          // result register and changed there.
          return {res, res, false};
      }
    case op_tag::Inegf:
    case op_tag::Iabsf:
    case op_tag::Iaddf:
    case op_tag::Isubf:
    case op_tag::Imulf:
    case op_tag::Idivf:
    case op_tag::Ifloatofint:
    case op_tag::Iconst_float:
      // The result stays on top of the x87 stack and is not copied to the requested register,
      // which lets a following float operation consume it directly.
      return {arg, {tos}, false};
    case op_tag::Iload:
      if (op.chunk == Cmm::memory_chunk::Single || op.chunk == Cmm::memory_chunk::Double ||
          op.chunk == Cmm::memory_chunk::Double_u)
        return {arg, {tos}, false};
      throw Use_default();
    case op_tag::Istore:
      if (op.chunk == Cmm::memory_chunk::Byte_unsigned || op.chunk == Cmm::memory_chunk::Byte_signed) {
        regs a = arg;
        // In 32-bit code only eax, ebx, ecx and edx have an addressable low byte. The value is
        // forced into edx because an arbitrary register such as esi could not be stored as a byte.
        a.at(0) = edx;
        return {a, res, false};
      }
      throw Use_default();
    case op_tag::Ispecific:
      switch (op.spec.tag) {
        case Arch::specific_tag::Isubfrev:
        case Arch::specific_tag::Idivfrev:
        case Arch::specific_tag::Ifloatarithmem:
        case Arch::specific_tag::Ifloatspecial:
          return {arg, {tos}, false};
        default:
          throw Use_default();
      }
    default:
      throw Use_default();
  }
}

// Turns the decomposition into a machine addressing mode and the expression for its registers. A
// symbol needs no register, so its operand is the empty tuple; two-register modes return a tuple
// with the base, or first summand, ahead of the index.
std::pair<Arch::addressing_mode, expr> selector::select_addressing(expr e) {
  auto [x, d] = decompose_address(e);
  switch (x.tag) {
    case addressing_tag::Asymbol: return {Arch::Ibased(x.sym, d), Cmm::Ctuple({})};
    case addressing_tag::Alinear: return {Arch::Iindexed(d), x.e1};
    case addressing_tag::Aadd: return {Arch::Iindexed2(d), Cmm::Ctuple({x.e1, x.e2})};
    case addressing_tag::Ascale: return {Arch::Iscaled(x.scale, d), x.e1};
    case addressing_tag::Ascaledadd: return {Arch::Iindexed2scaled(x.scale, d), Cmm::Ctuple({x.e1, x.e2})};
  }
  return {Arch::Iindexed(d), e};
}

bool selector::is_simple_expr(expr e) {
  if (e->tag == expr_tag::Cop && e->op.tag == operation_tag::Cextcall && Arch::fast_math &&
      is_inline_float(e->op.name)) {
    // An inlined function counts as simple only if its arguments do, and it must meet the same
    // stack bound as other expressions.
    for (expr a : e->args)
      if (!is_simple_expr(a)) return false;
    return x87_peak(e) <= x87_stack_slots;
  }
  if (!selector_generic::is_simple_expr(e)) return false;
  // A float computation that would overflow the x87 stack is evaluated on
  // its own, in parts.
  return x87_peak(e) <= x87_stack_slots;
}

// Constants and symbols are stored straight from the instruction. The empty tuple tells the caller
// that no value remains to be evaluated into a register; the address is already held in the
// operation.
std::pair<Mach::operation, expr> selector::select_store(const Arch::addressing_mode& mode, expr e) {
  switch (e->tag) {
    case expr_tag::Cconst_int:
    case expr_tag::Cconst_pointer:
    case expr_tag::Cconst_natint:
    case expr_tag::Cconst_natpointer: {
      Arch::specific_operation s = spec(Arch::specific_tag::Istore_int);
      s.n = e->n;
      s.addr = mode;
      return {specific(s), Cmm::Ctuple({})};
    }
    case expr_tag::Cconst_symbol: {
      Arch::specific_operation s = spec(Arch::specific_tag::Istore_symbol);
      s.s = e->s;
      s.addr = mode;
      return {specific(s), Cmm::Ctuple({})};
    }
    default:
      return selector_generic::select_store(mode, e);
  }
}

std::pair<Mach::operation, std::vector<expr>> selector::select_floatarith(const Mach::operation& regular,
                                                                          const Mach::operation& reversed,
                                                                          Arch::float_operation mem,
                                                                          Arch::float_operation revmem,
                                                                          const std::vector<expr>& args) {
  if (args.size() != 2) Misc::fatal_error("Proc_i386: select_floatarith");
  expr a1 = args[0], a2 = args[1];
  // A load on the right becomes the memory operand, so it needs no stack slot of its own. If both
  // operands are loads, this one is folded and a1 remains an ordinary operand.
  if (a2->tag == expr_tag::Cop && a2->op.tag == operation_tag::Cload && a2->args.size() == 1) {
    auto [mode, e] = select_addressing(a2->args[0]);
    Arch::specific_operation s = spec(Arch::specific_tag::Ifloatarithmem);
    s.dbl = is_double_chunk(a2->op.chunk);
    s.fop = mem;
    s.addr = mode;
    return {specific(s), {a1, e}};
  }
  // Here the left operand is in memory and a2 is on the stack, so the operands trade places and
  // revmem is used: for load(p) - y the reversed subtraction keeps the sign right.
  if (a1->tag == expr_tag::Cop && a1->op.tag == operation_tag::Cload && a1->args.size() == 1) {
    auto [mode, e] = select_addressing(a1->args[0]);
    Arch::specific_operation s = spec(Arch::specific_tag::Ifloatarithmem);
    s.dbl = is_double_chunk(a1->op.chunk);
    s.fop = revmem;
    s.addr = mode;
    return {specific(s), {a2, e}};
  }
  // The operand listed last is evaluated first, so the deeper one is put last. For (b + c) - y the
  // needs are 2 and 1, and the reversed form evaluates b + c first with a peak of 2; the regular
  // order would hold y meanwhile and reach 3.
  if (float_stack_need(a1) <= float_stack_need(a2)) return {regular, {a1, a2}};
  return {reversed, {a2, a1}};
}

std::pair<Mach::operation, std::vector<expr>> selector::select_operation(const Cmm::operation& op,
                                                                         const std::vector<expr>& args) {
  switch (op.tag) {
    case operation_tag::Caddi:
    case operation_tag::Cadda:
    case operation_tag::Csubi:
    case operation_tag::Csuba: {
      auto [mode, e] = select_addressing(Cmm::Cop(op, args));
      // A register plus a constant, or two registers with no displacement, is a plain add or
      // subtract, left to the generic selection. Anything richer is done by a single lea, such as
      // x + y + 4 or x + i * 4.
      if (mode.tag == Arch::addressing_tag::Iindexed ||
          (mode.tag == Arch::addressing_tag::Iindexed2 && mode.disp == 0))
        return selector_generic::select_operation(op, args);
      Arch::specific_operation s = spec(Arch::specific_tag::Ilea);
      s.addr = mode;
      return {specific(s), {e}};
    }
    case operation_tag::Cdivi:
    case operation_tag::Cmodi: {
      intop_tag t = op.tag == operation_tag::Cdivi ? intop_tag::Idiv : intop_tag::Imod;
      int32_t n;
      // n & (n - 1) is zero exactly for powers of two once n > 0 holds: 8 & 7 is 0, while 12 & 11
      // is 8. Other divisors, including negative constants, go through the register form and its
      // eax, ecx and edx constraints.
      if (args.size() == 2 && const_int(args[1], n) && n > 0 && (n & (n - 1)) == 0)
        return {Mach::Iintop_imm(Mach::intop(t), n), {args[0]}};
      return {Mach::Iintop(Mach::intop(t)), args};
    }
    case operation_tag::Caddf:
      return select_floatarith(Mach::op(op_tag::Iaddf), Mach::op(op_tag::Iaddf), Arch::float_operation::Ifloatadd,
                               Arch::float_operation::Ifloatadd, args);
    case operation_tag::Csubf:
      return select_floatarith(Mach::op(op_tag::Isubf), specific(spec(Arch::specific_tag::Isubfrev)),
                               Arch::float_operation::Ifloatsub, Arch::float_operation::Ifloatsubrev, args);
    case operation_tag::Cmulf:
      return select_floatarith(Mach::op(op_tag::Imulf), Mach::op(op_tag::Imulf), Arch::float_operation::Ifloatmul,
                               Arch::float_operation::Ifloatmul, args);
    case operation_tag::Cdivf:
      return select_floatarith(Mach::op(op_tag::Idivf), specific(spec(Arch::specific_tag::Idivfrev)),
                               Arch::float_operation::Ifloatdiv, Arch::float_operation::Ifloatdivrev, args);
    case operation_tag::Cextcall:
      if (!op.alloc && Arch::fast_math && is_inline_float(op.name)) {
        Arch::specific_operation s = spec(Arch::specific_tag::Ifloatspecial);
        s.s = op.name;
        return {specific(s), args};
      }
      break;
    case operation_tag::Cstore:
      // Recognises a word increased by a constant in place, as in storing load(p) + 5 back to p,
      // and adds directly to memory. The two addresses must be structurally equal and the constant
      // must be the right operand; the address is then evaluated once instead of twice.
      if (op.chunk == Cmm::memory_chunk::Word && args.size() == 2) {
        expr loc = args[0], v = args[1];
        if (v->tag == expr_tag::Cop && v->op.tag == operation_tag::Caddi && v->args.size() == 2 &&
            v->args[0]->tag == expr_tag::Cop && v->args[0]->op.tag == operation_tag::Cload &&
            v->args[0]->args.size() == 1 && v->args[1]->tag == expr_tag::Cconst_int &&
            same_expr(loc, v->args[0]->args[0])) {
          auto [mode, e] = select_addressing(loc);
          Arch::specific_operation s = spec(Arch::specific_tag::Ioffset_loc);
          s.n = v->args[1]->n;
          s.addr = mode;
          return {specific(s), {e}};
        }
      }
      break;
    default:
      break;
  }
  return selector_generic::select_operation(op, args);
}

regs selector::insert_op(const Mach::operation& op, const regs& rs, const regs& rd) {
  return insert_op_debug(op, nullptr, rs, rd);
}

// Copies the operands into the demanded registers, emits the instruction and returns where the
// result really is. That may be a hard register instead of rd, as for float results on the x87
// stack, so callers must use the returned registers and not assume rd was written.
regs selector::insert_op_debug(const Mach::operation& op, const Debuginfo::t* dbg, const regs& rs, const regs& rd) {
  fixed f;
  try {
    // The constraints are computed before anything is inserted, so when Use_default is thrown the
    // generic method starts from an untouched sequence.
    f = fixed_registers_for_operation(op, rs, rd);
  } catch (const Use_default&) {
    return selector_generic::insert_op_debug(op, dbg, rs, rd);
  }
  insert_moves(rs, f.arg);
  insert_debug(Mach::Iop(op), dbg, f.arg, f.res);
  if (!f.move_results) return f.res;
  insert_moves(f.res, rd);
  return rd;
}

// Picks the shortest way to push one argument of an external call, returning the push and what is
// left to evaluate for it. Constants and symbols leave nothing to evaluate.
std::pair<Mach::operation, expr> selector::select_push(expr e) {
  switch (e->tag) {
    case expr_tag::Cconst_int:
    case expr_tag::Cconst_pointer:
    case expr_tag::Cconst_natint:
    case expr_tag::Cconst_natpointer: {
      Arch::specific_operation s = spec(Arch::specific_tag::Ipush_int);
      s.n = e->n;
      return {specific(s), Cmm::Ctuple({})};
    }
    case expr_tag::Cconst_symbol: {
      Arch::specific_operation s = spec(Arch::specific_tag::Ipush_symbol);
      s.s = e->s;
      return {specific(s), Cmm::Ctuple({})};
    }
    case expr_tag::Cop:
      // Only whole words and Double_u floats are pushed directly from memory. Other loads, such as
      // a byte that must be widened, are evaluated first and pushed by the general form.
      if (e->op.tag == operation_tag::Cload && e->args.size() == 1 &&
          (e->op.chunk == Cmm::memory_chunk::Word || e->op.chunk == Cmm::memory_chunk::Double_u)) {
        auto [mode, a] = select_addressing(e->args[0]);
        Arch::specific_operation s =
            spec(e->op.chunk == Cmm::memory_chunk::Word ? Arch::specific_tag::Ipush_load
                                                         : Arch::specific_tag::Ipush_load_float);
        s.addr = mode;
        return {specific(s), a};
      }
      break;
    default:
      break;
  }
  return {specific(spec(Arch::specific_tag::Ipush)), e};
}

// Passes all arguments on the stack, so the returned register list is empty. The returned size
// includes the padding, which makes it the full amount by which the stack has moved.
std::pair<regs, int> selector::emit_extcall_args(const Selectgen::environment& env, const std::vector<expr>& args) {
  int sz = 0;
  for (expr a : args) sz += Selectgen::size_expr(env, a);
  int sz2 = Misc::align(sz, Arch::stack_alignment);
  // The padding goes in before the first push, so it lies above the arguments and does not
  // separate them from the call. With 12 bytes of arguments and an alignment of 16, 4 bytes are
  // reserved.
  if (sz2 > sz) insert(Mach::Iop(Mach::Istackoffset(sz2 - sz)), {}, {});
  // The stack grows downwards, so pushing the last argument first leaves the first one at the
  // lowest address, where C calling conventions on x86 expect it.
  for (size_t k = args.size(); k-- > 0;) {
    auto [op, e] = select_push(args[k]);
    Selectgen::result r = emit_expr(env, e);
    // An argument that never finishes has no result, and so there is nothing to push for it.
    if (r) insert(Mach::Iop(op), *r, {});
  }
  return {{}, sz2};
}

std::optional<std::pair<std::vector<expr>, Selectgen::environment>> selector::emit_parts_list(
    const Selectgen::environment& env, const std::vector<expr>& l) {
  // The simple operands that are kept are evaluated later, from the last to
  // the first, each leaving its value on the x87 stack while the ones before
  // it are evaluated: an operand that would then need more slots than
  // remain is evaluated now and parked in a temporary.
  std::vector<expr> out(l.size());
  Selectgen::environment cur = env;
  // Counts the operands already passed that will each be holding an x87 slot when the ones before
  // them are evaluated.
  int held = 0;
  for (size_t k = l.size(); k-- > 0;) {
    expr e = l[k];
    if (is_simple_expr(e) && leaves_x87_value(e) && held + x87_peak(e) > x87_stack_slots) {
      Selectgen::result r = emit_expr(cur, e);
      // An operand that never completes means the whole operation is never reached, which the
      // caller learns from the missing value.
      if (!r) return std::nullopt;
      // The result may be the top of the x87 stack, so it is moved to a fresh register of the same
      // type to free the slot. For example, three held values and an operand peaking at 2 need
      // five slots; with only four available it is parked here, and held does not grow.
      Reg::t* t = Reg::create(r->at(0)->typ);
      insert_move(r->at(0), t);
      Ident::t* id = Ident::create_fresh("bind");
      // The replacement variable is known only in the extended environment, so the operands
      // returned must be evaluated in the environment returned with them.
      cur = Selectgen::env_add(id, {t}, cur);
      out[k] = Cmm::Cvar(id);
      continue;
    }
    // The first operand is evaluated last: of a load from a computed
    // address (a float returned boxed, say) only the address is evaluated
    // now, and the load is left to the operation, which may take it as its
    // memory operand. Nothing with an effect runs between the two.
    if (k == 0 && e->tag == expr_tag::Cop && e->op.tag == operation_tag::Cload && e->args.size() == 1 &&
        !is_simple_expr(e->args[0]) && held + 1 <= x87_stack_slots) {
      auto p = emit_parts(cur, e->args[0]);
      if (!p) return std::nullopt;
      out[k] = Cmm::Cop(e->op, {p->first});
      cur = p->second;
      continue;
    }
    auto p = emit_parts(cur, e);
    if (!p) return std::nullopt;
    out[k] = p->first;
    cur = p->second;
    // Tests what is left after emit_parts, not the original operand: one already evaluated into a
    // temporary is now a variable and holds no slot.
    if (is_simple_expr(p->first) && leaves_x87_value(p->first)) held++;
  }
  return std::pair{std::move(out), cur};
}

// A new selector is made for each function, so no instructions or recorded bound checks carry over
// from the one before.
Mach::fundecl select_function(const Cmm::fundecl& f) { return selector().emit_fundecl(f); }

}  // namespace Selection
