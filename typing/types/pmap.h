// A persistent height-balanced map: adding returns a new map that shares
// all but the path to the new binding with the old one. Adding a key that is
// already bound replaces its binding. Nodes live in the compilation arena.
// Keys are ordered by Compare, a three-way comparison (negative, zero or
// positive), so each node on a path costs one comparison.
#pragma once

#include "typing/types/arena.h"

template <class K, class V, class Compare>
class Pmap {
  struct node {
    const node* l;
    K key;
    V val;
    const node* r;
    int h;
  };
  const node* root_ = nullptr;
  explicit Pmap(const node* n) : root_(n) {}

  static int height(const node* n) { return n ? n->h : 0; }
  static const node* mk(const node* l, const K& k, const V& v, const node* r) {
    int hl = height(l), hr = height(r);
    return Arena::make<node>(node{l, k, v, r, (hl >= hr ? hl : hr) + 1});
  }
  static const node* bal(const node* l, const K& k, const V& v, const node* r) {
    int hl = height(l), hr = height(r);
    if (hl > hr + 2) {
      if (height(l->l) >= height(l->r)) return mk(l->l, l->key, l->val, mk(l->r, k, v, r));
      const node* lr = l->r;
      return mk(mk(l->l, l->key, l->val, lr->l), lr->key, lr->val, mk(lr->r, k, v, r));
    }
    if (hr > hl + 2) {
      if (height(r->r) >= height(r->l)) return mk(mk(l, k, v, r->l), r->key, r->val, r->r);
      const node* rl = r->l;
      return mk(mk(l, k, v, rl->l), rl->key, rl->val, mk(rl->r, r->key, r->val, r->r));
    }
    return mk(l, k, v, r);
  }
  static const node* add(const K& k, const V& v, const node* n) {
    if (!n) return mk(nullptr, k, v, nullptr);
    int c = Compare()(k, n->key);
    if (c < 0) return bal(add(k, v, n->l), n->key, n->val, n->r);
    if (c > 0) return bal(n->l, n->key, n->val, add(k, v, n->r));
    return mk(n->l, k, v, n->r);
  }

 public:
  Pmap() = default;
  bool empty() const { return root_ == nullptr; }
  Pmap add(const K& k, const V& v) const { return Pmap(add(k, v, root_)); }
  const V* find(const K& k) const {
    Compare cmp;
    const node* n = root_;
    while (n) {
      int c = cmp(k, n->key);
      if (c == 0) return &n->val;
      n = c < 0 ? n->l : n->r;
    }
    return nullptr;
  }
};
