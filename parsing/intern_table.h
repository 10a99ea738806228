// The index of a process-wide table of kept objects (interned texts, shared
// identifiers): an open-addressed table, at most half full, probed
// linearly. A slot holds the pointer to its object and the hash of the
// object's key, two words: a probe that meets another object turns it down
// by the hash alone, without reaching into the object (a cache miss on a
// table of tens of thousands of texts), and the table grows without
// hashing the keys again. The lookup of a new object walks the whole run of
// filled slots it falls in, which at half load is short and, with the
// hashes in the slots, stays within a line or two of the table. The table
// starts small and doubles as it fills, so it stays sized to what it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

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
// key) where the traits have a cheaper test, once the hashes are equal.
template <class T, class Key, class Traits>
class intern_table {
 public:
  // The slot of key: the object with that key, or the empty slot where one
  // belongs. Filling it must be followed by filled(), before another lookup.
  const T*& slot(const Key& key) { return slot(key, Traits::hash(key)); }
  // The same, with the key's hash already computed. The hash is written
  // into the empty slot found, where it stays unread until the slot is
  // filled.
  const T*& slot(const Key& key, size_t hash) {
    const size_t mask = size_ - 1;
    for (size_t i = home(hash);; i = (i + 1) & mask) {
      entry& e = slots_[i];
      if (e.object == nullptr) {
        e.hash = hash;
        return e.object;
      }
      if (e.hash == hash && matches(*e.object, key)) return e.object;
    }
  }
  // Counts the object just put in its slot; the table doubles when half
  // full, where runs are a few times shorter than at three quarters: most
  // texts interned while parsing are new (one met before is mostly found by
  // the lexer adapter's cache of recent texts).
  void filled() {
    if (2 * ++count_ > size_) grow();
  }

 private:
  // Trivial: a table is made as a block of zeros, which the system clears
  // as it maps the pages of a large one.
  struct entry {
    size_t hash;  // of the object's key; unread while object is null
    const T* object;
  };
  // The first slot of a hash's probe sequence: the top bits of its product
  // with the golden ratio's multiple, which depend on all of its bits. A
  // hash's own low bits will not do: the shared identifiers' is the address
  // of their text times an odd number, whose low bits are those of an
  // address in a block of records of equal size, and thus the same for
  // every eighth or fourth slot.
  size_t home(size_t hash) const { return static_cast<uint32_t>(hash * 0x9E3779B1u) >> shift_; }
  static bool matches(const T& x, const Key& key) {
    if constexpr (requires { Traits::matches(x, key); }) return Traits::matches(x, key);
    else return Traits::key_of(x) == key;
  }
  // Every object has its own key: each goes into the first empty slot of
  // its probe sequence, without comparing keys.
  void grow() {
    const size_t old_size = size_;
    slot_array old = std::move(slots_);
    slots_ = zeroed(2 * old_size);
    size_ = 2 * old_size;
    --shift_;
    const size_t mask = size_ - 1;
    for (size_t k = 0; k < old_size; ++k) {
      const entry& e = old[k];
      if (e.object == nullptr) continue;
      size_t i = home(e.hash);
      while (slots_[i].object != nullptr) i = (i + 1) & mask;
      slots_[i] = e;
    }
  }
  struct free_entries {
    void operator()(entry* p) const { std::free(p); }
  };
  using slot_array = std::unique_ptr<entry[], free_entries>;
  static slot_array zeroed(size_t n) {
    auto* p = static_cast<entry*>(std::calloc(n, sizeof(entry)));
    if (p == nullptr) throw std::bad_alloc();
    return slot_array(p);
  }

  static constexpr int kFirstBits = 8;
  slot_array slots_ = zeroed(size_t{1} << kFirstBits);
  size_t size_ = size_t{1} << kFirstBits;
  int shift_ = 32 - kFirstBits;  // 32 less the bits of a slot's index
  size_t count_ = 0;
};

}  // namespace Parsetree
