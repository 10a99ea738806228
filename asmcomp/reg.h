// Pseudo-registers of machine-level code. Every value an instruction reads
// or writes is a register, first without a location, then given a hardware
// register or a stack slot by the allocator.
//
// Registers are owned by this module and live until the program ends; code
// refers to them by pointer. Stamps are unique within a function and restart
// at the same value for every function (reset), above the stamps of the
// hardware registers made at start-up. Sets and maps are ordered by stamp.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <iterator>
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

// A set of registers in increasing stamp order. Live sets are small and
// copied often (one per instruction and pass), so they are kept as one
// sorted array rather than a tree of nodes.
class Set {
 public:
  using value_type = t*;
  using const_iterator = std::vector<t*>::const_iterator;
  using iterator = const_iterator;

  Set() = default;
  Set(std::initializer_list<t*> l) { insert(l.begin(), l.end()); }
  template <class It>
  Set(It first, It last) {
    insert(first, last);
  }

  const_iterator begin() const { return v_.begin(); }
  const_iterator end() const { return v_.end(); }
  size_t size() const { return v_.size(); }
  bool empty() const { return v_.empty(); }
  size_t count(const t* r) const {
    auto it = lower(r);
    return it != v_.end() && (*it)->stamp == r->stamp ? 1 : 0;
  }
  void insert(t* r) {
    auto it = lower(r);
    if (it == v_.end() || (*it)->stamp != r->stamp) v_.insert(it, r);
  }
  // Many at once: merged in one pass, so that uniting two sets costs their
  // sizes.
  template <class It>
  void insert(It first, It last) {
    std::vector<t*> add(first, last);
    if (add.empty()) return;
    if (!std::is_sorted(add.begin(), add.end(), stamp_less())) std::sort(add.begin(), add.end(), stamp_less());
    std::vector<t*> out;
    out.reserve(v_.size() + add.size());
    std::merge(v_.begin(), v_.end(), add.begin(), add.end(), std::back_inserter(out), stamp_less());
    out.erase(std::unique(out.begin(), out.end(), [](const t* a, const t* b) { return a->stamp == b->stamp; }),
              out.end());
    v_ = std::move(out);
  }
  size_t erase(const t* r) {
    auto it = lower(r);
    if (it == v_.end() || (*it)->stamp != r->stamp) return 0;
    v_.erase(it);
    return 1;
  }
  const_iterator erase(const_iterator it) { return v_.erase(it); }
  void clear() { v_.clear(); }
  bool operator==(const Set& o) const {
    if (v_.size() != o.v_.size()) return false;
    for (size_t i = 0; i < v_.size(); i++)
      if (v_[i]->stamp != o.v_[i]->stamp) return false;
    return true;
  }
  bool operator!=(const Set& o) const { return !(*this == o); }

 private:
  std::vector<t*>::iterator lower(const t* r) {
    return std::lower_bound(v_.begin(), v_.end(), r, stamp_less());
  }
  std::vector<t*>::const_iterator lower(const t* r) const {
    return std::lower_bound(v_.begin(), v_.end(), r, stamp_less());
  }
  std::vector<t*> v_;
};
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
