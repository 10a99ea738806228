#include "asmcomp/reloadgen.h"

#include "utils/misc.h"

namespace Reloadgen {

using Mach::desc_tag;
using Mach::instruction;
using Mach::op_tag;

bool on_stack(const Reg::t* r) { return r->loc.tag == Reg::location_tag::Stack; }

namespace {

instruction* insert_moves(const regs& src, const regs& dst, instruction* next) {
  for (size_t j = src.size(); j-- > 0;)
    if (!(src[j]->loc == dst[j]->loc)) next = Mach::instr_cons(Mach::Iop(Mach::op(op_tag::Imove)), {src[j]}, {dst[j]}, next);
  return next;
}

}  // namespace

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
  t->spill_cost = 100000;
  redo_regalloc = true;
  return t;
}

regs reload_generic::makeregs(const regs& v) {
  regs r;
  r.reserve(v.size());
  for (Reg::t* x : v) r.push_back(makereg(x));
  return r;
}

regs reload_generic::makereg1(const regs& v) {
  regs r = v;
  r.at(0) = makereg(v.at(0));
  return r;
}

std::pair<regs, regs> reload_generic::reload_operation(const Mach::operation& op, const regs& arg, const regs& res) {
  if (op.tag == op_tag::Imove || op.tag == op_tag::Ispill || op.tag == op_tag::Ireload) {
    if (on_stack(arg.at(0)) && on_stack(res.at(0)) && !(arg[0]->loc == res[0]->loc)) return {{makereg(arg[0])}, res};
    return {arg, res};
  }
  regs r = makeregs(res);
  regs a = makeregs(arg);
  return {a, r};
}

regs reload_generic::reload_test(const Mach::test&, const regs& arg) { return makeregs(arg); }

instruction* reload_generic::reload(instruction* i) {
  const Mach::instruction_desc& d = i->desc;
  switch (d.tag) {
    case desc_tag::Iend:
    case desc_tag::Ireturn:
    case desc_tag::Iraise:
      return i;
    case desc_tag::Iop: {
      const Mach::operation& op = d.op;
      if (op.tag == op_tag::Itailcall_imm) return i;
      if (op.tag == op_tag::Itailcall_ind) {
        regs a = makereg1(i->arg);
        return insert_moves(i->arg, a, Mach::instr_cons_debug(d, a, i->res, i->dbg, i->next));
      }
      if (op.tag == op_tag::Icall_ind) {
        regs a = makereg1(i->arg);
        instruction* c = Mach::instr_cons_debug(d, a, i->res, i->dbg, reload(i->next));
        c->live = i->live;
        return insert_moves(i->arg, a, c);
      }
      if (op.tag == op_tag::Icall_imm || op.tag == op_tag::Iextcall) {
        instruction* c = Mach::instr_cons_debug(d, i->arg, i->res, i->dbg, reload(i->next));
        c->live = i->live;
        return c;
      }
      auto [a, r] = reload_operation(op, i->arg, i->res);
      instruction* rest = reload(i->next);
      instruction* c = Mach::instr_cons_debug(d, a, r, i->dbg, insert_moves(r, i->res, rest));
      c->live = i->live;
      return insert_moves(i->arg, a, c);
    }
    case desc_tag::Iifthenelse: {
      regs a = reload_test(d.cond, i->arg);
      instruction* rest = reload(i->next);
      instruction* ifnot = reload(d.ifnot);
      instruction* ifso = reload(d.ifso);
      return insert_moves(i->arg, a, Mach::instr_cons(Mach::Iifthenelse(d.cond, ifso, ifnot), a, {}, rest));
    }
    case desc_tag::Iswitch: {
      regs a = makeregs(i->arg);
      instruction* rest = reload(i->next);
      std::vector<instruction*> cases;
      for (instruction* c : d.cases) cases.push_back(reload(c));
      return insert_moves(i->arg, a, Mach::instr_cons(Mach::Iswitch(d.index, cases), a, {}, rest));
    }
    case desc_tag::Iloop: {
      instruction* rest = reload(i->next);
      return Mach::instr_cons(Mach::Iloop(reload(d.body)), {}, {}, rest);
    }
    case desc_tag::Icatch: {
      instruction* rest = reload(i->next);
      instruction* h = reload(d.handler);
      return Mach::instr_cons(Mach::Icatch(d.nfail, reload(d.body), h), {}, {}, rest);
    }
    case desc_tag::Iexit:
      return Mach::instr_cons(Mach::Iexit(d.nfail), {}, {}, Mach::dummy_instr);
    case desc_tag::Itrywith: {
      instruction* rest = reload(i->next);
      instruction* h = reload(d.handler);
      return Mach::instr_cons(Mach::Itrywith(reload(d.body), h), {}, {}, rest);
    }
  }
  return i;
}

std::pair<Mach::fundecl, bool> reload_generic::fundecl(const Mach::fundecl& f) {
  redo_regalloc = false;
  instruction* body = reload(f.fun_body);
  return {{f.fun_name, f.fun_args, body, f.fun_fast}, redo_regalloc};
}

}  // namespace Reloadgen
