/*
 * Two walks over a function body turn the live sets stored on its instructions into allocation
 * data on the registers. The first records which registers conflict, both in a set of stamp pairs
 * and in the `interf` lists of unassigned registers; the second adds weighted `prefer` entries and
 * spill costs. The second consults the pair set, so it has to run after the first. Both add to the
 * registers' fields and clear nothing, so those fields must be reset before another iteration.
 */
#include "asmcomp/interf.h"

#include <set>

#include "asmcomp/proc.h"

namespace Interf {

namespace {

using Mach::desc_tag;
using Mach::instruction;
using Mach::op_tag;

struct graph {
  // The smaller stamp comes first in each pair, so 3 with 7 and 7 with 3 are one entry.
  std::set<std::pair<int, int>> pairs;

  bool unassigned(const Reg::t* r) const { return r->loc.tag == Reg::location_tag::Unknown; }

  bool interferes(const Reg::t* a, const Reg::t* b) const {
    auto k = a->stamp < b->stamp ? std::pair{a->stamp, b->stamp} : std::pair{b->stamp, a->stamp};
    return pairs.count(k) > 0;
  }

  void add_interference(Reg::t* r1, Reg::t* r2) {
    if (r1->stamp == r2->stamp) return;
    auto k = r1->stamp < r2->stamp ? std::pair{r1->stamp, r2->stamp} : std::pair{r2->stamp, r1->stamp};
    // A pair met again stops here, which keeps repeats out of the lists. A register that already
    // has a location gets no list, but its pair stays in the set for `interferes`.
    if (!pairs.insert(k).second) return;
    if (unassigned(r1)) r1->interf.insert(r1->interf.begin(), r2);
    if (unassigned(r2)) r2->interf.insert(r2->interf.begin(), r1);
  }

  void add_interf_set(const std::vector<Reg::t*>& v, const Reg::Set& s) {
    for (Reg::t* a : v)
      for (Reg::t* b : s) add_interference(a, b);
  }

  void add_interf_self(const std::vector<Reg::t*>& v) {
    for (size_t i = 0; i < v.size(); i++)
      for (size_t j = i + 1; j < v.size(); j++) add_interference(v[i], v[j]);
  }

  void add_interf_move(Reg::t* src, Reg::t* dst, const Reg::Set& s) {
    // The source is skipped because both registers hold the same value after the move: with {src,
    // x} live, dst conflicts with x, and this move does not stop it sharing src's location.
    for (Reg::t* r : s)
      if (r->stamp != src->stamp) add_interference(dst, r);
  }

  void interferences(instruction* i) {
    for (;; i = i->next) {
      std::vector<Reg::t*> destroyed = Proc::destroyed_by_instruction(i->desc);
      // A value that is live across the instruction cannot sit in a register the instruction
      // destroys.
      if (!destroyed.empty()) add_interf_set(destroyed, i->live);
      const Mach::instruction_desc& d = i->desc;
      switch (d.tag) {
        case desc_tag::Iend:
        case desc_tag::Ireturn:
        case desc_tag::Iraise:
        case desc_tag::Iexit:
          return;
        case desc_tag::Iop:
          if (d.op.tag == op_tag::Itailcall_ind || d.op.tag == op_tag::Itailcall_imm) return;
          if (d.op.tag == op_tag::Imove || d.op.tag == op_tag::Ispill || d.op.tag == op_tag::Ireload) {
            add_interf_move(i->arg.at(0), i->res.at(0), i->live);
          } else {
            add_interf_set(i->res, i->live);
            add_interf_self(i->res);
          }
          break;
        case desc_tag::Iifthenelse:
          interferences(d.ifso);
          interferences(d.ifnot);
          break;
        case desc_tag::Iswitch:
          for (instruction* c : d.cases) interferences(c);
          break;
        case desc_tag::Iloop:
          interferences(d.body);
          break;
        case desc_tag::Icatch:
          interferences(d.body);
          interferences(d.handler);
          break;
        case desc_tag::Itrywith:
          // What the handler needs must survive the raise that leads to it, so it conflicts with
          // the registers a raise destroys.
          add_interf_set(Proc::destroyed_by_raise(), d.handler->live);
          interferences(d.body);
          interferences(d.handler);
          break;
      }
    }
  }

  void add_pref(int w, Reg::t* r1, Reg::t* r2) {
    // Integer division can bring a weight down to 0, and such a preference is dropped: a spill at
    // weight 2 gives 2 / 4 = 0.
    if (w > 0 && r1->stamp != r2->stamp && unassigned(r1) && !interferes(r1, r2))
      r1->prefer.insert(r1->prefer.begin(), {r2, w});
  }

  void prefer(instruction* i, int w) {
    for (;; i = i->next) {
      for (Reg::t* r : i->arg) r->spill_cost += w;
      for (Reg::t* r : i->res) r->spill_cost += w;
      const Mach::instruction_desc& d = i->desc;
      switch (d.tag) {
        case desc_tag::Iend:
        case desc_tag::Ireturn:
        case desc_tag::Iraise:
        case desc_tag::Iexit:
          return;
        case desc_tag::Iop:
          switch (d.op.tag) {
            case op_tag::Itailcall_ind:
            case op_tag::Itailcall_imm:
              return;
            case op_tag::Imove:
              add_pref(w, i->arg.at(0), i->res.at(0));
              add_pref(w, i->res.at(0), i->arg.at(0));
              break;
            case op_tag::Ispill:
              add_pref(w / 4, i->arg.at(0), i->res.at(0));
              break;
            case op_tag::Ireload:
              add_pref(w / 4, i->res.at(0), i->arg.at(0));
              break;
            default:
              break;
          }
          break;
        case desc_tag::Iifthenelse:
          prefer(d.ifso, w / 2);
          prefer(d.ifnot, w / 2);
          break;
        case desc_tag::Iswitch:
          for (instruction* c : d.cases) prefer(c, w / 2);
          break;
        case desc_tag::Iloop:
          // Starting from 8, nested loops weigh 64, 512 and 4096, then stay at 4096, which bounds
          // the growth. Branches go the other way: 8, 4, 2, 1, 0.
          prefer(d.body, w < 1000 ? 8 * w : w);
          break;
        case desc_tag::Icatch:
        case desc_tag::Itrywith:
          prefer(d.body, w);
          prefer(d.handler, w);
          break;
      }
    }
  }
};

}  // namespace

void build_graph(const Mach::fundecl& f) {
  graph g;
  g.interferences(f.fun_body);
  g.prefer(f.fun_body, 8);
}

}  // namespace Interf
