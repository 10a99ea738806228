#include "typing/types/arena.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/check.h"
#include "platform/page_supply.h"

#ifdef VIRLA_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace Arena {
namespace {

// Under AddressSanitizer, the bytes of a chunk that are not handed out (not
// carved yet, or given back by release_to) are poisoned, so that a pointer
// kept across a release, or a write past the end of an object into the free
// part of its chunk, is reported where it is used.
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

// Chunks grow from 1 MiB to 8 MiB: a small compilation maps little, a large
// one makes few mappings, and the unused end of the newest chunk stays small
// beside what a compilation that needs such chunks holds.
constexpr std::size_t first_chunk_size = std::size_t(1) << 20;
constexpr int chunk_doublings = 3;
constexpr std::size_t page_size = 4096;

// The size of a chunk made when COUNT chunks are in use, unless an
// allocation needs more.
constexpr std::size_t planned_chunk_size(std::size_t count) {
  return first_chunk_size << std::min<std::size_t>(count, chunk_doublings);
}

struct chunk {
  char* base;
  std::size_t size;
};

// The chunks in use, oldest first, and the chunks that release_to gave back,
// kept mapped to be carved again (a fuzz target releases its chunks after
// every input and would otherwise map them afresh each time). The lists are
// never destroyed, so that the leak checker, which runs after the static
// destructors at exit, still finds the chunks registered.
std::vector<chunk>& chunks() {
  static std::vector<chunk>* c = new std::vector<chunk>;
  return *c;
}
std::vector<chunk>& spare_chunks() {
  static std::vector<chunk>* c = new std::vector<chunk>;
  return *c;
}

// A chunk is mapped with no pages: they fault in as they are touched, or
// are filled ahead by the page supplier while carving approaches them (see
// open_next_window). Huge pages are not asked for: the compaction they start
// can stall far longer than the faults they save.
chunk map_chunk(std::size_t size) {
  void* m = Page_supply::map(size, Page_supply::pages::lazy);
  if (m == nullptr) throw std::bad_alloc();
  char* base = static_cast<char*>(m);
#ifdef VIRLA_ARENA_ASAN
  // The leak checker looks for pointers in the heap and not in memory mapped
  // apart, and arena objects hold the only pointers to the heap blocks they
  // own (the buffers of their vectors and strings): a chunk is a root. Its
  // bytes are poisoned until they are handed out.
  __lsan_register_root_region(base, size);
#endif
  poison(base, size);
  return {base, size};
}

// The size of the next chunk, which must hold SIZE bytes aligned to ALIGN.
std::size_t next_chunk_size(std::size_t size, std::size_t align) {
  std::size_t planned = planned_chunk_size(chunks().size());
  std::size_t needed = (size + align + page_size - 1) & ~(page_size - 1);
  return needed > planned ? needed : planned;
}

// A chunk for an allocation of SIZE bytes aligned to ALIGN: the most recently
// released spare when it is large enough, else a new mapping.
chunk take_chunk(std::size_t size, std::size_t align) {
  std::vector<chunk>& spares = spare_chunks();
  if (!spares.empty() && spares.back().size >= size + align) {
    chunk c = spares.back();
    spares.pop_back();
    return c;
  }
  return map_chunk(next_chunk_size(size, align));
}

// Carving stops at every window boundary of the newest chunk: the
// allocation that crosses one asks the page supplier to fill the window after
// the one it opens, so that the pages carving reaches next are mostly present
// while no more than two windows ahead of the carving point are made resident
// before they are needed. A chunk after the first asks for its first two
// windows at once; the first chunk does not, since a small compilation uses
// little of it.
using Page_supply::window_size;

char* carving_end(const chunk& c) { return c.base + c.size; }

// Asks the supplier to fill [FROM, FROM + LENGTH), clipped to the chunk C.
void populate_within(const chunk& c, char* from, std::size_t length) {
  Page_supply::populate_in_block(Page_supply::client::type_arena, c.base, c.size, from, length);
}

// The first window boundary of C above AT, or C's carving end.
char* stop_after(const chunk& c, const char* at) {
  auto offset = static_cast<std::size_t>(at - c.base);
  std::size_t next = (offset / window_size + 1) * window_size;
  return next >= c.size ? carving_end(c) : c.base + next;
}

// Starts carving the new chunk C into S.
void open_chunk_in(detail::open_chunk& s, const chunk& c, bool first) {
  s.cur = c.base;
  s.end = stop_after(c, c.base);
  if (!first) populate_within(c, c.base, 2 * window_size);
}

// At a window stop of the newest chunk, carving on to the stop above NEED
// (the end of the allocation that did not fit), and asks for the window after
// it.
bool open_next_window(detail::open_chunk& s, std::uintptr_t need) {
  if (s.cur == nullptr) return false;
  const chunk& c = chunks().back();
  if (s.end == carving_end(c)) return false;
  char* crossed = s.end;
  char* top = reinterpret_cast<char*>(need);
  s.end = stop_after(c, top > crossed ? top - 1 : crossed);
  populate_within(c, s.end, window_size);
  return true;
}

}  // namespace

