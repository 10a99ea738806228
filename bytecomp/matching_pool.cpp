// Matching: the pool of working storage (see matching_pool.h).
#include "bytecomp/matching_pool.h"

#include <cstdint>

namespace Matching::Pool {

namespace {

// Blocks are whole numbers of grains; larger requests than the largest
// class go to the global allocator.
constexpr std::size_t grain = 8;
constexpr std::size_t classes = 32;
constexpr std::size_t chunk_bytes = 64 * 1024;

struct free_node {
  free_node* next;
};
struct chunk {
  chunk* prev;
};

struct pool {
  free_node* free[classes] = {};
  char* cur = nullptr;
  char* end = nullptr;
  chunk* chunks = nullptr;  // the newest first
  std::size_t live = 0;     // blocks handed out and not given back

  void* carve(std::size_t bytes) {
    if (static_cast<std::size_t>(end - cur) < bytes) {
      auto* c = static_cast<chunk*>(::operator new(chunk_bytes));
      c->prev = chunks;
      chunks = c;
      cur = reinterpret_cast<char*>(c) + grain;
      end = reinterpret_cast<char*>(c) + chunk_bytes;
    }
    void* p = cur;
    cur += bytes;
    return p;
  }
  // Every block is back: the oldest chunk is kept for the next matching,
  // the others go back.
  void reset() {
    while (chunks && chunks->prev) {
      chunk* c = chunks;
      chunks = c->prev;
      ::operator delete(c);
    }
    for (free_node*& f : free) f = nullptr;
    cur = chunks ? reinterpret_cast<char*>(chunks) + grain : nullptr;
    end = chunks ? reinterpret_cast<char*>(chunks) + chunk_bytes : nullptr;
  }
  ~pool() {
    while (chunks) {
      chunk* c = chunks;
      chunks = c->prev;
      ::operator delete(c);
    }
  }
};
static_assert(sizeof(chunk) <= grain, "Matching.Pool: the chunk header fits in one grain");

thread_local pool current;

std::size_t class_of(std::size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / grain; }

}  // namespace

void* allocate_block(std::size_t bytes) {
  std::size_t k = class_of(bytes);
  if (k >= classes) return ::operator new(bytes);
  pool& p = current;
  p.live++;
  if (free_node* b = p.free[k]) {
    p.free[k] = b->next;
    return b;
  }
  return p.carve((k + 1) * grain);
}

void free_block(void* b, std::size_t bytes) noexcept {
  std::size_t k = class_of(bytes);
  if (k >= classes) {
    ::operator delete(b);
    return;
  }
  pool& p = current;
  auto* n = static_cast<free_node*>(b);
  n->next = p.free[k];
  p.free[k] = n;
  if (--p.live == 0) p.reset();
}

}  // namespace Matching::Pool
