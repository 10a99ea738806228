// Persistent balanced maps: every update returns a new table that shares all
// but the path from the root to the changed node with the old one, which
// stays valid. Heights of sibling subtrees differ by at most one after an
// insertion (bal rotates otherwise); a removal merges the two subtrees of the
// removed node and rebalances along its path only.
//
// Nodes live as long as the process (tables are compiler data, shared freely
// between environments), so a table is a plain pointer to its root.
#pragma once

#include <algorithm>
#include <deque>
#include <string>

#include "common/check.h"
#include "utils/format.h"
#include "utils/misc.h"


namespace Tbl {

// The structural order of keys: negative, zero or positive.
template <class K>
struct default_compare {
  int operator()(const K& a, const K& b) const { return a < b ? -1 : b < a ? 1 : 0; }
};

template <class K, class V>
struct node {
  const node* l;
  K k;
  V v;
  const node* r;
  int h;
};

template <class K, class V, class Cmp = default_compare<K>>
class t {
 public:
  using node_t = node<K, V>;
  t() = default;
  explicit t(const node_t* root) : root_(root) {}
  const node_t* root() const { return root_; }
  bool is_empty() const { return root_ == nullptr; }

 private:
  const node_t* root_ = nullptr;
};

namespace detail {

template <class K, class V>
int height(const node<K, V>* n) {
  return n == nullptr ? 0 : n->h;
}

// The nodes of every table of one key and value type.
template <class K, class V>
const node<K, V>* create(const node<K, V>* l, const K& k, const V& v, const node<K, V>* r) {
  static std::deque<node<K, V>> arena;
  int hl = height(l), hr = height(r);
  arena.push_back(node<K, V>{l, k, v, r, 1 + std::max(hl, hr)});
  return &arena.back();
}

template <class K, class V>
const node<K, V>* bal(const node<K, V>* l, const K& k, const V& v, const node<K, V>* r) {
  int hl = height(l), hr = height(r);
  if (hl > hr + 1) {
    VIRLA_CHECK(l != nullptr, "Tbl.bal: empty left subtree");
    if (height(l->l) >= height(l->r)) return create(l->l, l->k, l->v, create(l->r, k, v, r));
    const node<K, V>* lr = l->r;
    VIRLA_CHECK(lr != nullptr, "Tbl.bal: empty inner subtree");
    return create(create(l->l, l->k, l->v, lr->l), lr->k, lr->v, create(lr->r, k, v, r));
  }
  if (hr > hl + 1) {
    VIRLA_CHECK(r != nullptr, "Tbl.bal: empty right subtree");
    if (height(r->r) >= height(r->l)) return create(create(l, k, v, r->l), r->k, r->v, r->r);
    const node<K, V>* rl = r->l;
    VIRLA_CHECK(rl != nullptr, "Tbl.bal: empty inner subtree");
    return create(create(l, k, v, rl->l), rl->k, rl->v, create(rl->r, r->k, r->v, r->r));
  }
  return create(l, k, v, r);
}

template <class K, class V, class Cmp>
const node<K, V>* add(const K& k, const V& v, const node<K, V>* n, const Cmp& cmp) {
  if (n == nullptr) return create<K, V>(nullptr, k, v, nullptr);
  int c = cmp(k, n->k);
  if (c == 0) {
    static std::deque<node<K, V>> arena;
    arena.push_back(node<K, V>{n->l, k, v, n->r, n->h});
    return &arena.back();
  }
  if (c < 0) return bal(add(k, v, n->l, cmp), n->k, n->v, n->r);
  return bal(n->l, n->k, n->v, add(k, v, n->r, cmp));
}

template <class K, class V>
const node<K, V>* merge(const node<K, V>* t1, const node<K, V>* t2) {
  if (t1 == nullptr) return t2;
  if (t2 == nullptr) return t1;
  return bal(t1->l, t1->k, t1->v, bal(merge(t1->r, t2->l), t2->k, t2->v, t2->r));
}

template <class K, class V, class Cmp>
const node<K, V>* remove(const K& k, const node<K, V>* n, const Cmp& cmp) {
  if (n == nullptr) return nullptr;
  int c = cmp(k, n->k);
  if (c == 0) return merge(n->l, n->r);
  if (c < 0) return bal(remove(k, n->l, cmp), n->k, n->v, n->r);
  return bal(n->l, n->k, n->v, remove(k, n->r, cmp));
}

template <class K, class V, class F>
void iter(F& f, const node<K, V>* n) {
  while (n != nullptr) {
    iter(f, n->l);
    f(n->k, n->v);
    n = n->r;
  }
}

template <class K, class V, class Cmp>
const node<K, V>* find_node(const K& k, const node<K, V>* n, const Cmp& cmp) {
  while (n != nullptr) {
    int c = cmp(k, n->k);
    if (c == 0) return n;
    n = c < 0 ? n->l : n->r;
  }
  return nullptr;
}

}  // namespace detail

template <class K, class V, class Cmp = default_compare<K>>
t<K, V, Cmp> empty() {
  return t<K, V, Cmp>();
}

template <class K, class V, class Cmp>
t<K, V, Cmp> add(const K& k, const V& v, const t<K, V, Cmp>& m) {
  return t<K, V, Cmp>(detail::add(k, v, m.root(), Cmp()));
}

// The value bound to k; throws Not_found (E) when there is none.
template <class E = ::Not_found, class K, class V, class Cmp>
const V& find(const K& k, const t<K, V, Cmp>& m) {
  const node<K, V>* n = detail::find_node(k, m.root(), Cmp());
  if (n == nullptr) throw E();
  return n->v;
}

// The value bound to k, or nullptr.
template <class K, class V, class Cmp>
const V* find_opt(const K& k, const t<K, V, Cmp>& m) {
  const node<K, V>* n = detail::find_node(k, m.root(), Cmp());
  return n == nullptr ? nullptr : &n->v;
}

template <class K, class V, class Cmp>
bool mem(const K& k, const t<K, V, Cmp>& m) {
  return detail::find_node(k, m.root(), Cmp()) != nullptr;
}

template <class K, class V, class Cmp>
t<K, V, Cmp> remove(const K& k, const t<K, V, Cmp>& m) {
  return t<K, V, Cmp>(detail::remove(k, m.root(), Cmp()));
}

// f(key, value) for every binding in increasing key order.
template <class F, class K, class V, class Cmp>
void iter(F&& f, const t<K, V, Cmp>& m) {
  detail::iter(f, m.root());
}

template <class K, class V, class Cmp>
int height(const t<K, V, Cmp>& m) {
  return detail::height(m.root());
}

// "[[" and the bindings "key -> value;" in key order, then "]]".
template <class PK, class PV, class K, class V, class Cmp>
void print(PK&& print_key, PV&& print_value, Format::formatter& ppf, const t<K, V, Cmp>& m) {
  auto bindings = [&](Format::formatter& f) {
    iter(
        [&](const K& k, const V& v) {
          auto pk = [&](Format::formatter& g) { print_key(g, k); };
          auto pv = [&](Format::formatter& g) { print_value(g, v); };
          Format::fprintf(f, "@[<2>%t ->@ %t;@]@ ", pk, pv);
        },
        m);
  };
  Format::fprintf(ppf, "@[<hv 2>[[%t]]@]", bindings);
}

}  // namespace Tbl
