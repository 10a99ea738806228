// The index of a process-wide table of kept objects (interned texts, shared
// identifiers): an open-addressed table of pointers to the objects, at most
// half full, probed linearly. A slot costs one pointer, where a
// hash map's node would cost more than a short text's own string. The table
// starts small and doubles as it fills, so it stays sized to what it holds;
// a probe that meets another object mostly turns it down at once (interned
// texts by their length), but the lookup of a new object walks the whole
// run of filled slots it falls in, and runs grow fast with the load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Parsetree {

// Short texts are hashed and compared four bytes at a time: the word at p,
// read in either byte order (words are only compared with each other).
inline uint32_t word_at(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Whether the bytes from `from` to n of two texts of n bytes (at least four)
// are equal, compared a word at a time, the last word overlapping the one
// before it; without the call of a library comparison.
inline bool same_words(const char* a, const char* b, size_t from, size_t n) {
  for (size_t i = from; i + 4 < n; i += 4)
    if (word_at(a + i) != word_at(b + i)) return false;
  return word_at(a + n - 4) == word_at(b + n - 4);
}

// Traits give an object's key (Traits::key_of) and a key's hash
// (Traits::hash); keys compare with ==, or with Traits::matches(object,
// key, hash) where the traits have a cheaper test.
template <class T, class Key, class Traits>
class intern_table {
 public:
  // The slot of key: the object with that key, or the empty slot where one
  // belongs. Filling it must be followed by filled(), before another lookup.
  const T*& slot(const Key& key) { return slot(key, Traits::hash(key)); }
  // The same, with the key's hash already computed.
  const T*& slot(const Key& key, size_t hash) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask)
      if (slots_[i] == nullptr || matches(*slots_[i], key, hash)) return slots_[i];
  }
  // Counts the object just put in its slot; the table doubles when half
  // full, where runs are a few times shorter than at three quarters: most
  // texts interned while parsing are new (one met before is mostly found by
  // the lexer adapter's cache of recent texts).
  void filled() {
    if (2 * ++count_ > slots_.size()) grow();
  }

 private:
  static bool matches(const T& x, const Key& key, size_t hash) {
    if constexpr (requires { Traits::matches(x, key, hash); }) return Traits::matches(x, key, hash);
    else return Traits::key_of(x) == key;
  }
  // The hash of an object's key: the one kept with it where the traits
  // keep one.
  static size_t hash_of(const T& x) {
    if constexpr (requires { Traits::hash_of(x); }) return Traits::hash_of(x);
    else return Traits::hash(Traits::key_of(x));
  }
  // Every object has its own key: each goes into the first empty slot of
  // its probe sequence, without comparing keys.
  void grow() {
    std::vector<const T*> old(slots_.size() * 2, nullptr);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const T* x : old) {
      if (x == nullptr) continue;
      size_t i = hash_of(*x) & mask;
      while (slots_[i] != nullptr) i = (i + 1) & mask;
      slots_[i] = x;
    }
  }

  std::vector<const T*> slots_ = std::vector<const T*>(256, nullptr);
  size_t count_ = 0;
};

}  // namespace Parsetree
