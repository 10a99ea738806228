// The compilation arena.
//
// Type nodes, identifiers, paths, declarations and the mutable cells that hang
// off them are shared objects compared by address and changed in place; they
// live as long as the compilation does. They are carved from large chunks and
// never freed one by one, so allocation is a pointer bump and nothing on the
// hot paths counts references. Objects made here are never destroyed.
#pragma once

#include "common/sanitizer.h"
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <new>
#include <utility>
#include <vector>

#include "common/check.h"

#if defined(VIRLA_ADDRESS_SANITIZER)
#define VIRLA_ARENA_ASAN 1
#endif

namespace Arena {

namespace detail {
// The chunk being carved: its free bytes run from cur to end.
struct open_chunk {
  char* cur = nullptr;
  char* end = nullptr;
  std::size_t used = 0;  // bytes handed out since start-up
};
extern open_chunk current;
void* allocate_slow(std::size_t size, std::size_t align);
}  // namespace detail

// Blocks are carved in whole words, so that the free part of a chunk always
// starts on a word and a request aligned to a word or less, nearly every
// one, takes no alignment step.
inline constexpr std::size_t word_size = alignof(void*);
inline constexpr std::size_t whole_words(std::size_t size) {
  return (size + word_size - 1) & ~(word_size - 1);
}

// Raw storage of SIZE bytes aligned to ALIGN (a power of two up to 16). The
// bump is inline, as every type node takes it; a new chunk, an empty
// request, and under AddressSanitizer every allocation (it unpoisons what it
// hands out), go through the out-of-line path.
inline void* allocate(std::size_t size, std::size_t align) {
  VIRLA_CHECK(align && (align & (align - 1)) == 0 && align <= 16,
              "Arena.allocate: alignment not a power of two up to 16");
#ifndef VIRLA_ARENA_ASAN
  detail::open_chunk& c = detail::current;
  auto p = reinterpret_cast<std::uintptr_t>(c.cur);
  if (align > word_size) p = (p + align - 1) & ~(std::uintptr_t)(align - 1);
  std::size_t n = whole_words(size);
  // Before the first chunk, cur and end are both null and nothing fits.
  if (n != 0 && p + n <= reinterpret_cast<std::uintptr_t>(c.end)) {
    c.cur = reinterpret_cast<char*>(p + n);
    c.used += size;
    return reinterpret_cast<void*>(p);
  }
#endif
  return detail::allocate_slow(size, align);
}

// Bytes handed out so far (for benchmarks and tests).
std::size_t bytes_used();

// A point of the arena to come back to, for a process that runs many
// independent compilations (a fuzz target): release_to gives back everything
// allocated since the mark was taken (the chunks it empties stay mapped, to
// be carved again). Nothing made after the mark may stay reachable from what
// was made before it or from any module's state, so the caller puts that
// state back first (test_support::Typing_state_guard).
struct mark {
  std::size_t chunks;
  char* cur;
  char* end;
  std::size_t used;
};
mark position();
void release_to(const mark& m);
// As release_to, for memory that is not needed again soon: the chunks it
// empties are unmapped, so that their pages go back to the system (the
// native back end gives back a unit's C-- once it is done with it). Under
// AddressSanitizer what was made after the mark is left in place and never
// carved again instead, so that the leak checker still finds the heap blocks
// its objects own.
void give_back_to(const mark& m);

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

// A standard allocator over the arena, for the containers that arena objects
// own and that are made as often as the objects themselves (the argument
// lists of type descriptions): a block is a pointer bump, and giving one back
// does nothing, as the arena frees nothing one by one. A container using it
// must not outlive the arena's memory: one kept across Arena::release_to (a
// static scratch buffer, a module cell put back by a test guard) would keep
// its buffer in memory carved again for other objects. Growth leaves the old
// buffer behind, so such a container is best made at its final size.
template <class T>
struct allocator {
  using value_type = T;
  using is_always_equal = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;

  allocator() noexcept = default;
  template <class U>
  allocator(const allocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= 16, "Arena.allocator: over-aligned element type");
    return static_cast<T*>(Arena::allocate(n * sizeof(T), alignof(T)));
  }
  void deallocate(T*, std::size_t) noexcept {}

  template <class U>
  bool operator==(const allocator<U>&) const noexcept {
    return true;
  }
};

// Scratch memory for the short-lived nodes of one analysis or printing pass.
// While a scope of a region is open, allocate carves nodes from blocks kept
// from one scope to the next; when the outermost scope closes, the nodes are
// destroyed, newest first, and the blocks wait for the next scope. Under
// AddressSanitizer a released block is poisoned until it is carved again, so
// a node kept past its scope is reported where it is used.
class scratch_region {
 public:
  scratch_region() = default;
  ~scratch_region();
  scratch_region(const scratch_region&) = delete;
  scratch_region& operator=(const scratch_region&) = delete;

  bool is_open() const { return depth_ > 0; }
  void open() { ++depth_; }
  void close() {
    if (--depth_ == 0) release();
  }
  // Room for SIZE bytes aligned to ALIGN (a power of two up to 16), which
  // DESTROY ends when the outermost scope closes. Any size works: a node
  // larger than a block gets an allocation of its own, freed at the release.
  void* allocate(std::size_t size, std::size_t align, void (*destroy)(void*));

 private:
  void release();

  static constexpr std::size_t block_size = 1 << 16;
  std::vector<char*> blocks_;
  std::size_t current_ = 0;  // the block being carved
  std::size_t used_ = 0;     // its bytes taken
  std::vector<std::pair<void*, void (*)(void*)>> made_;
  std::vector<char*> large_;  // the nodes larger than a block, this scope
  int depth_ = 0;
};

// An open scope of a region, for the lifetime of the object.
class scratch_scope {
 public:
  explicit scratch_scope(scratch_region& region) : region_(region) { region_.open(); }
  ~scratch_scope() { region_.close(); }
  scratch_scope(const scratch_scope&) = delete;
  scratch_scope& operator=(const scratch_scope&) = delete;

 private:
  scratch_region& region_;
};

}  // namespace Arena
