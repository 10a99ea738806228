/*
 * Rewrites allocated code so that operands left in stack slots pass through fresh registers where
 * an instruction cannot use memory. Each sequence is walked twice: forwards to choose the new
 * operands, then backwards to rebuild the instructions with loads before and stores after them.
 * Nested bodies are handled during the backward walk. The new registers have no location yet, so
 * the pass also reports whether allocation has to run again.
 */
#include "asmcomp/reloadgen.h"

#include "utils/misc.h"

namespace Reloadgen {

using Mach::desc_tag;
using Mach::instruction;
using Mach::op_tag;

bool on_stack(const Reg::t* r) { return r->loc.tag == Reg::location_tag::Stack; }

namespace {

// Works from the last pair to the first, putting each move in front, so the moves execute in index
// order. Two registers without a location compare equal and would get no move, so one side of each
// pair must already be placed.
instruction* insert_moves(const regs& src, const regs& dst, instruction* next) {
  for (size_t j = src.size(); j-- > 0;)
    if (!(src[j]->loc == dst[j]->loc)) next = Mach::instr_cons(Mach::Iop(Mach::op(op_tag::Imove)), {src[j]}, {dst[j]}, next);
  return next;
}

}  // namespace

// Gives back a register already in hardware and makes a temporary for one in a slot. A register
// without a location is fatal, since this pass runs on allocated code.
Reg::t* reload_generic::makereg(Reg::t* r) {
  switch (r->loc.tag) {
    case Reg::location_tag::Unknown:
      Misc::fatal_error("Reload.makereg");
    case Reg::location_tag::Reg:
      return r;
    case Reg::location_tag::Stack:
      break;
  }
  Reg::t* t = Reg::create(r->typ);
  t->name = r->name;
  // This is the threshold that Reg::reinit_reg preserves, so the temporary remains a poor choice
  // for spilling in later rounds.
  t->spill_cost = 100000;
  redo_regalloc = true;
  return t;
}

// Each position is treated separately, so a slot that appears twice gets two temporaries and two
// loads.
regs reload_generic::makeregs(const regs& v) {
  regs r;
  r.reserve(v.size());
  for (Reg::t* x : v) r.push_back(makereg(x));
  return r;
}

// For indirect calls: only the first operand, the address called, is replaced, and the others stay
// where the calling convention put them. An empty list makes at() throw.
regs reload_generic::makereg1(const regs& v) {
  regs r = v;
  r.at(0) = makereg(v.at(0));
  return r;
}

std::pair<regs, regs> reload_generic::reload_operation(const Mach::operation& op, const regs& arg, const regs& res) {
  if (op.tag == op_tag::Imove || op.tag == op_tag::Ispill || op.tag == op_tag::Ireload) {
    // A move can have one side in memory but not both, so the source is loaded first. A move from
    // a slot to itself is left alone.
    if (on_stack(arg.at(0)) && on_stack(res.at(0)) && !(arg[0]->loc == res[0]->loc)) return {{makereg(arg[0])}, res};
    return {arg, res};
  }
  // Results come before arguments, which fixes the order in which the temporaries get their
  // stamps.
  regs r = makeregs(res);
  regs a = makeregs(arg);
  return {a, r};
}

regs reload_generic::reload_test(const Mach::test&, const regs& arg) { return makeregs(arg); }

// The operands of I rewritten before its successor is: the registers they
// take are made in the order of the code.
reload_generic::rewritten reload_generic::operands(instruction* i) {
  const Mach::instruction_desc& d = i->desc;
  switch (d.tag) {
    case desc_tag::Iop:
      switch (d.op.tag) {
        case op_tag::Icall_ind:
          return {i, makereg1(i->arg), {}};
        case op_tag::Icall_imm:
        case op_tag::Iextcall:
          // The operands stay empty because relink takes those of these calls from the original
          // instruction.
          return {i, {}, {}};
        default: {
          auto [a, r] = reload_operation(d.op, i->arg, i->res);
          return {i, std::move(a), std::move(r)};
        }
      }
    case desc_tag::Iifthenelse:
      return {i, reload_test(d.cond, i->arg), {}};
    case desc_tag::Iswitch:
      return {i, makeregs(i->arg), {}};
    default:
      return {i, {}, {}};
  }
}

// The rewritten instruction before REST, its rewritten successor; its
// nested bodies are rewritten now.
instruction* reload_generic::relink(const rewritten& w, instruction* rest) {
  instruction* i = w.i;
  const Mach::instruction_desc& d = i->desc;
  const regs& a = w.arg;
  switch (d.tag) {
    case desc_tag::Iop: {
      const Mach::operation& op = d.op;
      if (op.tag == op_tag::Icall_ind) {
        instruction* c = Mach::instr_cons_debug(d, a, i->res, i->dbg, rest);
        // The live set is carried over from before the rewrite and does not mention the new
        // temporaries.
        c->live = i->live;
        return insert_moves(i->arg, a, c);
      }
      if (op.tag == op_tag::Icall_imm || op.tag == op_tag::Iextcall) {
        instruction* c = Mach::instr_cons_debug(d, i->arg, i->res, i->dbg, rest);
        c->live = i->live;
        return c;
      }
      // The chain is built back to front. If the argument in slot s needs t and the result in slot
      // d needs u, the code becomes s to t, the operation from t to u, then u to d, followed by
      // the rest.
      instruction* c = Mach::instr_cons_debug(d, a, w.res, i->dbg, insert_moves(w.res, i->res, rest));
      c->live = i->live;
      return insert_moves(i->arg, a, c);
    }
    case desc_tag::Iifthenelse: {
      // The order of these two calls decides the stamps of the temporaries in the branches, as
      // does handler before body below.
      instruction* ifnot = reload(d.ifnot);
      instruction* ifso = reload(d.ifso);
      return insert_moves(i->arg, a, Mach::instr_cons(Mach::Iifthenelse(d.cond, ifso, ifnot), a, {}, rest));
    }
    case desc_tag::Iswitch: {
      std::vector<instruction*> cases;
      for (instruction* c : d.cases) cases.push_back(reload(c));
      return insert_moves(i->arg, a, Mach::instr_cons(Mach::Iswitch(d.index, cases), a, {}, rest));
    }
    case desc_tag::Iloop:
      return Mach::instr_cons(Mach::Iloop(reload(d.body)), {}, {}, rest);
    case desc_tag::Icatch: {
      instruction* h = reload(d.handler);
      instruction* body = reload(d.body);
      return Mach::instr_cons(Mach::Icatch(d.nfail, body, h), {}, {}, rest);
    }
    case desc_tag::Itrywith: {
      instruction* h = reload(d.handler);
      instruction* body = reload(d.body);
      return Mach::instr_cons(Mach::Itrywith(body, h), {}, {}, rest);
    }
    default:
      Misc::fatal_error("Reload.relink");
  }
}

// The operands of a sequence are rewritten first instruction first, then
// the code is rebuilt from its end (with the nested bodies, as before), so
// that the stack grows with the nesting of the code and not with the
// length of a sequence.
instruction* reload_generic::reload(instruction* i) {
  std::vector<rewritten> seq;
  // Stops at the instruction that ends the sequence, which is treated separately below and never
  // reaches relink.
  for (; Mach::continues_to_next(i); i = i->next) seq.push_back(operands(i));
  instruction* rest;
  const Mach::instruction_desc& d = i->desc;
  if (d.tag == desc_tag::Iop && d.op.tag == op_tag::Itailcall_ind) {
    regs a = makereg1(i->arg);
    rest = insert_moves(i->arg, a, Mach::instr_cons_debug(d, a, i->res, i->dbg, i->next));
  } else if (d.tag == desc_tag::Iexit) {
    rest = Mach::instr_cons(Mach::Iexit(d.nfail), {}, {}, Mach::dummy_instr);
  } else {  // Iend, Ireturn, Iraise, Itailcall_imm
    // These need no new operands, so the node itself is shared with the input code instead of
    // being rebuilt.
    rest = i;
  }
  for (auto it = seq.rbegin(); it != seq.rend(); ++it) rest = relink(*it, rest);
  return rest;
}

std::pair<Mach::fundecl, bool> reload_generic::fundecl(const Mach::fundecl& f) {
  // Cleared for each function, as makereg only ever sets it. When it comes back true, the new body
  // contains registers without a location and cannot be emitted before another allocation.
  redo_regalloc = false;
  instruction* body = reload(f.fun_body);
  return {{f.fun_name, f.fun_args, body, f.fun_fast}, redo_regalloc};
}

}  // namespace Reloadgen
