// Matching: the storage of the compiler's working data. The rows of clause
// matrices, contexts, jump summaries and pieces are made and dropped by the
// hundred thousand in a compilation (most of them a few words long), far
// more often than anything else of the translation; they come from size
// classes of free blocks carved from large chunks, one set per thread, so
// that taking and giving back a block is a few instructions. The chunks go
// back once every block is given back, at the latest when the matching
// that took them ends. Under AddressSanitizer every block is the global
// allocator's, so that the sanitizer sees each one.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/sanitizer.h"

namespace Matching {

namespace Pool {

// Blocks are whole numbers of grains, in size classes up to classes
// grains; larger requests go to the global allocator.
inline constexpr std::size_t grain = 8;
inline constexpr std::size_t classes = 32;

struct free_node {
  free_node* next;
};
// The free lists, the free end of the newest chunk and the count of blocks
// handed out: plain data, so that the inline paths below reach them
// directly.
struct lists {
  free_node* free[classes];
  char* cur;
  char* end;
  std::size_t live;  // blocks handed out and not given back
};
extern thread_local constinit lists current_lists;

// The slow path of allocate (a request past the classes or past the
// newest chunk), and the giving back of a block (the last one resets the
// pool).
void* allocate_block(std::size_t bytes);
void free_block(void* p, std::size_t bytes) noexcept;

inline void* allocate(std::size_t bytes) {
#if defined(VIRLA_ADDRESS_SANITIZER)
  return ::operator new(bytes);
#else
  std::size_t k = (bytes - 1) / grain;  // the class (0 bytes wraps to the slow path)
  lists& l = current_lists;
  if (k < classes) {
    if (free_node* b = l.free[k]) {
      l.free[k] = b->next;
      l.live++;
      return b;
    }
    std::size_t size = (k + 1) * grain;
    if (static_cast<std::size_t>(l.end - l.cur) >= size) {
      void* p = l.cur;
      l.cur += size;
      l.live++;
      return p;
    }
  }
  return allocate_block(bytes);
#endif
}
inline void deallocate(void* p, std::size_t bytes) noexcept {
#if defined(VIRLA_ADDRESS_SANITIZER)
  (void)bytes;
  ::operator delete(p);
#else
  free_block(p, bytes);
#endif
}
}  // namespace Pool

// A standard allocator over the pool: stateless, so containers of it copy,
// move and swap as with the default one.
template <class T>
struct pool_allocator {
  using value_type = T;
  pool_allocator() noexcept = default;
  template <class U>
  pool_allocator(const pool_allocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= 8, "Matching.pool_allocator: over-aligned type");
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(Pool::allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { Pool::deallocate(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const pool_allocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using vec = std::vector<T, pool_allocator<T>>;

template <class T, class... A>
std::shared_ptr<T> make_pooled(A&&... a) {
  return std::allocate_shared<T>(pool_allocator<std::remove_const_t<T>>(), std::forward<A>(a)...);
}

}  // namespace Matching
