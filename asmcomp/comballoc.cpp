#include "asmcomp/comballoc.h"

namespace Comballoc {

namespace {

using Mach::desc_tag;
using Mach::instruction;
using Mach::op_tag;

struct state {
  Reg::t* reg = nullptr;  // null: no allocation pending
  int ofs = 0;
};

int pending_size(const state& s) { return s.reg ? s.ofs : 0; }

std::pair<instruction*, int> combine(instruction* i, const state& st);

instruction* combine_fresh(instruction* i) { return combine(i, {}).first; }

// A copy without live set, keeping the debugging information.
instruction* copy(const instruction* i, Mach::instruction_desc d, instruction* next) {
  return Mach::instr_cons_debug(std::move(d), i->arg, i->res, i->dbg, next);
}

instruction* control(const instruction* i, Mach::instruction_desc d, instruction* next) {
  return Mach::instr_cons(std::move(d), i->arg, i->res, next);
}

std::pair<instruction*, int> combine(instruction* i, const state& st) {
  const Mach::instruction_desc& d = i->desc;
  switch (d.tag) {
    case desc_tag::Iend:
    case desc_tag::Ireturn:
    case desc_tag::Iraise:
    case desc_tag::Iexit:
      return {i, pending_size(st)};
    case desc_tag::Iop: {
      const Mach::operation& op = d.op;
      if (op.tag == op_tag::Ialloc) {
        int sz = op.n;
        if (!st.reg) {
          auto [next, total] = combine(i->next, {i->res.at(0), sz});
          return {Mach::instr_cons(Mach::Iop(Mach::Ialloc(total)), i->arg, i->res, next), 0};
        }
        if (st.ofs + sz < 256) {
          auto [next, total] = combine(i->next, {st.reg, st.ofs + sz});
          return {Mach::instr_cons(Mach::Iop(Mach::Iintop_imm(Mach::intop(Mach::intop_tag::Iadd), st.ofs)),
                                   {st.reg}, i->res, next),
                  total};
        }
        auto [next, total] = combine(i->next, {i->res.at(0), sz});
        return {Mach::instr_cons(Mach::Iop(Mach::Ialloc(total)), i->arg, i->res, next), st.ofs};
      }
      switch (op.tag) {
        case op_tag::Icall_ind:
        case op_tag::Icall_imm:
        case op_tag::Itailcall_ind:
        case op_tag::Itailcall_imm:
        case op_tag::Iextcall:
          return {copy(i, d, combine_fresh(i->next)), pending_size(st)};
        default: {
          auto [next, total] = combine(i->next, st);
          return {copy(i, d, next), total};
        }
      }
    }
    case desc_tag::Iifthenelse:
      return {control(i, Mach::Iifthenelse(d.cond, combine_fresh(d.ifso), combine_fresh(d.ifnot)),
                      combine_fresh(i->next)),
              pending_size(st)};
    case desc_tag::Iswitch: {
      std::vector<instruction*> cases;
      for (instruction* c : d.cases) cases.push_back(combine_fresh(c));
      return {control(i, Mach::Iswitch(d.index, std::move(cases)), combine_fresh(i->next)), pending_size(st)};
    }
    case desc_tag::Iloop:
      return {control(i, Mach::Iloop(combine_fresh(d.body)), i->next), pending_size(st)};
    case desc_tag::Icatch: {
      auto [body, total] = combine(d.body, st);
      return {control(i, Mach::Icatch(d.nfail, body, combine_fresh(d.handler)), combine_fresh(i->next)), total};
    }
    case desc_tag::Itrywith: {
      auto [body, total] = combine(d.body, st);
      return {control(i, Mach::Itrywith(body, combine_fresh(d.handler)), combine_fresh(i->next)), total};
    }
  }
  return {i, pending_size(st)};
}

}  // namespace

Mach::fundecl combine_function(const Mach::fundecl& f) {
  return {f.fun_name, f.fun_args, combine_fresh(f.fun_body), f.fun_fast};
}

}  // namespace Comballoc
