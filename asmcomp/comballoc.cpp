#include "asmcomp/comballoc.h"

#include "utils/misc.h"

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

bool is_call(const Mach::operation& op) {
  switch (op.tag) {
    case op_tag::Icall_ind:
    case op_tag::Icall_imm:
    case op_tag::Itailcall_ind:
    case op_tag::Itailcall_imm:
    case op_tag::Iextcall:
      return true;
    default:
      return false;
  }
}

// Whether I is combined before its successor, which is combined too.
bool falls_through(const instruction* i) {
  switch (i->desc.tag) {
    case desc_tag::Iop:
    case desc_tag::Iifthenelse:
    case desc_tag::Iswitch:
    case desc_tag::Icatch:
    case desc_tag::Itrywith:
      return true;
    default:
      return false;
  }
}

// The state after I, given ST before it.
state state_after(const instruction* i, const state& st) {
  const Mach::instruction_desc& d = i->desc;
  if (d.tag != desc_tag::Iop) return {};
  if (d.op.tag == op_tag::Ialloc) {
    int sz = d.op.n;
    if (st.reg && st.ofs + sz < 256) return {st.reg, st.ofs + sz};
    return {i->res.at(0), sz};
  }
  if (is_call(d.op)) return {};
  return st;
}

// I combined before NEXT, given ST before I and TOTAL, the size of the
// allocation pending at the end of NEXT; with the size pending at the end
// of I.
std::pair<instruction*, int> combine_step(instruction* i, const state& st, instruction* next, int total) {
  const Mach::instruction_desc& d = i->desc;
  switch (d.tag) {
    case desc_tag::Iop: {
      const Mach::operation& op = d.op;
      if (op.tag == op_tag::Ialloc) {
        if (!st.reg) return {Mach::instr_cons(Mach::Iop(Mach::Ialloc(total)), i->arg, i->res, next), 0};
        if (st.ofs + op.n < 256)
          return {Mach::instr_cons(Mach::Iop(Mach::Iintop_imm(Mach::intop(Mach::intop_tag::Iadd), st.ofs)),
                                   {st.reg}, i->res, next),
                  total};
        return {Mach::instr_cons(Mach::Iop(Mach::Ialloc(total)), i->arg, i->res, next), st.ofs};
      }
      if (is_call(op)) return {copy(i, d, next), pending_size(st)};
      return {copy(i, d, next), total};
    }
    case desc_tag::Iifthenelse:
      return {control(i, Mach::Iifthenelse(d.cond, combine_fresh(d.ifso), combine_fresh(d.ifnot)), next),
              pending_size(st)};
    case desc_tag::Iswitch: {
      std::vector<instruction*> cases;
      for (instruction* c : d.cases) cases.push_back(combine_fresh(c));
      return {control(i, Mach::Iswitch(d.index, std::move(cases)), next), pending_size(st)};
    }
    case desc_tag::Icatch: {
      auto [body, body_total] = combine(d.body, st);
      return {control(i, Mach::Icatch(d.nfail, body, combine_fresh(d.handler)), next), body_total};
    }
    case desc_tag::Itrywith: {
      auto [body, body_total] = combine(d.body, st);
      return {control(i, Mach::Itrywith(body, combine_fresh(d.handler)), next), body_total};
    }
    default:
      Misc::fatal_error("Comballoc.combine_step");
  }
}

// The state flows forward along a sequence and the size of each combined
// allocation backward: the sequence is walked once to its end, then
// rebuilt last instruction first, so that the stack grows with the
// nesting of the code and not with the length of a sequence.
std::pair<instruction*, int> combine(instruction* i, const state& entry) {
  std::vector<std::pair<instruction*, state>> seq;
  state st = entry;
  for (; falls_through(i); i = i->next) {
    state after = state_after(i, st);
    seq.emplace_back(i, st);
    st = after;
  }
  std::pair<instruction*, int> r;
  if (i->desc.tag == desc_tag::Iloop)
    r = {control(i, Mach::Iloop(combine_fresh(i->desc.body)), i->next), pending_size(st)};
  else  // Iend, Ireturn, Iraise, Iexit
    r = {i, pending_size(st)};
  for (auto it = seq.rbegin(); it != seq.rend(); ++it) r = combine_step(it->first, it->second, r.first, r.second);
  return r;
}

}  // namespace

Mach::fundecl combine_function(const Mach::fundecl& f) {
  return {f.fun_name, f.fun_args, combine_fresh(f.fun_body), f.fun_fast};
}

}  // namespace Comballoc
