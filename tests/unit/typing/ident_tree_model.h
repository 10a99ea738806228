// The plain identifier table, as a model for the tests: a height-balanced
// tree ordered by name, one path of nodes copied for every binding. Ident's
// hashed tables must answer every lookup as it does, and list as table_keys
// the identifiers of its in-order walk (ascending names). The environment's
// benchmark also measures the hashed tables against it.
//
// Rebinding a name keeps the old binding reachable through `previous`; the
// tree's shape does not change then.
#pragma once

#include <string_view>
#include <vector>

#include "common/check.h"
#include "typing/types/arena.h"
#include "typing/types/ident.h"

namespace Ident::baseline {

template <class D>
struct binding {
  t* ident;
  D data;
  const binding* previous;
};

template <class D>
struct node {
  const node* left;
  const binding<D>* rec;
  const node* right;
  int height;
};

// A table is a pointer to its root; nullptr is the empty table.
template <class D>
using tbl = const node<D>*;

// The order of std::string::compare (bytes as unsigned, then length).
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
tbl<D> mknode(tbl<D> l, const binding<D>* d, tbl<D> r) {
  int hl = height<D>(l), hr = height<D>(r);
  return Arena::make<node<D>>(node<D>{l, d, r, hl >= hr ? hl + 1 : hr + 1});
}

template <class D>
tbl<D> balance(tbl<D> l, const binding<D>* d, tbl<D> r) {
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
    auto* d = Arena::make<binding<D>>(binding<D>{id, data, nullptr});
    return Arena::make<node<D>>(node<D>{nullptr, d, nullptr, 1});
  }
  int c = compare_names(id->name, n->rec->ident->name);
  if (c == 0) {
    auto* d = Arena::make<binding<D>>(binding<D>{id, data, n->rec});
    return Arena::make<node<D>>(node<D>{n->left, d, n->right, n->height});
  }
  if (c < 0) return balance<D>(add<D>(id, data, n->left), n->rec, n->right);
  return balance<D>(n->left, n->rec, add<D>(id, data, n->right));
}

template <class D>
const binding<D>* find(std::string_view name, tbl<D> n) {
  while (n) {
    int c = compare_names(name, n->rec->ident->name);
    if (c == 0) return n->rec;
    n = c < 0 ? n->left : n->right;
  }
  return nullptr;
}

// The newest identifier of every name, in ascending order of the names.
template <class D>
std::vector<t*> keys(tbl<D> table) {
  std::vector<t*> out;
  std::vector<tbl<D>> stack;
  tbl<D> n = table;
  while (n || !stack.empty()) {
    for (; n; n = n->left) stack.push_back(n);
    n = stack.back();
    stack.pop_back();
    out.push_back(n->rec->ident);
    n = n->right;
  }
  return out;
}

}  // namespace Ident::baseline
