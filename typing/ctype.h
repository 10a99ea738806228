// The type algebra. This first layer owns the binding levels that drive
// generalisation (the current, non-generalisable and global levels with the
// stack that saves them), node constructors at those levels, the helpers on
// object types and polymorphic-variant field lists, class-type accessors and
// the node-keyed tables the rest of the algebra shares.
//
// Every enter operation must be matched by one leave_definition_level on
// every path, error paths included. Writes to the level cells are never
// logged in the undo log.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "typing/btype.h"
#include "utils/hashtbl.h"

namespace Ctype {

using namespace Types;

// The module's cells, one instance (`cells`) for the process. The type
// checker reads and writes them directly, under the names below.
struct state {
  int current_level = 0;
  int nongen_level = 0;
  int global_level = 1;
  std::vector<std::pair<int, int>> saved_levels;  // most recent last
  memo_cell* simple_abbrevs = nullptr;  // memo of parameterless abbreviations
  type_expr* dummy_type = nullptr;      // a Ttuple [] node at level 0
};
extern state cells;

inline int& current_level = cells.current_level;
inline int& nongen_level = cells.nongen_level;
inline int& global_level = cells.global_level;
inline std::vector<std::pair<int, int>>& saved_levels = cells.saved_levels;
inline memo_cell*& simple_abbrevs = cells.simple_abbrevs;
inline type_expr*& dummy_type = cells.dummy_type;
extern const std::string dummy_method;

// Module start-up: levels 0, 0, 1, an empty stack, the dummy node.
void init();

void init_definition_level(int level);
void enter_definition_level();
void enter_class_definition_level();
void push_levels_fix_nongen();
void leave_definition_level();
void reset_global_binding_level();
int raise_global_binding_level();
void set_global_binding_level(int level);

type_expr* new_type(const type_desc* d);
type_expr* new_global_type(const type_desc* d);
type_expr* new_variable();
type_expr* new_variable_at_level(int level);
type_expr* new_global_variable();
type_expr* new_object_type(type_expr* fields);
type_expr* new_constructor_type(const Path::t* p, type_list args);
using Btype::representative;

// Object types.
struct field {
  std::string label;
  const field_kind* kind;
  type_expr* type;
};
using field_list = std::vector<field>;

type_expr* fields_of_object(type_expr* ty);
std::pair<field_list, type_expr*> sorted_object_fields(type_expr* chain);
type_expr* build_field_chain(int level, const field_list& fields, type_expr* rest);
struct field_pair {
  std::string label;
  const field_kind* k1;
  type_expr* t1;
  const field_kind* k2;
  type_expr* t2;
};
std::tuple<std::vector<field_pair>, field_list, field_list> associate_fields(
    const field_list& l1, const field_list& l2);
type_expr* object_row_end(type_expr* ty);
bool object_row_is_open(type_expr* ty);
void close_object_type(type_expr* ty);
type_expr* object_row_variable(type_expr* ty);
void name_object_type(Ident::t* id, type_expr* row_var, const type_list& params, type_expr* ty);
void remove_object_name(type_expr* ty);
void hide_private_object_methods(type_expr* ty);

// Class types.
const class_signature* class_type_signature(const class_type* c);
type_expr* class_self_type(const class_type* c);
int class_type_arity(const class_type* c);

// Polymorphic-variant field lists.
row_field_list sort_row_fields(const row_field_list& l);
struct row_field_pair {
  std::string label;
  const row_field* f1;
  const row_field* f2;
};
std::tuple<row_field_list, row_field_list, std::vector<row_field_pair>> merge_row_fields(
    const row_field_list& f1, const row_field_list& f2);
row_field_list filter_row_fields(bool erase, const row_field_list& fields);

// The library's list sort by merging runs (a strict predicate fixes the
// order of equal elements).
template <class T, class Less>
std::vector<T> sort_list(const std::vector<T>& l, Less order) {
  std::vector<std::vector<T>> runs;
  for (std::size_t i = 0; i < l.size(); i += 2) {
    if (i + 1 == l.size()) {
      runs.push_back({l[i]});
    } else if (order(l[i], l[i + 1])) {
      runs.push_back({l[i], l[i + 1]});
    } else {
      runs.push_back({l[i + 1], l[i]});
    }
  }
  if (runs.empty()) return {};
  while (runs.size() > 1) {
    std::vector<std::vector<T>> next;
    for (std::size_t i = 0; i < runs.size(); i += 2) {
      if (i + 1 == runs.size()) {
        next.push_back(std::move(runs[i]));
        continue;
      }
      const auto &a = runs[i], &b = runs[i + 1];
      std::vector<T> m;
      m.reserve(a.size() + b.size());
      std::size_t x = 0, y = 0;
      while (x < a.size() && y < b.size()) m.push_back(order(a[x], b[y]) ? a[x++] : b[y++]);
      m.insert(m.end(), a.begin() + x, a.end());
      m.insert(m.end(), b.begin() + y, b.end());
      next.push_back(std::move(m));
    }
    runs = std::move(next);
  }
  return std::move(runs.front());
}

// Node-keyed tables over the library's hash table (so that iteration visits
// bindings in the library's order): ids order the nodes, ids hash them,
// identity equates.
struct node_hash {
  int32_t operator()(const type_expr* t) const { return t->id; }
};
struct node_eq {
  bool operator()(const type_expr* a, const type_expr* b) const { return a == b; }
};
using type_pair = std::pair<type_expr*, type_expr*>;
struct pair_hash {
  int32_t operator()(const type_pair& p) const {
    return static_cast<int32_t>(static_cast<uint32_t>(p.first->id) +
                                93u * static_cast<uint32_t>(p.second->id));
  }
};
struct pair_eq {
  bool operator()(const type_pair& a, const type_pair& b) const {
    return a.first == b.first && a.second == b.second;
  }
};
template <class V>
using type_pair_table = Hashtbl::t<type_pair, V, pair_hash, pair_eq>;
template <class V>
using node_table = Hashtbl::t<type_expr*, V, node_hash, node_eq>;
using node_set = std::set<type_expr*, type_ops>;
template <class V>
using node_map = std::map<type_expr*, V, type_ops>;

}  // namespace Ctype
