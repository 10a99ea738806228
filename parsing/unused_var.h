// Warnings for local variables that are bound and never used.
//
// Walks an implementation's syntax tree before type checking with a table
// from variable names to use flags; every binding construct adds its
// variables for the scope it opens, every unqualified identifier marks the
// latest variable of its name as used, and leaving the scope reports the
// variables still unused. Names that start with an underscore are never
// reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "parsing/parsetree.h"

namespace Format {
class formatter;
}

namespace Unused_var {

// Checks the structure when either unused-variable warning is enabled,
// printing the warnings on ppf; returns the structure unchanged.
const Parsetree::structure& warn_unused_in_structure(Format::formatter& ppf, const Parsetree::structure& str);

// ---------------------------------------------------------------------------
// Inside the module (and its tests).

// The newest stack entry of each name in scope: open addressing with linear
// probing over the names' addresses, never more than half full. A name
// leaves when its chain empties; the names after it in its run of slots
// move back into the hole, so that no probe meets a gap before its name.
class name_table {
 public:
  using key = const std::string*;
  static constexpr int no_entry = -1;

  name_table() : slots_(256) {}

  int& operator[](key name) {
    slot* s = find(name);
    if (s->name) return s->top;
    if (2 * (count_ + 1) > slots_.size()) {
      grow();
      s = find(name);
    }
    ++count_;
    s->name = name;
    s->top = no_entry;
    return s->top;
  }
  int top(key name) const {
    const slot* s = find(name);
    return s->name ? s->top : no_entry;
  }
  // The newest entry of NAME, if any, gives way to the one it shadows
  // (shadowed_of(entry)); the name leaves the table when that is no entry.
  template <class Shadowed>
  void pop(key name, Shadowed&& shadowed_of) {
    slot* s = find(name);
    if (!s->name || s->top == no_entry) return;
    s->top = shadowed_of(s->top);
    if (s->top == no_entry) erase(static_cast<std::size_t>(s - slots_.data()));
  }

 private:
  struct slot {
    key name = nullptr;
    int top = no_entry;
  };
  std::vector<slot> slots_;  // a power of two
  std::size_t count_ = 0;

  std::size_t mask() const { return slots_.size() - 1; }
  std::size_t start(key name) const {
    // Kept strings are word-aligned: the low bits carry nothing.
    auto h = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(name) >> 2) * 2654435761u;
    return h & mask();
  }
  slot* find(key name) { return const_cast<slot*>(std::as_const(*this).find(name)); }
  const slot* find(key name) const {
    for (std::size_t i = start(name);; i = (i + 1) & mask())
      if (slots_[i].name == name || !slots_[i].name) return &slots_[i];
  }
  // Empties slot HOLE, moving back each later name of the run whose probe
  // starts at or before the hole (cyclically).
  void erase(std::size_t hole) {
    --count_;
    for (std::size_t i = (hole + 1) & mask(); slots_[i].name; i = (i + 1) & mask()) {
      std::size_t home = start(slots_[i].name);
      bool stays = hole < i ? (hole < home && home <= i) : (hole < home || home <= i);
      if (stays) continue;
      slots_[hole] = slots_[i];
      hole = i;
    }
    slots_[hole] = slot{};
  }
  void grow() {
    std::vector<slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const slot& s : old)
      if (s.name) *find(s.name) = s;
  }
};

}  // namespace Unused_var
