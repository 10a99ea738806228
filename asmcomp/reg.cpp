/*
 * Creates the pseudo-registers and owns their storage, together with the stamp counter that orders
 * them. Registers from create also enter a list that reinit and all_registers walk, while those
 * from at_location stay out of it and keep their place. The first reset fixes the boundary between
 * permanent registers and those of a single function, so the permanent ones must exist before it.
 */
#include "asmcomp/reg.h"

#include <deque>

namespace Reg {

namespace {

// Storage of every register ever made; the addresses stay valid.
std::deque<t>& storage() {
  static std::deque<t> s;
  return s;
}

struct state {
  int counter = 0;
  int first_virtual = -1;
  size_t kept = 0;  // registers made before the first reset, kept for good
  // Most recent last; all_registers gives them most recent first.
  std::vector<t*> list;
  // Mutable because all_registers fills this cache through a const reference.
  mutable std::vector<t*> reversed;
  mutable bool reversed_valid = false;
};

state& st() {
  static state s;
  return s;
}

t* fresh(Cmm::machtype_component ty, std::string name) {
  t& r = storage().emplace_back();
  r.name = std::move(name);
  r.stamp = st().counter++;
  r.typ = ty;
  return &r;
}

t dummy_reg{};

}  // namespace

t* const dummy = &dummy_reg;

t* create(Cmm::machtype_component ty) {
  t* r = fresh(ty, "");
  st().list.push_back(r);
  st().reversed_valid = false;
  return r;
}

std::vector<t*> createv(const Cmm::machtype& tys) {
  std::vector<t*> v;
  v.reserve(tys.size());
  for (auto c : tys) v.push_back(create(c));
  return v;
}

// Copies type and name only; the clone starts with its own stamp, no location and no spill cost.
t* clone(const t* r) {
  t* n = create(r->typ);
  n->name = r->name;
  return n;
}

t* at_location(Cmm::machtype_component ty, location loc) {
  t* r = fresh(ty, "R");
  r->loc = loc;
  return r;
}

void reset() {
  state& s = st();
  if (s.first_virtual < 0) {
    s.first_virtual = s.counter;
    s.kept = storage().size();
  }
  s.counter = s.first_virtual;
  // Shrinking a deque from its end leaves the kept registers where they are, but every pointer to
  // a later one dangles, including fixed-location registers made since the first reset.
  storage().resize(s.kept);
  s.list.clear();
  s.reversed_valid = false;
}

const std::vector<t*>& all_registers() {
  const state& s = st();
  if (!s.reversed_valid) {
    // The cache is rebuilt only here, so create may be called while looping over an earlier
    // result; the new registers show up at the next call.
    s.reversed.assign(s.list.rbegin(), s.list.rend());
    s.reversed_valid = true;
  }
  return s.reversed;
}

// This is the next free stamp, counting the hard registers too, and not the length of the list.
int num_registers() { return st().counter; }

void reinit_reg(t* r) {
  r->loc = location::unknown();
  r->interf.clear();
  r->prefer.clear();
  r->degree = 0;
  // Temporaries made by reloading start at 100000 and must stay expensive to spill in the next
  // round. Use counts added on top are dropped: 100300 becomes 100000, while 250 becomes 0.
  r->spill_cost = r->spill_cost >= 100000 ? 100000 : 0;
}

void reinit() {
  for (t* r : st().list) reinit_reg(r);
}

Set add_set_array(Set s, const std::vector<t*>& v) {
  s.insert(v.begin(), v.end());
  return s;
}

Set diff_set_array(Set s, const std::vector<t*>& v) {
  for (t* r : v) s.erase(r);
  return s;
}

Set inter_set_array(const Set& s, const std::vector<t*>& v) {
  Set r;
  for (t* x : v)
    if (s.count(x)) r.insert(x);
  return r;
}

Set set_of_array(const std::vector<t*>& v) { return Set(v.begin(), v.end()); }

}  // namespace Reg
