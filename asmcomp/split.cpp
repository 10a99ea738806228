/*
 * Walks a function body forward, giving reloaded registers fresh names and rewriting later uses
 * under the renaming current at that point. Where paths meet, the names a register has on each
 * side are only recorded as equivalent, in a table shared by the whole walk. A last pass replaces
 * names by the representative of their class; it has to wait for the end of the walk, since a
 * later join can still merge names already written out.
 */
#include "asmcomp/split.h"

#include <optional>

#include "utils/misc.h"

namespace Split {

namespace {

using Mach::desc_tag;
using Mach::instruction;
using Mach::op_tag;

using subst = Reg::Map<Reg::t*>;
using state = std::optional<subst>;  // absent: unreachable

// Parent links of the classes; a register with no entry represents itself. Only representatives
// are ever linked, so the chains have no cycle.
Reg::Map<Reg::t*> equivalences;
std::vector<std::pair<int, state>> exit_table;  // innermost last

Reg::t* representative(Reg::t* r) {
  for (;;) {
    auto it = equivalences.find(r);
    if (it == equivalences.end()) return r;
    r = it->second;
  }
}

void identify(Reg::t* r1, Reg::t* r2) {
  Reg::t* p1 = representative(r1);
  Reg::t* p2 = representative(r2);
  if (p1->stamp == p2->stamp) return;
  equivalences[p1] = p2;
}

// A register missing from a renaming still has its own name on that path. If only the first branch
// reloads r, as r1, then r1 is identified with r; if neither does, nothing is needed.
void identify_renamings(const subst& s1, const subst& s2, Reg::t* r) {
  auto a = s1.find(r), b = s2.find(r);
  if (a != s1.end() && b != s2.end()) identify(a->second, b->second);
  else if (a != s1.end()) identify(a->second, r);
  else if (b != s2.end()) identify(b->second, r);
}

void identify_over(const subst& s1, const subst& s2, const instruction* p) {
  for (Reg::t* r : p->live) identify_renamings(s1, s2, r);
  for (Reg::t* r : p->arg) identify_renamings(s1, s2, r);
}

// Keeping only A is enough: with r renamed r1 in A and r2 in B, later uses are written r1, and the
// last pass turns them into r2. Only registers P reads or has live are tied, so the others stay
// apart.
state merge_two(const state& a, const state& b, const instruction* p) {
  if (!a) return b;
  if (!b) return a;
  identify_over(*a, *b, p);
  return a;
}

state merge_many(const std::vector<state>& v, const instruction* p) {
  const state* first = nullptr;
  for (const state& s : v) {
    if (!s) continue;
    if (!first) {
      first = &s;
      continue;
    }
    identify_over(**first, *s, p);
  }
  return first ? *first : state{};
}

std::vector<Reg::t*> substitute(const state& s, const std::vector<Reg::t*>& v) {
  if (!s) return v;
  std::vector<Reg::t*> r = v;
  for (Reg::t*& x : r) {
    auto it = s->find(x);
    if (it != s->end()) x = it->second;
  }
  return r;
}

state& find_exit_subst(int k) {
  for (auto it = exit_table.rbegin(); it != exit_table.rend(); ++it)
    if (it->first == k) return it->second;
  Misc::fatal_error("Split.find_exit_subst");
}

std::pair<instruction*, state> rename(instruction* i, const state& entry);

// Renames I, whose successor is still to be renamed, under S, the
// renaming before I, and updates S to the renaming after I. Returns the
// renamed instruction, or null where I is dropped (a reload in dead code).
instruction* rename_step(instruction* i, state& s) {
  const Mach::instruction_desc& d = i->desc;
  auto control = [&](Mach::instruction_desc nd) {
    return Mach::instr_cons(std::move(nd), substitute(s, i->arg), {}, nullptr);
  };
  switch (d.tag) {
    case desc_tag::Iop: {
      // A register that already has a location keeps its name and takes the ordinary path below.
      if (d.op.tag == op_tag::Ireload && i->res.at(0)->loc.tag == Reg::location_tag::Unknown) {
        if (!s) return nullptr;
        Reg::t* old = i->res[0];
        Reg::t* n = Reg::clone(old);
        (*s)[old] = n;
        return Mach::instr_cons(d, i->arg, {n}, nullptr);
      }
      return Mach::instr_cons_debug(d, substitute(s, i->arg), substitute(s, i->res), i->dbg, nullptr);
    }
    case desc_tag::Iifthenelse: {
      auto [ifso, st] = rename(d.ifso, s);
      auto [ifnot, se] = rename(d.ifnot, s);
      // Built before S changes, because the condition's arguments are read under the renaming at
      // entry.
      instruction* r = control(Mach::Iifthenelse(d.cond, ifso, ifnot));
      s = merge_two(st, se, i->next);
      return r;
    }
    case desc_tag::Iswitch: {
      std::vector<instruction*> cases;
      std::vector<state> ends;
      for (instruction* c : d.cases) {
        auto [nc, e] = rename(c, s);
        cases.push_back(nc);
        ends.push_back(std::move(e));
      }
      instruction* r = control(Mach::Iswitch(d.index, cases));
      s = merge_many(ends, i->next);
      return r;
    }
    case desc_tag::Iloop: {
      auto [body, e] = rename(d.body, s);
      // One walk of the body suffices: names at its end are tied to those at entry through the
      // classes, so the back edge needs no second renaming.
      s = merge_two(s, e, i);
      return Mach::instr_cons(Mach::Iloop(body), {}, {}, nullptr);
    }
    case desc_tag::Icatch: {
      // Stays absent until a reachable exit merges its renaming in; without one, the handler is
      // renamed as dead code.
      exit_table.emplace_back(d.nfail, std::nullopt);
      std::pair<instruction*, state> b;
      try {
        b = rename(d.body, s);
      } catch (...) {
        // The table outlives a call of fundecl, which does not clear it, so the entry must go on
        // failure too.
        exit_table.pop_back();
        throw;
      }
      state at_exit = std::move(exit_table.back().second);
      exit_table.pop_back();
      auto [h, eh] = rename(d.handler, at_exit);
      instruction* r = control(Mach::Icatch(d.nfail, b.first, h));
      s = merge_two(b.second, eh, i->next);
      return r;
    }
    case desc_tag::Itrywith: {
      auto [b, eb] = rename(d.body, s);
      // The handler starts from the renaming at entry, as a raise may come before a reload in the
      // body has run.
      auto [h, eh] = rename(d.handler, s);
      instruction* r = control(Mach::Itrywith(b, h));
      s = merge_two(eb, eh, i->next);
      return r;
    }
    default:
      Misc::fatal_error("Split.rename_step");
  }
}

// The renaming flows forward only: the sequence is rebuilt first
// instruction first, each one linked to the next once that is made, so
// that the stack grows with the nesting of the code and not with the
// length of a sequence.
std::pair<instruction*, state> rename(instruction* i, const state& entry) {
  state s = entry;
  instruction* first = nullptr;
  instruction** link = &first;
  for (; Mach::continues_to_next(i); i = i->next) {
    if (instruction* r = rename_step(i, s)) {
      *link = r;
      link = &r->next;
    }
  }
  const Mach::instruction_desc& d = i->desc;
  switch (d.tag) {
    case desc_tag::Iend:
      *link = i;
      return {first, std::move(s)};
    case desc_tag::Iraise:
      *link = Mach::instr_cons_debug(d, substitute(s, i->arg), {}, i->dbg, i->next);
      return {first, std::nullopt};
    case desc_tag::Iexit: {
      state& e = find_exit_subst(d.nfail);
      e = merge_two(e, s, i);
      *link = i;
      return {first, std::nullopt};
    }
    default:  // Ireturn, tail calls
      *link = Mach::instr_cons(d, substitute(s, i->arg), {}, i->next);
      return {first, std::nullopt};
  }
}

}  // namespace

Mach::fundecl fundecl(const Mach::fundecl& f) {
  equivalences.clear();
  std::vector<Reg::t*> params = f.fun_args;
  auto [body, unused] = rename(f.fun_body, subst{});
  (void)unused;
  // A parameter is never renamed on entry, but a join may have put it in a class represented by
  // another register.
  for (Reg::t*& p : params) p = representative(p);
  Mach::instr_iter(
      [](instruction* i) {
        for (Reg::t*& r : i->arg) r = representative(r);
        for (Reg::t*& r : i->res) r = representative(r);
      },
      body);
  equivalences.clear();
  return {f.fun_name, params, body, f.fun_fast};
}

}  // namespace Split
