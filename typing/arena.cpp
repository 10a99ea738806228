#include "typing/arena.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/check.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VIRLA_ARENA_ASAN 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define VIRLA_ARENA_ASAN 1
#endif
#ifdef VIRLA_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace Arena {
namespace {

// Under AddressSanitizer, the part of a chunk given back by release_to is
// poisoned until it is handed out again, so a pointer kept across a release
// is reported where it is used.
void unpoison(void* p, std::size_t n) {
#ifdef VIRLA_ARENA_ASAN
  ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
  (void)p, (void)n;
#endif
}
void poison(void* p, std::size_t n) {
#ifdef VIRLA_ARENA_ASAN
  ASAN_POISON_MEMORY_REGION(p, n);
#else
  (void)p, (void)n;
#endif
}

constexpr std::size_t chunk_size = 1 << 20;

struct State {
  char* cur = nullptr;
  char* end = nullptr;
  std::size_t used = 0;
  std::vector<char*> chunks;  // kept reachable for leak checkers
};

// Constant-initialised, so that the allocation path, taken for every type
// node, tests no guard of a function-local static.
constinit State the_state;

State& state() { return the_state; }

}  // namespace

void* allocate(std::size_t size, std::size_t align) {
  VIRLA_CHECK(align && (align & (align - 1)) == 0 && align <= 16,
              "Arena.allocate: alignment not a power of two up to 16");
  State& s = state();
  auto p = reinterpret_cast<std::uintptr_t>(s.cur);
  std::uintptr_t aligned = (p + align - 1) & ~(std::uintptr_t)(align - 1);
  if (s.cur == nullptr || aligned + size > reinterpret_cast<std::uintptr_t>(s.end)) {
    std::size_t n = size + align > chunk_size ? size + align : chunk_size;
    char* c = static_cast<char*>(std::malloc(n));
    if (!c) throw std::bad_alloc();
    s.chunks.push_back(c);
    s.cur = c;
    s.end = c + n;
    p = reinterpret_cast<std::uintptr_t>(c);
    aligned = (p + align - 1) & ~(std::uintptr_t)(align - 1);
  }
  s.cur = reinterpret_cast<char*>(aligned + size);
  s.used += size;
  unpoison(reinterpret_cast<void*>(aligned), size);
  return reinterpret_cast<void*>(aligned);
}

std::size_t bytes_used() { return state().used; }

mark position() {
  const State& s = state();
  return {s.chunks.size(), s.cur, s.end, s.used};
}

void release_to(const mark& m) {
  State& s = state();
  VIRLA_CHECK(m.chunks <= s.chunks.size() && m.used <= s.used,
              "Arena.release_to: a mark taken after a later release");
  while (s.chunks.size() > m.chunks) {
    std::free(s.chunks.back());
    s.chunks.pop_back();
  }
  s.cur = m.cur;
  s.end = m.end;
  s.used = m.used;
  if (s.cur) poison(s.cur, static_cast<std::size_t>(s.end - s.cur));
}

}  // namespace Arena