namespace detail {

// Constant-initialised, so that the inline bump tests no guard.
constinit open_chunk current;

void* allocate_slow(std::size_t size, std::size_t align) {
  VIRLA_CHECK(align && (align & (align - 1)) == 0 && align <= 16,
              "Arena.allocate: alignment not a power of two up to 16");
  open_chunk& s = current;
  auto p = reinterpret_cast<std::uintptr_t>(s.cur);
  std::uintptr_t aligned = (p + align - 1) & ~(std::uintptr_t)(align - 1);
  auto top = [&] { return aligned + whole_words(size); };
  auto fits = [&] { return s.cur != nullptr && top() <= reinterpret_cast<std::uintptr_t>(s.end); };
  if (!fits() && !(open_next_window(s, top()) && fits())) {
    bool first = chunks().empty();
    chunk c = take_chunk(size, align);
    chunks().push_back(c);
    open_chunk_in(s, c, first);
    p = reinterpret_cast<std::uintptr_t>(c.base);
    aligned = (p + align - 1) & ~(std::uintptr_t)(align - 1);
    // An allocation larger than a window goes past the first stop at once.
    if (!fits()) open_next_window(s, top());
  }
  s.cur = reinterpret_cast<char*>(aligned + whole_words(size));
  s.used += size;
  unpoison(reinterpret_cast<void*>(aligned), size);
  return reinterpret_cast<void*>(aligned);
}

}  // namespace detail


std::size_t bytes_used() { return detail::current.used; }

mark position() {
  const detail::open_chunk& s = detail::current;
  return {chunks().size(), s.cur, s.end, s.used};
}

namespace {

// Gives a chunk's mapping back to the system.
void unmap_chunk(const chunk& c) {
  // The addresses may be mapped again by anyone: their poison goes first.
  unpoison(c.base, c.size);
#ifdef VIRLA_ARENA_ASAN
  __lsan_unregister_root_region(c.base, c.size);
#endif
  Page_supply::unmap(Page_supply::client::type_arena, c.base, c.size);
}

// Goes back to the mark M: the chunks made after it are kept as spares, or
// unmapped when UNMAP is set.
void go_back_to(const mark& m, bool unmap) {
  detail::open_chunk& s = detail::current;
  std::vector<chunk>& cs = chunks();
  VIRLA_CHECK(m.chunks <= cs.size() && m.used <= s.used,
              "Arena.release_to: a mark taken after a later release");
  // Newest first onto the spares, so that the oldest released chunk, the
  // first to be needed again, is taken back first.
  while (cs.size() > m.chunks) {
    if (unmap) {
      unmap_chunk(cs.back());
    } else {
      poison(cs.back().base, cs.back().size);
      spare_chunks().push_back(cs.back());
    }
    cs.pop_back();
  }
  s.cur = m.cur;
  s.end = m.end;
  s.used = m.used;
  if (s.cur) poison(s.cur, static_cast<std::size_t>(s.end - s.cur));
}

#ifdef VIRLA_ARENA_ASAN
// The chunks abandoned by give_back_to, never carved again.
std::vector<chunk>& abandoned_chunks() {
  static std::vector<chunk>* c = new std::vector<chunk>;
  return *c;
}

// Under AddressSanitizer, give_back_to leaves what was made after the mark
// as it is and never carves it again: its objects keep pointing at the heap
// blocks they own (the buffers of their vectors), so the leak checker, which
// scans the chunks (and skips poisoned memory), still finds those blocks.
void abandon_after(const mark& m) {
  detail::open_chunk& s = detail::current;
  std::vector<chunk>& cs = chunks();
  VIRLA_CHECK(m.chunks <= cs.size() && m.used <= s.used,
              "Arena.give_back_to: a mark taken after a later release");
  while (cs.size() > m.chunks) {
    abandoned_chunks().push_back(cs.back());
    cs.pop_back();
  }
  // The next allocation opens a chunk of its own.
  s.cur = nullptr;
  s.end = nullptr;
  s.used = m.used;
}
#endif

}  // namespace

void release_to(const mark& m) { go_back_to(m, false); }

void give_back_to(const mark& m) {
#ifdef VIRLA_ARENA_ASAN
  abandon_after(m);
#else
  go_back_to(m, true);
#endif
}

scratch_region::~scratch_region() {
  release();
  for (char* b : blocks_) ::operator delete(b);
}

void* scratch_region::allocate(std::size_t size, std::size_t align, void (*destroy)(void*)) {
  VIRLA_CHECK(align && (align & (align - 1)) == 0 && align <= 16,
              "Arena.scratch_region: alignment not a power of two up to 16");
  // operator new aligns a block for every node type.
  if (size > block_size) {
    large_.reserve(large_.size() + 1);
    made_.reserve(made_.size() + 1);
    char* p = static_cast<char*>(::operator new(size));
    large_.push_back(p);
    made_.emplace_back(p, destroy);
    return p;
  }
  if (blocks_.empty()) blocks_.push_back(static_cast<char*>(::operator new(block_size)));
  std::size_t at = (used_ + align - 1) & ~(align - 1);
  if (at + size > block_size) {
    if (++current_ == blocks_.size()) blocks_.push_back(static_cast<char*>(::operator new(block_size)));
    at = 0;
  }
  used_ = at + size;
  void* p = blocks_[current_] + at;
  unpoison(p, size);
  made_.emplace_back(p, destroy);
  return p;
}

void scratch_region::release() {
  for (std::size_t i = made_.size(); i-- > 0;) made_[i].second(made_[i].first);
  made_.clear();
  for (char* p : large_) ::operator delete(p);
  large_.clear();
  for (std::size_t b = 0; b < blocks_.size() && b <= current_; ++b) poison(blocks_[b], block_size);
  current_ = 0;
  used_ = 0;
}

}  // namespace Arena
