// Identifiers: a source name with a stamp that makes it unique within one
// compilation, and the persistent tables keyed by identifier name.
//
// Stamps: 0 marks a compilation unit (persistent identifier), -1 a hidden
// identifier, anything else comes from one counter that only grows (except
// through reset_stamp_counter, which lets every unit number its identifiers
// from the same point). Identifiers are shared objects; only the global flag
// changes, in place, so every holder sees it.
//
// A table (tbl<D>) is a height-balanced tree ordered by name. Rebinding a
// name keeps the old binding reachable through `previous`, so find_same can
// still reach a shadowed identifier; the tree's shape does not change then.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/check.h"
#include "typing/arena.h"
#include "utils/misc.h"

namespace Format {
class formatter;
}

namespace Ident {

inline constexpr int flag_global = 1;
inline constexpr int flag_predef_exn = 2;

struct t {
  int stamp;
  std::string name;
  int flags;
};

// The module's cells, one instance (`cells`) for the process.
struct state {
  int counter = 0;    // the last stamp given
  int recorded = -1;  // the counter at the first reset_stamp_counter, -1 before it
};
extern state cells;

// Module start-up: counter 0, nothing recorded.
void init();

t* create_fresh(std::string_view name);
t* create_persistent(std::string_view name);
t* create_predef_exn(std::string_view name);
t* with_fresh_stamp(const t* id);
inline const std::string& get_name(const t* id) { return id->name; }
inline int get_stamp(const t* id) { return id->stamp; }
t* create_with_stamp(std::string_view name, int stamp);
std::string name_with_stamp(const t* id);
std::string toplevel_name_with_stamp(const t* id);
inline bool is_persistent(const t* id) { return id->stamp == 0; }
inline bool equal_name(const t* a, const t* b) { return a->name == b->name; }
inline bool equal(const t* a, const t* b) {
  return a == b || (a->stamp == b->stamp && a->flags == b->flags && a->name == b->name);
}
t* hidden_copy(const t* id);
inline void set_global(t* id) { id->flags |= flag_global; }
inline bool is_global(const t* id) { return (id->flags & flag_global) != 0; }
inline bool is_predef_exn(const t* id) { return (id->flags & flag_predef_exn) != 0; }
inline int stamp_as_time(const t* id) { return id->stamp; }
int stamp_counter();
void raise_stamp_counter(int stamp);
void reset_stamp_counter();
// The printed form: "x!" (persistent), "x#" (hidden), "x/12" or "x/12g".
std::string to_string(const t* id);
void print(Format::formatter& ppf, const t* id);

// Structural order on identifiers (stamp, then name, then flags): the key
// order of maps keyed by identifiers compared structurally.
struct structural_less {
  bool operator()(const t* a, const t* b) const {
    if (a->stamp != b->stamp) return a->stamp < b->stamp;
    int c = a->name.compare(b->name);
    if (c != 0) return c < 0;
    return a->flags < b->flags;
  }
};

// ---------------------------------------------------------------------------
// Identifier tables.

template <class D>
struct tbl_data {
  t* ident;
  D data;
  const tbl_data* previous;
};

template <class D>
struct tbl_node {
  const tbl_node* left;
  const tbl_data<D>* rec;
  const tbl_node* right;
  int height;
};

// A table is a pointer to its root; nullptr is the empty table.
template <class D>
using tbl = const tbl_node<D>*;

namespace detail {

// The order of std::string::compare (bytes as unsigned, then length), on
// the short names of identifiers: a loop inlined at the call beats a call of
// memcmp, and most comparisons in a table stop at the first byte or two.
inline int compare_names(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

template <class D>
int height(tbl<D> n) {
  return n ? n->height : 0;
}

template <class D>
tbl<D> mknode(tbl<D> l, const tbl_data<D>* d, tbl<D> r) {
  int hl = height<D>(l), hr = height<D>(r);
  return Arena::make<tbl_node<D>>(tbl_node<D>{l, d, r, hl >= hr ? hl + 1 : hr + 1});
}

template <class D>
tbl<D> balance(tbl<D> l, const tbl_data<D>* d, tbl<D> r) {
  int hl = height<D>(l), hr = height<D>(r);
  if (hl > hr + 1) {
    VIRLA_CHECK(l, "Ident.balance: a taller subtree is empty");
    if (height<D>(l->left) >= height<D>(l->right))
      return mknode<D>(l->left, l->rec, mknode<D>(l->right, d, r));
    tbl<D> lr = l->right;
    VIRLA_CHECK(lr, "Ident.balance: a taller subtree is empty");
    return mknode<D>(mknode<D>(l->left, l->rec, lr->left), lr->rec, mknode<D>(lr->right, d, r));
  }
  if (hr > hl + 1) {
    VIRLA_CHECK(r, "Ident.balance: a taller subtree is empty");
    if (height<D>(r->right) >= height<D>(r->left))
      return mknode<D>(mknode<D>(l, d, r->left), r->rec, r->right);
    tbl<D> rl = r->left;
    VIRLA_CHECK(rl, "Ident.balance: a taller subtree is empty");
    return mknode<D>(mknode<D>(l, d, rl->left), rl->rec, mknode<D>(rl->right, r->rec, r->right));
  }
  return mknode<D>(l, d, r);
}

template <class D>
tbl<D> add(t* id, const D& data, tbl<D> n) {
  if (!n) {
    auto* d = Arena::make<tbl_data<D>>(tbl_data<D>{id, data, nullptr});
    return Arena::make<tbl_node<D>>(tbl_node<D>{nullptr, d, nullptr, 1});
  }
  int c = compare_names(id->name, n->rec->ident->name);
  if (c == 0) {
    auto* d = Arena::make<tbl_data<D>>(tbl_data<D>{id, data, n->rec});
    return Arena::make<tbl_node<D>>(tbl_node<D>{n->left, d, n->right, n->height});
  }
  if (c < 0) return balance<D>(add<D>(id, data, n->left), n->rec, n->right);
  return balance<D>(n->left, n->rec, add<D>(id, data, n->right));
}

template <class D>
const tbl_data<D>* find_node(std::string_view name, tbl<D> n) {
  while (n) {
    int c = compare_names(name, n->rec->ident->name);
    if (c == 0) return n->rec;
    n = c < 0 ? n->left : n->right;
  }
  return nullptr;
}

}  // namespace detail

template <class D>
inline tbl<D> empty_table() {
  return nullptr;
}

template <class D>
tbl<D> table_add(t* id, const D& data, tbl<D> table) {
  return detail::add<D>(id, data, table);
}

// Pointer to the data bound to exactly this identifier, or nullptr.
template <class D>
const D* table_find_same_opt(const t* id, tbl<D> table) {
  const tbl_data<D>* d = detail::find_node<D>(id->name, table);
  for (; d; d = d->previous)
    if (d->ident->stamp == id->stamp) return &d->data;
  return nullptr;
}

template <class D>
const D& table_find_same(const t* id, tbl<D> table) {
  const D* r = table_find_same_opt<D>(id, table);
  if (!r) throw Not_found();
  return *r;
}

// Pointer to the newest binding of NAME, or nullptr.
template <class D>
const tbl_data<D>* table_find_name_opt(std::string_view name, tbl<D> table) {
  return detail::find_node<D>(name, table);
}

template <class D>
const D& table_find_name(std::string_view name, tbl<D> table) {
  const tbl_data<D>* d = detail::find_node<D>(name, table);
  if (!d) throw Not_found();
  return d->data;
}

template <class D>
std::vector<t*> table_keys(tbl<D> table) {
  // Visit: push the node's identifier, stack the left subtree, go right; the
  // result is the reverse of the visiting order.
  std::vector<t*> visited;
  std::vector<tbl<D>> stack;
  tbl<D> n = table;
  for (;;) {
    if (n) {
      visited.push_back(n->rec->ident);
      stack.push_back(n->left);
      n = n->right;
      continue;
    }
    if (stack.empty()) break;
    n = stack.back();
    stack.pop_back();
  }
  return std::vector<t*>(visited.rbegin(), visited.rend());
}

}  // namespace Ident
