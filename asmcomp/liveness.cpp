#include "asmcomp/liveness.h"

#include "asmcomp/printmach.h"
#include "asmcomp/proc.h"
#include "utils/misc.h"

namespace Liveness {

namespace {

using Mach::desc_tag;
using Mach::op_tag;

std::vector<std::pair<int, Reg::Set>> exit_liveness;  // innermost last
Reg::Set live_at_raise;

const Reg::Set& find_live_at_exit(int k) {
  for (auto it = exit_liveness.rbegin(); it != exit_liveness.rend(); ++it)
    if (it->first == k) return it->second;
  Misc::fatal_error("Spill.find_live_at_exit");
}

bool may_raise(const Mach::operation& op) {
  switch (op.tag) {
    case op_tag::Icall_ind:
    case op_tag::Icall_imm:
    case op_tag::Iextcall:
      return true;
    case op_tag::Iintop:
    case op_tag::Iintop_imm:
      return op.intop.tag == Mach::intop_tag::Icheckbound;
    default:
      return false;
  }
}

void add(Reg::Set& s, const std::vector<Reg::t*>& v) { s.insert(v.begin(), v.end()); }

}  // namespace

Reg::Set live_before(Mach::instruction* i, const Reg::Set& finally) {
  const Mach::instruction_desc& d = i->desc;
  switch (d.tag) {
    case desc_tag::Iend:
      i->live = finally;
      return finally;
    case desc_tag::Ireturn:
      return Reg::set_of_array(i->arg);
    case desc_tag::Iraise: {
      Reg::Set s = live_at_raise;
      add(s, i->arg);
      return s;
    }
    case desc_tag::Iop: {
      if (d.op.tag == op_tag::Itailcall_ind || d.op.tag == op_tag::Itailcall_imm) return Reg::set_of_array(i->arg);
      Reg::Set c = Reg::diff_set_array(live_before(i->next, finally), i->res);
      if (may_raise(d.op)) c.insert(live_at_raise.begin(), live_at_raise.end());
      i->live = c;
      add(c, i->arg);
      return c;
    }
    case desc_tag::Iifthenelse: {
      Reg::Set j = live_before(i->next, finally);
      Reg::Set b = live_before(d.ifnot, j);
      Reg::Set t = live_before(d.ifso, j);
      b.insert(t.begin(), t.end());
      i->live = b;
      add(b, i->arg);
      return b;
    }
    case desc_tag::Iswitch: {
      Reg::Set j = live_before(i->next, finally);
      Reg::Set b;
      for (Mach::instruction* c : d.cases) {
        Reg::Set s = live_before(c, j);
        b.insert(s.begin(), s.end());
      }
      i->live = b;
      add(b, i->arg);
      return b;
    }
    case desc_tag::Iloop: {
      Reg::Set t;
      for (;;) {
        Reg::Set t2 = t;
        Reg::Set b = live_before(d.body, t);
        t2.insert(b.begin(), b.end());
        if (t2 == t) break;
        t = std::move(t2);
      }
      i->live = t;
      return t;
    }
    case desc_tag::Icatch: {
      Reg::Set j = live_before(i->next, finally);
      Reg::Set h = live_before(d.handler, j);
      exit_liveness.emplace_back(d.nfail, h);
      Reg::Set b;
      try {
        b = live_before(d.body, j);
      } catch (...) {
        exit_liveness.pop_back();
        throw;
      }
      exit_liveness.pop_back();
      i->live = b;
      return b;
    }
    case desc_tag::Iexit: {
      i->live = find_live_at_exit(d.nfail);
      return i->live;
    }
    case desc_tag::Itrywith: {
      Reg::Set j = live_before(i->next, finally);
      Reg::Set h = live_before(d.handler, j);
      Reg::Set saved = live_at_raise;
      live_at_raise = Reg::diff_set_array(h, Proc::loc_exn_bucket());
      Reg::Set b;
      try {
        b = live_before(d.body, j);
      } catch (...) {
        live_at_raise = saved;
        throw;
      }
      live_at_raise = saved;
      i->live = b;
      return b;
    }
  }
  return finally;
}

void fundecl(Format::formatter& ppf, const Mach::fundecl& f) {
  Reg::Set e = live_before(f.fun_body, {});
  Reg::Set w = Reg::diff_set_array(e, f.fun_args);
  if (!w.empty()) {
    Format::fprintf(ppf, "%a@.", Printmach::print_regset, w);
    Misc::fatal_error("Liveness.fundecl");
  }
}

}  // namespace Liveness
