// A twin of the library's chained hash table, for compiler data whose output
// depends on the order of a table.
//
// The layout and every ordering rule are the library's: n buckets (never
// fewer than 1 nor more than 4194303), a binding goes in front of bucket
// hash mod n, a key may have several bindings (the most recent hides the
// others), the table grows to 2n + 1 buckets when the number of bindings
// exceeds 2n, and a resize re-inserts each old bucket (index 0 upward) from
// its oldest binding to its newest, so the bindings of one key keep their
// order. Iteration visits buckets in index order and, inside a bucket, the
// most recent binding first. The hash is the structural hash of the runtime
// for integers and strings (Hashtbl::hash), or the caller's; a caller's hash
// is masked to 30 bits like the library's functor tables do.
//
// Cells live in one vector with a free list, linked by index, so a copy is
// two vector copies and later changes to either table leave the other alone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/hash.h"

// The language's "not found" exception; its definition comes from the
// compiler's own headers. find() names it only when instantiated.
struct Not_found;

namespace Hashtbl {

inline constexpr int32_t max_array_length = 4194303;

// The bounded walk of the structural hash (see common/hash.h).
using accumulator = Hash::accumulator;

// The generic hash of integers and strings: the runtime's result bit for bit.
inline int32_t hash(int32_t n) { return Hash::hash_int(n); }
inline int32_t hash(std::string_view s) { return Hash::hash_string(s.data(), s.size()); }

// The structural walk over the compiler's own spellings of values: an
// integer, a string, and a pair as a block of tag 0 whose fields are visited
// from the last to the first. False once the bounds are spent.
inline bool visit(accumulator& a, int32_t n) { return a.visit_int(n); }
inline bool visit(accumulator& a, std::string_view s) { return a.visit_string(s.data(), s.size()); }
inline bool visit(accumulator& a, const std::string& s) { return a.visit_string(s.data(), s.size()); }
template <class A, class B>
bool visit(accumulator& a, const std::pair<A, B>& p) {
  return a.visit_block(0) && visit(a, p.second) && visit(a, p.first);
}

template <class K, class Enable = void>
struct generic_hash;
template <class K>
struct generic_hash<K, std::enable_if_t<std::is_integral_v<K> || std::is_enum_v<K>>> {
  int32_t operator()(K k) const { return hash((int32_t)k); }
};
template <>
struct generic_hash<std::string> {
  int32_t operator()(const std::string& s) const { return hash(std::string_view(s)); }
};
template <class A, class B>
struct generic_hash<std::pair<A, B>> {
  int32_t operator()(const std::pair<A, B>& p) const {
    accumulator a;
    visit(a, p);
    return a.result();
  }
};

template <class K, class V, class Hash = generic_hash<K>, class Eq = std::equal_to<K>>
class t {
 public:
  explicit t(int32_t initial_size = 16, Hash h = Hash(), Eq eq = Eq())
      : buckets_((size_t)clamp_size(initial_size), nil), hash_(std::move(h)), eq_(std::move(eq)) {}

  int32_t length() const { return size_; }
  int32_t bucket_count() const { return (int32_t)buckets_.size(); }

  // Empties every bucket; the bucket count stays.
  void clear() {
    for (auto& b : buckets_) b = nil;
    cells_.clear();
    free_ = nil;
    size_ = 0;
  }

  // A new binding in front of the earlier ones of the key.
  void add(const K& key, V data) {
    int32_t i = index(key);
    int32_t c = new_cell(key, std::move(data), buckets_[i]);
    buckets_[i] = c;
    size_++;
    if (size_ > 2 * (int32_t)buckets_.size()) resize();
  }

  // The most recent binding of the key, or nullptr.
  V* find_opt(const K& key) {
    for (int32_t c = buckets_[index(key)]; c != nil; c = cells_[c].next)
      if (eq_(key, cells_[c].key)) return &cells_[c].data;
    return nullptr;
  }
  const V* find_opt(const K& key) const { return const_cast<t*>(this)->find_opt(key); }

  // The most recent binding of the key; throws Not_found when there is none.
  template <class E = ::Not_found>
  V& find(const K& key) {
    V* v = find_opt(key);
    if (v == nullptr) throw E();
    return *v;
  }
  template <class E = ::Not_found>
  const V& find(const K& key) const {
    const V* v = find_opt(key);
    if (v == nullptr) throw E();
    return *v;
  }

