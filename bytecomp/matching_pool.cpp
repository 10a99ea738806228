// Matching: the pool of working storage (see matching_pool.h). The inline
// paths of the header take and give back blocks of the free lists; the
// chunks that new blocks are carved from are kept here.
#include "bytecomp/matching_pool.h"

#include <cstdint>

namespace Matching::Pool {

thread_local constinit lists current_lists{};

namespace {

constexpr std::size_t chunk_bytes = 64 * 1024;

struct chunk {
  chunk* prev;
};

// The chunks, the newest first. The newest one's free end is in
// current_lists, where the inline path carves from it.
struct chunks {
  chunk* newest = nullptr;

  void* carve(std::size_t bytes) {
    lists& l = current_lists;
    if (static_cast<std::size_t>(l.end - l.cur) < bytes) {
      auto* c = static_cast<chunk*>(::operator new(chunk_bytes));
      c->prev = newest;
      newest = c;
      l.cur = reinterpret_cast<char*>(c) + grain;
      l.end = reinterpret_cast<char*>(c) + chunk_bytes;
    }
    void* p = l.cur;
    l.cur += bytes;
    return p;
  }
  // Every block is back: the oldest chunk is kept for the next matching,
  // the others go back, and the free lists start empty.
  void reset() {
    while (newest && newest->prev) {
      chunk* c = newest;
      newest = c->prev;
      ::operator delete(c);
    }
    lists& l = current_lists;
    for (free_node*& f : l.free) f = nullptr;
    l.cur = newest ? reinterpret_cast<char*>(newest) + grain : nullptr;
    l.end = newest ? reinterpret_cast<char*>(newest) + chunk_bytes : nullptr;
  }
  ~chunks() {
    while (newest) {
      chunk* c = newest;
      newest = c->prev;
      ::operator delete(c);
    }
    current_lists.cur = current_lists.end = nullptr;
  }
};
static_assert(sizeof(chunk) <= grain, "Matching.Pool: the chunk header fits in one grain");

thread_local chunks current_chunks;

std::size_t class_of(std::size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / grain; }

}  // namespace

void* allocate_block(std::size_t bytes) {
  std::size_t k = class_of(bytes);
  if (k >= classes) return ::operator new(bytes);
  lists& l = current_lists;
  l.live++;
  if (free_node* b = l.free[k]) {
    l.free[k] = b->next;
    return b;
  }
  return current_chunks.carve((k + 1) * grain);
}

void free_block(void* b, std::size_t bytes) noexcept {
  std::size_t k = class_of(bytes);
  if (k >= classes) {
    ::operator delete(b);
    return;
  }
  lists& l = current_lists;
  auto* n = static_cast<free_node*>(b);
  n->next = l.free[k];
  l.free[k] = n;
  if (--l.live == 0) current_chunks.reset();
}

}  // namespace Matching::Pool
