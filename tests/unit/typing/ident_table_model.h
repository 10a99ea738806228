// A run of identifier tables beside the plain name-ordered tree they must
// agree with (Ident::baseline): every table made is kept, so that a later
// binding on top of an old table can be checked not to change it, and each
// lookup is asked of both. Used by the unit tests and the fuzz target.
#pragma once

#include <string>
#include <vector>

#include "typing/types/ident.h"
#include "tests/unit/typing/ident_tree_model.h"

namespace ident_table_model {

struct version {
  Ident::tbl<int> table;
  Ident::baseline::tbl<int> tree;
};

inline const int* tree_find_same(const Ident::t* id, Ident::baseline::tbl<int> tree) {
  for (auto* b = Ident::baseline::find<int>(id->name, tree); b; b = b->previous)
    if (b->ident->stamp == id->stamp) return &b->data;
  return nullptr;
}

struct model {
  std::vector<version> versions{version{nullptr, nullptr}};
  std::vector<Ident::t*> idents;  // every identifier bound so far
  int next_data = 0;

  // Binds ID on top of version V; the result is the newest version.
  void add(std::size_t v, Ident::t* id) {
    const version& from = versions[v % versions.size()];
    int data = next_data++;
    versions.push_back(version{Ident::table_add(id, data, from.table),
                               Ident::baseline::add<int>(id, data, from.tree)});
    idents.push_back(id);
  }

  // The first difference of version V from its tree for NAME and for ID,
  // or "".
  std::string differs(std::size_t v, const std::string& name, const Ident::t* id) const {
    const version& x = versions[v % versions.size()];
    auto* a = Ident::table_find_name_opt<int>(name, x.table);
    auto* b = Ident::baseline::find<int>(name, x.tree);
    if ((a == nullptr) != (b == nullptr)) return "find_name presence of " + name;
    if (a && (a->ident != b->ident || a->data != b->data)) return "find_name binding of " + name;
    const int* sa = Ident::table_find_same_opt<int>(id, x.table);
    const int* sb = tree_find_same(id, x.tree);
    if ((sa == nullptr) != (sb == nullptr)) return "find_same presence of " + Ident::to_string(id);
    if (sa && *sa != *sb) return "find_same data of " + Ident::to_string(id);
    return "";
  }

  std::string keys_differ(std::size_t v) const {
    const version& x = versions[v % versions.size()];
    return Ident::table_keys(x.table) == Ident::baseline::keys<int>(x.tree) ? "" : "table_keys";
  }
};

}  // namespace ident_table_model
