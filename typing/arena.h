// The compilation arena.
//
// Type nodes, identifiers, paths, declarations and the mutable cells that hang
// off them are shared objects compared by address and changed in place; they
// live as long as the compilation does. They are carved from large chunks and
// never freed one by one, so allocation is a pointer bump and nothing on the
// hot paths counts references. Objects made here are never destroyed.
#pragma once

#include <cstddef>
#include <type_traits>
#include <new>
#include <utility>

namespace Arena {

// Raw storage of SIZE bytes aligned to ALIGN (a power of two up to 16).
void* allocate(std::size_t size, std::size_t align);

// Bytes handed out so far (for benchmarks and tests).
std::size_t bytes_used();

// A point of the arena to come back to, for a process that runs many
// independent compilations (a fuzz target): release_to frees everything
// allocated since the mark was taken. Nothing made after the mark may stay
// reachable from what was made before it or from any module's state, so the
// caller puts that state back first (test_support::Typing_state_guard).
struct mark {
  std::size_t chunks;
  char* cur;
  char* end;
  std::size_t used;
};
mark position();
void release_to(const mark& m);

// An aggregate is initialised from its fields with braces: not every
// compiler of the tree accepts parentheses for it.
template <class T, class... Args>
T* make(Args&&... args) {
  void* p = allocate(sizeof(T), alignof(T));
  if constexpr (std::is_constructible_v<T, Args&&...>)
    return new (p) T(std::forward<Args>(args)...);
  else
    return new (p) T{std::forward<Args>(args)...};
}

}  // namespace Arena
