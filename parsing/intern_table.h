// The index of a process-wide table of kept objects (interned texts, shared
// identifiers): an open-addressed table of pointers to the objects, at most
// half full, probed linearly. A slot costs one pointer, where a hash map's
// node would cost more than a short text's own string.
#pragma once

#include <cstddef>
#include <vector>

namespace Parsetree {

// Traits give an object's key (Traits::key_of) and a key's hash
// (Traits::hash); keys compare with ==.
template <class T, class Key, class Traits>
class intern_table {
 public:
  // The slot of key: the object with that key, or the empty slot where one
  // belongs. Filling it must be followed by filled(), before another lookup.
  const T*& slot(const Key& key) {
    size_t mask = slots_.size() - 1;
    for (size_t i = Traits::hash(key) & mask;; i = (i + 1) & mask)
      if (slots_[i] == nullptr || Traits::key_of(*slots_[i]) == key) return slots_[i];
  }
  // Counts the object just put in its slot; the table doubles when half full.
  void filled() {
    if (2 * ++count_ > slots_.size()) grow();
  }

 private:
  void grow() {
    std::vector<const T*> old(slots_.size() * 2, nullptr);
    old.swap(slots_);
    for (const T* x : old)
      if (x != nullptr) slot(Traits::key_of(*x)) = x;
  }

  std::vector<const T*> slots_ = std::vector<const T*>(1024, nullptr);
  size_t count_ = 0;
};

}  // namespace Parsetree
