/*
 * Decides, operation by operation, which operands may stay in stack slots on x86 and which need a
 * register. The generic pass calls these overrides and inserts the moves wherever a returned
 * operand differs in location from the original. Returning the operands unchanged therefore means
 * the instruction works on them where they are.
 */
#include "asmcomp/reload.h"

namespace Reload {

using Mach::intop_tag;
using Mach::op_tag;
using Reloadgen::on_stack;
using Reloadgen::regs;

// Floats keep their stack slot, so even the generic rules, which call this override, never make a
// temporary for them.
Reg::t* reload::makereg(Reg::t* r) {
  if (r->typ == Cmm::machtype_component::Float) return r;
  return reload_generic::makereg(r);
}

std::pair<regs, regs> reload::reload_operation(const Mach::operation& op, const regs& arg, const regs& res) {
  switch (op.tag) {
    case op_tag::Iintop:
      switch (op.intop.tag) {
        case intop_tag::Icomp:
          // Both operands may not be in memory, and the result must be a
          // register.
          return {on_stack(arg.at(0)) && on_stack(arg.at(1)) ? regs{arg[0], makereg(arg[1])} : arg, makeregs(res)};
        // An x86 instruction can address memory once, so with both operands in slots the second is
        // loaded and the first stays as the destination in memory.
        case intop_tag::Iadd:
        case intop_tag::Isub:
        case intop_tag::Iand:
        case intop_tag::Ior:
        case intop_tag::Ixor:
        case intop_tag::Icheckbound:
          if (on_stack(arg.at(0)) && on_stack(arg.at(1))) return {{arg[0], makereg(arg[1])}, res};
          return {arg, res};
        // A multiplication cannot write to memory. One temporary serves as both operand and
        // result: the slot is loaded into it, multiplied there, and the product is stored back.
        case intop_tag::Imul:
          if (on_stack(arg.at(0))) {
            Reg::t* t = makereg(arg[0]);
            return {{t, arg.at(1)}, {t}};
          }
          return {arg, res};
        case intop_tag::Idiv:
        case intop_tag::Imod:
          return reload_generic::reload_operation(op, arg, res);
        default:
          return {arg, res};
      }
    case op_tag::Iintop_imm:
      switch (op.intop.tag) {
        // When the result has a different location from the operand, this is no longer an update
        // in place, and both are put in registers.
        case intop_tag::Iadd:
          if (!(arg.at(0)->loc == res.at(0)->loc)) return reload_generic::reload_operation(op, arg, res);
          return {arg, res};
        case intop_tag::Imul:
          if (on_stack(arg.at(0))) {
            Reg::t* t = makereg(arg[0]);
            return {{t}, {t}};
          }
          return {arg, res};
        case intop_tag::Icomp:
          return {arg, makeregs(res)};
        default:
          return {arg, res};
      }
    case op_tag::Ifloatofint:
    case op_tag::Iintoffloat:
      return {arg, res};
    case op_tag::Ispecific:
      // A push can read its operand directly from memory.
      if (op.spec.tag == Arch::specific_tag::Ipush) return {arg, res};
      return reload_generic::reload_operation(op, arg, res);
    default:
      return reload_generic::reload_operation(op, arg, res);
  }
}

// Only an integer comparison of two slots needs a load, here of the first operand; other tests
// keep their operands as they are.
regs reload::reload_test(const Mach::test& t, const regs& arg) {
  if (t.tag == Mach::test_tag::Iinttest && on_stack(arg.at(0)) && on_stack(arg.at(1)))
    return {makereg(arg[0]), arg[1]};
  return arg;
}

std::pair<Mach::fundecl, bool> fundecl(const Mach::fundecl& f) { return reload().fundecl(f); }

}  // namespace Reload
