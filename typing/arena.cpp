#include "typing/arena.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/check.h"

namespace Arena {
namespace {

constexpr std::size_t chunk_size = 1 << 20;

struct State {
  char* cur = nullptr;
  char* end = nullptr;
  std::size_t used = 0;
  std::vector<char*> chunks;  // kept reachable for leak checkers
};

State& state() {
  static State s;
  return s;
}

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
  return reinterpret_cast<void*>(aligned);
}

std::size_t bytes_used() { return state().used; }

}  // namespace Arena
