// Pseudo-registers of machine-level code. Every value an instruction reads
// or writes is a register, first without a location, then given a hardware
// register or a stack slot by the allocator.
//
// Registers are owned by this module and live until the program ends; code
// refers to them by pointer. Stamps are unique within a function and restart
// at the same value for every function (reset), above the stamps of the
// hardware registers made at start-up. Sets and maps are ordered by stamp.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "asmcomp/cmm.h"

namespace Reg {

enum class stack_kind { Local, Incoming, Outgoing };

struct stack_location {
  stack_kind kind = stack_kind::Local;
  int n = 0;
};

enum class location_tag { Unknown, Reg, Stack };

struct location {
  location_tag tag = location_tag::Unknown;
  int reg = 0;           // Reg: the hardware register number
  stack_location slot;   // Stack

  static location unknown() { return {}; }
  static location hard(int r) { return {location_tag::Reg, r, {}}; }
  static location stack(stack_kind k, int n) { return {location_tag::Stack, 0, {k, n}}; }
  bool operator==(const location& o) const {
    if (tag != o.tag) return false;
    if (tag == location_tag::Reg) return reg == o.reg;
    if (tag == location_tag::Stack) return slot.kind == o.slot.kind && slot.n == o.slot.n;
    return true;
  }
};

struct t {
  std::string name;
  int stamp = 0;
  Cmm::machtype_component typ = Cmm::machtype_component::Int;
  location loc;
  bool spill = false;
  std::vector<t*> interf;
  std::vector<std::pair<t*, int>> prefer;
  int degree = 0;
  int spill_cost = 0;
  bool visited = false;
};

struct stamp_less {
  bool operator()(const t* a, const t* b) const { return a->stamp < b->stamp; }
};
using Set = std::set<t*, stamp_less>;
template <class V>
using Map = std::map<t*, V, stamp_less>;

// The shared filler register: name "", stamp 0, type Int.
extern t* const dummy;

t* create(Cmm::machtype_component ty);
std::vector<t*> createv(const Cmm::machtype& tys);
t* clone(const t* r);
// A register named "R" at a fixed location, outside the register list.
t* at_location(Cmm::machtype_component ty, location loc);

// Starts a function: stamps restart, and the registers of the previous
// function (every register made since the first reset) are freed.
void reset();
// Every register made by create since the last reset, most recent first.
const std::vector<t*>& all_registers();
int num_registers();
void reinit_reg(t* r);
void reinit();

Set add_set_array(Set s, const std::vector<t*>& v);
Set diff_set_array(Set s, const std::vector<t*>& v);
Set inter_set_array(const Set& s, const std::vector<t*>& v);
Set set_of_array(const std::vector<t*>& v);

}  // namespace Reg
