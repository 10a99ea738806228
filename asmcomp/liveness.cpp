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

namespace {

// Whether the live set before I is computed from the one before its
// successor: the instructions that fall through to `next`.
bool falls_through(const Mach::instruction* i) {
  switch (i->desc.tag) {
    case desc_tag::Iop:
      return i->desc.op.tag != op_tag::Itailcall_ind && i->desc.op.tag != op_tag::Itailcall_imm;
    case desc_tag::Iifthenelse:
    case desc_tag::Iswitch:
    case desc_tag::Icatch:
    case desc_tag::Itrywith:
      return true;
    default:
      return false;
  }
}

// The live set before the instruction that ends a sequence.
Reg::Set live_at_end(Mach::instruction* i, const Reg::Set& finally) {
  const Mach::instruction_desc& d = i->desc;
  switch (d.tag) {
    case desc_tag::Iend:
      i->live = finally;
      return finally;
    case desc_tag::Iraise: {
      Reg::Set s = live_at_raise;
      add(s, i->arg);
      return s;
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
    case desc_tag::Iexit:
      i->live = find_live_at_exit(d.nfail);
      return i->live;
    default:  // Ireturn, tail calls
      return Reg::set_of_array(i->arg);
  }
}

// The live set before I, from J, the one before its successor.
Reg::Set live_through(Mach::instruction* i, Reg::Set j) {
  const Mach::instruction_desc& d = i->desc;
  switch (d.tag) {
    case desc_tag::Iop: {
      Reg::Set c = Reg::diff_set_array(j, i->res);
      if (may_raise(d.op)) c.insert(live_at_raise.begin(), live_at_raise.end());
      i->live = c;
      add(c, i->arg);
      return c;
    }
    case desc_tag::Iifthenelse: {
      Reg::Set b = live_before(d.ifnot, j);
      Reg::Set t = live_before(d.ifso, j);
      b.insert(t.begin(), t.end());
      i->live = b;
      add(b, i->arg);
      return b;
    }
    case desc_tag::Iswitch: {
      Reg::Set b;
      for (Mach::instruction* c : d.cases) {
        Reg::Set s = live_before(c, j);
        b.insert(s.begin(), s.end());
      }
      i->live = b;
      add(b, i->arg);
      return b;
    }
    case desc_tag::Icatch: {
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
    case desc_tag::Itrywith: {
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
    default:
      Misc::fatal_error("Liveness.live_through");
  }
}

}  // namespace

// A backward pass: the sequence is walked once to its end, then its
// instructions are processed last to first, so that the stack grows with
// the nesting of the code and not with the length of a sequence.
Reg::Set live_before(Mach::instruction* i, const Reg::Set& finally) {
  std::vector<Mach::instruction*> seq;
  for (; falls_through(i); i = i->next) seq.push_back(i);
  Reg::Set live = live_at_end(i, finally);
  for (auto it = seq.rbegin(); it != seq.rend(); ++it) live = live_through(*it, std::move(live));
  return live;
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
