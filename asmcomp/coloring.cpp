/*
 * Writes a location into each register of the current function. Registers already marked as
 * spilled get stack slots first; the others are put in an elimination order and placed in the
 * reverse of it. Each placement scores the candidates from the locations written so far, so the
 * order decides the result. Slot counts per class are shared through Proc and grow when every
 * existing slot is taken.
 */
#include "asmcomp/coloring.h"

#include <functional>

#include "asmcomp/proc.h"
#include "asmcomp/reg.h"

namespace Coloring {

namespace {

bool is_local_of_class(const Reg::t* q, int cls, int& k) {
  if (q->loc.tag != Reg::location_tag::Stack || q->loc.slot.kind != Reg::stack_kind::Local ||
      Proc::register_class(q) != cls)
    return false;
  k = q->loc.slot.n;
  return true;
}

// Takes the lowest slot no neighbour holds: with 3 slots and neighbours in 0 and 2 it picks 1.
void place_spilled(Reg::t* r) {
  int cls = Proc::register_class(r);
  int m = Proc::stack_slot_counts[cls];
  std::vector<bool> taken(m, false);
  for (Reg::t* q : r->interf) {
    int k;
    if (is_local_of_class(q, cls, k) && k < m) taken[k] = true;
  }
  int slot = m;
  for (int k = 0; k < m; k++)
    if (!taken[k]) {
      slot = k;
      break;
    }
  if (slot == m) Proc::stack_slot_counts[cls] = m + 1;
  r->loc = Reg::location::stack(Reg::stack_kind::Local, slot);
}

using visitor = std::function<void(Reg::t*, int)>;

// A path weighs as much as its weakest link: through links of 8 and 3, the far register gets 3.
// The visited mark is held only during the descent, so cycles are cut but a register reached by
// two paths counts twice.
void visit(const visitor& f, Reg::t* p, int w) {
  if (p->visited) return;
  f(p, w);
  if (p->prefer.empty()) return;
  p->visited = true;
  for (auto [p2, w2] : p->prefer) visit(f, p2, std::min(w, w2));
  p->visited = false;
}

void walk_preferences(const visitor& f, Reg::t* s) {
  s->visited = true;
  for (auto [p, w] : s->prefer) visit(f, p, w);
  s->visited = false;
}

// n is written even when the answer is false, so use it only on true.
bool in_range(const Reg::t* q, int first, int count, int& n) {
  if (q->loc.tag != Reg::location_tag::Reg) return false;
  n = q->loc.reg - first;
  return n >= 0 && n < count;
}

void assign_location(Reg::t* r) {
  int cls = Proc::register_class(r);
  int first = Proc::first_available_registers[cls];
  int count = Proc::available_register_counts[cls];
  constexpr int very_bad = -1000000;
  if (count > 0) {
    std::vector<int> score(count, 0);
    walk_preferences(
        [&](Reg::t* p, int w) {
          int n;
          if (p->loc.tag == Reg::location_tag::Unknown) {
            for (Reg::t* q : p->interf)
              if (in_range(q, first, count, n)) score[n] -= w;
          } else if (in_range(p, first, count, n)) {
            score[n] += w;
          }
        },
        r);
    for (Reg::t* q : r->interf) {
      int n;
      if (in_range(q, first, count, n)) score[n] = very_bad;
      // Registers a neighbour would like are made less attractive, but by w - 1: at equal weight
      // 8, r's own wish wins with 8 - 7 = 1.
      walk_preferences(
          [&](Reg::t* p, int w) {
            int m;
            if (in_range(p, first, count, m)) score[m] = score[m] - w + 1;
          },
          q);
    }
    int best = very_bad, choice = -1;
    for (int k = 0; k < count; k++)
      if (score[k] > best) best = score[k], choice = k;
    if (choice >= 0) {
      r->loc = Reg::location::hard(first + choice);
      // Once placed, r passes on no further preferences: later walks stop at it.
      r->prefer.clear();
      return;
    }
  }
  // Reached when the class has no registers or neighbours hold them all. Only direct preferences
  // count here.
  int m = Proc::stack_slot_counts[cls];
  std::vector<int> score(m, 0);
  for (auto [p, w] : r->prefer) {
    int k;
    if (p->loc.tag == Reg::location_tag::Unknown) {
      for (Reg::t* q : p->interf)
        if (is_local_of_class(q, cls, k) && k < m) score[k] -= w;
    } else if (is_local_of_class(p, cls, k) && k < m) {
      score[k] += w;
    }
  }
  for (Reg::t* q : r->interf) {
    int k;
    if (is_local_of_class(q, cls, k) && k < m) score[k] = very_bad;
    for (auto [p, w] : q->prefer)
      if (is_local_of_class(p, cls, k) && k < m) score[k] -= w;
  }
  int best = very_bad, choice = -1;
  for (int k = 0; k < m; k++)
    if (score[k] > best) best = score[k], choice = k;
  if (choice < 0) {
    choice = m;
    Proc::stack_slot_counts[cls] = m + 1;
  }
  r->loc = Reg::location::stack(Reg::stack_kind::Local, choice);
  r->prefer.clear();
}

}  // namespace

void allocate_registers() {
  Proc::stack_slot_counts = {0, 0};
  const std::vector<Reg::t*>& regs = Reg::all_registers();
  // Spilled registers go first so that the scores below already see their slots.
  for (Reg::t* r : regs)
    if (r->spill) place_spilled(r);
  Reg::Set unconstrained, constrained;
  for (Reg::t* r : regs) {
    if (r->spill) continue;
    int cls = Proc::register_class(r);
    int a = Proc::available_register_counts[cls];
    if (a == 0) {
      unconstrained.insert(r);
      continue;
    }
    int deg = 0;
    for (Reg::t* q : r->interf)
      if (!q->spill && Proc::register_class(q) == cls) deg++;
    // Fewer than a neighbours of the class cannot fill a registers, so such a register can wait
    // until last.
    r->degree = deg;
    (deg >= a ? constrained : unconstrained).insert(r);
  }
  std::vector<Reg::t*> order;  // the last removed first
  while (!unconstrained.empty() || !constrained.empty()) {
    while (!unconstrained.empty()) {
      order.push_back(*unconstrained.begin());
      unconstrained.erase(unconstrained.begin());
    }
    if (constrained.empty()) break;
    Reg::t* b = nullptr;
    // Picks the lowest spill cost per degree by cross-multiplying in 64 bits: cost 10, degree 5
    // beats cost 9, degree 3, as 30 < 45.
    for (Reg::t* r : constrained)
      if (!b || (int64_t)r->spill_cost * b->degree < (int64_t)b->spill_cost * r->degree) b = r;
    constrained.erase(b);
    order.push_back(b);
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) assign_location(*it);
}

}  // namespace Coloring