  // Every binding of the key, the most recent first.
  std::vector<V> find_all(const K& key) const {
    std::vector<V> out;
    for (int32_t c = buckets_[index(key)]; c != nil; c = cells_[c].next)
      if (eq_(cells_[c].key, key)) out.push_back(cells_[c].data);
    return out;
  }

  bool mem(const K& key) const {
    for (int32_t c = buckets_[index(key)]; c != nil; c = cells_[c].next)
      if (eq_(cells_[c].key, key)) return true;
    return false;
  }

  // Removes the most recent binding of the key, if any.
  void remove(const K& key) {
    int32_t i = index(key);
    int32_t* link = &buckets_[i];
    for (int32_t c = *link; c != nil; link = &cells_[c].next, c = *link) {
      if (!eq_(cells_[c].key, key)) continue;
      *link = cells_[c].next;
      release(c);
      size_--;
      return;
    }
  }

  // Replaces the data of the most recent binding (its key is kept), or adds.
  void replace(const K& key, V data) {
    int32_t i = index(key);
    for (int32_t c = buckets_[i]; c != nil; c = cells_[c].next) {
      if (!eq_(cells_[c].key, key)) continue;
      cells_[c].data = std::move(data);
      return;
    }
    int32_t c = new_cell(key, std::move(data), buckets_[i]);
    buckets_[i] = c;
    size_++;
    if (size_ > 2 * (int32_t)buckets_.size()) resize();
  }

  // f(key, data) over every binding, hidden ones included, in table order.
  // f must not add or remove bindings of this table.
  template <class F>
  void iter(F&& f) const {
    for (int32_t head : buckets_)
      for (int32_t c = head; c != nil; c = cells_[c].next) f(cells_[c].key, cells_[c].data);
  }

  template <class A, class F>
  A fold(F&& f, A acc) const {
    iter([&](const K& k, const V& v) { acc = f(k, v, std::move(acc)); });
    return acc;
  }

 private:
  static constexpr int32_t nil = -1;
  struct cell {
    K key;
    V data;
    int32_t next;
  };

  static int32_t clamp_size(int32_t n) {
    if (n < 1) n = 1;
    return n > max_array_length ? max_array_length : n;
  }
  int32_t hash_of(const K& key) const { return (int32_t)(hash_(key) & 0x3FFFFFFF); }
  int32_t index(const K& key) const { return hash_of(key) % (int32_t)buckets_.size(); }

  int32_t new_cell(const K& key, V&& data, int32_t next) {
    if (free_ != nil) {
      int32_t c = free_;
      free_ = cells_[c].next;
      cells_[c].key = key;
      cells_[c].data = std::move(data);
      cells_[c].next = next;
      return c;
    }
    cells_.push_back(cell{key, std::move(data), next});
    return (int32_t)cells_.size() - 1;
  }
  void release(int32_t c) {
    cells_[c].key = K();
    cells_[c].data = V();
    cells_[c].next = free_;
    free_ = c;
  }

  // 2n + 1 buckets; each old bucket re-inserted from its oldest cell.
  void resize() {
    int32_t osize = (int32_t)buckets_.size();
    int32_t nsize = 2 * osize + 1;
    if (nsize > max_array_length) nsize = max_array_length;
    if (nsize == osize) return;
    std::vector<int32_t> fresh((size_t)nsize, nil);
    std::vector<int32_t> chain;
    for (int32_t head : buckets_) {
      chain.clear();
      for (int32_t c = head; c != nil; c = cells_[c].next) chain.push_back(c);
      for (size_t j = chain.size(); j-- > 0;) {
        int32_t c = chain[j];
        int32_t i = hash_of(cells_[c].key) % nsize;
        cells_[c].next = fresh[i];
        fresh[i] = c;
      }
    }
    buckets_ = std::move(fresh);
  }

  std::vector<int32_t> buckets_;
  std::vector<cell> cells_;
  int32_t free_ = nil;
  int32_t size_ = 0;
  Hash hash_;
  Eq eq_;
};

}  // namespace Hashtbl
