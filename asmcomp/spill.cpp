#include "asmcomp/spill.h"

#include <map>

#include "asmcomp/proc.h"
#include "utils/misc.h"

namespace Spill {

namespace {

using Mach::desc_tag;
using Mach::instruction;
using Mach::op_tag;
using Reg::Set;

struct state {
  Reg::Map<Reg::t*> spill_registers;
  Reg::Map<int> use_dates;
  int current_date = 0;
  // The registers that needed a reload at each two-way fork, by the
  // rebuilt conditional.
  std::map<const instruction*, Set> fork_records;
  std::vector<std::pair<int, Set>> reload_at_exit;  // innermost last
  std::vector<std::pair<int, Set>> spill_at_exit;   // innermost last
  Set spill_at_raise;
  bool inside_loop = false;
  bool inside_arm = false;
};

state st;

Reg::t* spill_reg(Reg::t* r) {
  auto it = st.spill_registers.find(r);
  if (it != st.spill_registers.end()) return it->second;
  Reg::t* s = Reg::create(r->typ);
  s->spill = true;
  if (!r->name.empty()) s->name = "spilled-" + r->name;
  st.spill_registers.emplace(r, s);
  return s;
}

void record_use(const std::vector<Reg::t*>& v) {
  for (Reg::t* r : v) {
    auto [it, fresh] = st.use_dates.emplace(r, st.current_date);
    if (!fresh && it->second < st.current_date) it->second = st.current_date;
  }
}

instruction* add_reloads(const Set& regs, instruction* i) {
  for (Reg::t* r : regs)
    i = Mach::instr_cons(Mach::Iop(Mach::op(op_tag::Ireload)), {spill_reg(r)}, {r}, i);
  return i;
}

instruction* add_spills(const Set& regs, instruction* i) {
  for (Reg::t* r : regs) i = Mach::instr_cons(Mach::Iop(Mach::op(op_tag::Ispill)), {r}, {spill_reg(r)}, i);
  return i;
}

Set& find_reload_at_exit(int k) {
  for (auto it = st.reload_at_exit.rbegin(); it != st.reload_at_exit.rend(); ++it)
    if (it->first == k) return it->second;
  Misc::fatal_error("Spill.find_reload_at_exit");
}

const Set& find_spill_at_exit(int k) {
  for (auto it = st.spill_at_exit.rbegin(); it != st.spill_at_exit.rend(); ++it)
    if (it->first == k) return it->second;
  Misc::fatal_error("Spill.find_spill_at_exit");
}

Set unite(Set a, const Set& b) {
  a.insert(b.begin(), b.end());
  return a;
}

Set minus(Set a, const Set& b) {
  for (Reg::t* r : b) a.erase(r);
  return a;
}

bool is_call(const Mach::operation& op) {
  return op.tag == op_tag::Icall_ind || op.tag == op_tag::Icall_imm || op.tag == op_tag::Iextcall;
}

bool is_checkbound(const Mach::operation& op) {
  return (op.tag == op_tag::Iintop || op.tag == op_tag::Iintop_imm) && op.intop.tag == Mach::intop_tag::Icheckbound;
}

// Sends the least recently used live registers to memory until the
// operation's pressure limits hold.
Set relieve_pressure(const Mach::operation& op, const Set& live, const std::vector<Reg::t*>& res, Set r) {
  std::array<int, 2> limits = Proc::max_pressure(op);
  std::array<int, 2> counts = {0, 0};
  Set all = Reg::add_set_array(live, res);
  for (Reg::t* x : all)
    if (!r.count(x) && x->loc.tag != Reg::location_tag::Stack) counts[Proc::register_class(x)]++;
  for (int cls = 0; cls < 2; cls++) {
    while (counts[cls] > limits[cls]) {
      Reg::t* best = nullptr;
      int best_date = 1000000;
      for (Reg::t* x : live) {
        if (Proc::register_class(x) != cls || r.count(x) || x->loc.tag != Reg::location_tag::Unknown) continue;
        auto d = st.use_dates.find(x);
        if (d == st.use_dates.end()) continue;
        if (d->second < best_date) best = x, best_date = d->second;
      }
      if (!best) break;
      r.insert(best);
      counts[cls]--;
    }
  }
  return r;
}

instruction* rebuild_op(const instruction* i, instruction* next) {
  return Mach::instr_cons_debug(i->desc, i->arg, i->res, i->dbg, next);
}

instruction* rebuild_control(const instruction* i, Mach::instruction_desc d, instruction* next) {
  return Mach::instr_cons(std::move(d), i->arg, i->res, next);
}

std::pair<instruction*, Set> reload(instruction* i, Set r);
std::pair<instruction*, Set> spill(instruction* i, const Set& s);

// An instruction rebuilt by reload, waiting for its successor: the
// reloads of its arguments go before it once the successor is made.
struct reloaded {
  instruction* instr;
  Set reloads;
};

// Rebuilds I, whose successor is still to be rebuilt, with R the registers
// to reload before it is used, and updates R to those after I.
reloaded reload_step(instruction* i, Set& r) {
  const Mach::instruction_desc& d = i->desc;
  switch (d.tag) {
    case desc_tag::Iop: {
      const Mach::operation& op = d.op;
      if (op.tag == op_tag::Icall_ind || op.tag == op_tag::Icall_imm || (op.tag == op_tag::Iextcall && op.alloc)) {
        reloaded x{rebuild_op(i, nullptr), Reg::inter_set_array(r, i->arg)};
        r = i->live;
        return x;
      }
      Set nr = (int)i->live.size() + (int)i->res.size() > Proc::safe_pressure(op)
                   ? relieve_pressure(op, i->live, i->res, r)
                   : r;
      reloaded x{rebuild_op(i, nullptr), Reg::inter_set_array(nr, i->arg)};
      r = Reg::diff_set_array(Reg::diff_set_array(nr, i->arg), i->res);
      return x;
    }
    case desc_tag::Iifthenelse: {
      Set f = Reg::diff_set_array(r, i->arg);
      int date = st.current_date;
      auto [ifso, et] = reload(d.ifso, f);
      int date_then = st.current_date;
      st.current_date = date;
      auto [ifnot, ee] = reload(d.ifnot, f);
      st.current_date = std::max(date_then, st.current_date);
      instruction* c = rebuild_control(i, Mach::Iifthenelse(d.cond, ifso, ifnot), nullptr);
      reloaded x{c, Reg::inter_set_array(r, i->arg)};
      st.fork_records[c] = std::move(f);
      r = unite(std::move(et), ee);
      return x;
    }
    case desc_tag::Iswitch: {
      Set f = Reg::diff_set_array(r, i->arg);
      int date = st.current_date, date_join = 0;
      Set u;
      std::vector<instruction*> cases;
      for (instruction* c : d.cases) {
        st.current_date = date;
        auto [nc, e] = reload(c, f);
        cases.push_back(nc);
        u = unite(std::move(u), e);
        date_join = std::max(date_join, st.current_date);
      }
      st.current_date = date_join;
      reloaded x{rebuild_control(i, Mach::Iswitch(d.index, cases), nullptr), Reg::inter_set_array(r, i->arg)};
      r = std::move(u);
      return x;
    }
    case desc_tag::Iloop: {
      int date = st.current_date;
      Set h = r;
      instruction* body;
      for (;;) {
        st.current_date = date;
        auto [b, e] = reload(d.body, h);
        body = b;
        Set h2 = unite(h, e);
        if (h2 == h) break;
        h = std::move(h2);
      }
      r = {};
      return {rebuild_control(i, Mach::Iloop(body), nullptr), {}};
    }
    case desc_tag::Icatch: {
      st.reload_at_exit.emplace_back(d.nfail, Set{});
      std::pair<instruction*, Set> b;
      try {
        b = reload(d.body, r);
      } catch (...) {
        st.reload_at_exit.pop_back();
        throw;
      }
      Set at_exit = std::move(st.reload_at_exit.back().second);
      st.reload_at_exit.pop_back();
      auto [h, eh] = reload(d.handler, at_exit);
      r = unite(std::move(b.second), eh);
      return {rebuild_control(i, Mach::Icatch(d.nfail, b.first, h), nullptr), {}};
    }
    case desc_tag::Itrywith: {
      auto [b, eb] = reload(d.body, r);
      auto [h, eh] = reload(d.handler, d.handler->live);
      r = unite(std::move(eb), eh);
      return {rebuild_control(i, Mach::Itrywith(b, h), nullptr), {}};
    }
    default:
      Misc::fatal_error("Spill.reload_step");
  }
}

// The registers to reload flow forward, and the reloads are made as the
// code is rebuilt from its end (which numbers their spill registers): the
// sequence is walked once to its end, then linked up last instruction
// first, so that the stack grows with the nesting of the code and not
// with the length of a sequence.
std::pair<instruction*, Set> reload(instruction* i, Set r) {
  std::vector<reloaded> seq;
  for (;; i = i->next) {
    st.current_date++;
    record_use(i->arg);
    record_use(i->res);
    if (!Mach::continues_to_next(i)) break;
    seq.push_back(reload_step(i, r));
  }
  std::pair<instruction*, Set> fin;
  switch (i->desc.tag) {
    case desc_tag::Iend:
      fin = {i, std::move(r)};
      break;
    case desc_tag::Iexit:
      find_reload_at_exit(i->desc.nfail).insert(r.begin(), r.end());
      fin = {i, {}};
      break;
    default:  // Ireturn, Iraise, tail calls
      fin = {add_reloads(Reg::inter_set_array(r, i->arg), i), {}};
      break;
  }
  instruction* next = fin.first;
  for (auto it = seq.rbegin(); it != seq.rend(); ++it) {
    it->instr->next = next;
    next = add_reloads(it->reloads, it->instr);
  }
  fin.first = next;
  return fin;
}

// Rebuilds I before NEXT, its rebuilt successor, from A, the registers to
// spill after I; with those to spill before I.
std::pair<instruction*, Set> spill_step(instruction* i, instruction* next, const Set& a) {
  const Mach::instruction_desc& d = i->desc;
  switch (d.tag) {
    case desc_tag::Iop: {
      const Mach::operation& op = d.op;
      if (op.tag == op_tag::Ireload)
        return {Mach::instr_cons(i->desc, i->arg, i->res, next), Reg::add_set_array(a, i->res)};
      Set b = Reg::diff_set_array(a, i->res);
      if (is_call(op) || is_checkbound(op)) b = unite(std::move(b), st.spill_at_raise);
      return {rebuild_op(i, add_spills(Reg::inter_set_array(a, i->res), next)), b};
    }
    case desc_tag::Iifthenelse: {
      const Set& j = a;
      auto [ifso, bt] = spill(d.ifso, j);
      auto [ifnot, be] = spill(d.ifnot, j);
      if (st.inside_loop || st.inside_arm)
        return {rebuild_control(i, Mach::Iifthenelse(d.cond, ifso, ifnot), next), unite(bt, be)};
      auto rec = st.fork_records.find(i);
      const Set none;
      const Set& fork = rec == st.fork_records.end() ? none : rec->second;
      Set ot = minus(minus(bt, be), fork);
      Set oe = minus(minus(be, bt), fork);
      return {rebuild_control(i, Mach::Iifthenelse(d.cond, add_spills(ot, ifso), add_spills(oe, ifnot)), next),
              minus(minus(unite(bt, be), ot), oe)};
    }
    case desc_tag::Iswitch: {
      bool saved = st.inside_arm;
      st.inside_arm = true;
      Set u;
      std::vector<instruction*> cases;
      for (instruction* c : d.cases) {
        auto [nc, b] = spill(c, a);
        cases.push_back(nc);
        u = unite(std::move(u), b);
      }
      st.inside_arm = saved;
      return {rebuild_control(i, Mach::Iswitch(d.index, cases), next), u};
    }
    case desc_tag::Iloop: {
      bool saved = st.inside_loop;
      st.inside_loop = true;
      Set h;
      instruction* body;
      for (;;) {
        auto [b, bb] = spill(d.body, h);
        body = b;
        Set h2 = unite(h, bb);
        if (h2 == h) break;
        h = std::move(h2);
      }
      st.inside_loop = saved;
      return {rebuild_control(i, Mach::Iloop(body), next), h};
    }
    case desc_tag::Icatch: {
      auto [h, bh] = spill(d.handler, a);
      st.spill_at_exit.emplace_back(d.nfail, bh);
      std::pair<instruction*, Set> b;
      try {
        b = spill(d.body, a);
      } catch (...) {
        st.spill_at_exit.pop_back();
        throw;
      }
      st.spill_at_exit.pop_back();
      return {rebuild_control(i, Mach::Icatch(d.nfail, b.first, h), next), b.second};
    }
    case desc_tag::Itrywith: {
      auto [h, bh] = spill(d.handler, a);
      Set saved = st.spill_at_raise;
      st.spill_at_raise = bh;
      std::pair<instruction*, Set> b;
      try {
        b = spill(d.body, a);
      } catch (...) {
        st.spill_at_raise = saved;
        throw;
      }
      st.spill_at_raise = saved;
      return {rebuild_control(i, Mach::Itrywith(b.first, h), next), b.second};
    }
    default:
      Misc::fatal_error("Spill.spill_step");
  }
}

// A backward pass: the sequence is walked once to its end, then rebuilt
// last instruction first, so that the stack grows with the nesting of the
// code and not with the length of a sequence.
std::pair<instruction*, Set> spill(instruction* i, const Set& s) {
  std::vector<instruction*> seq;
  for (; Mach::continues_to_next(i); i = i->next) seq.push_back(i);
  std::pair<instruction*, Set> r;
  switch (i->desc.tag) {
    case desc_tag::Iend:
      r = {i, s};
      break;
    case desc_tag::Iraise:
      r = {i, st.spill_at_raise};
      break;
    case desc_tag::Iexit:
      r = {i, find_spill_at_exit(i->desc.nfail)};
      break;
    default:  // Ireturn, tail calls
      r = {i, {}};
      break;
  }
  for (auto it = seq.rbegin(); it != seq.rend(); ++it) r = spill_step(*it, r.first, r.second);
  return r;
}

}  // namespace

Mach::fundecl fundecl(const Mach::fundecl& f) {
  st = state{};
  auto [reloaded, unused] = reload(f.fun_body, {});
  (void)unused;
  // The instructions of F are dead once reloaded (F's body is left dangling
  // until the caller takes the result): they go before spilling makes a
  // third copy of a long function. Those of the reloaded code stay where
  // they are, as fork_records points at them.
  Mach::fundecl r{f.fun_name, f.fun_args, reloaded, f.fun_fast};
  Mach::keep_only(r, Mach::keeping::in_place);
  auto [body, s0] = spill(r.fun_body, {});
  Mach::instruction* nb = add_spills(Reg::inter_set_array(s0, f.fun_args), body);
  st = state{};
  return {f.fun_name, f.fun_args, nb, f.fun_fast};
}

}  // namespace Spill
