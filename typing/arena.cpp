#include "typing/arena.h"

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

// The first chunk faults its pages in as they are touched, because a small
// compilation, or one that stops at its first error, uses only part of it.
// A compilation that needs a second chunk writes every page of each new one
// soon after it is made, so a later chunk comes with its pages present: made
// ready by the page supplier while the one before was carved (see
// open_second_half), or mapped so on this thread when none is ready. Huge
// pages are not asked for: the compaction they start can stall far longer
// than the faults they save.
chunk map_chunk(std::size_t size, bool first) {
  void* m = Page_supply::shared().take(size, first ? Page_supply::pages::lazy : Page_supply::pages::present);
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
  std::size_t needed = (size + align + chunk_slack + page_size - 1) & ~(page_size - 1);
  return needed > planned ? needed : planned;
}

// A chunk for an allocation of SIZE bytes aligned to ALIGN: the most recently
// released spare when it is large enough, else a new mapping.
chunk take_chunk(std::size_t size, std::size_t align) {
  std::vector<chunk>& spares = spare_chunks();
  if (!spares.empty() && spares.back().size >= size + align + chunk_slack) {
    chunk c = spares.back();
    spares.pop_back();
    return c;
  }
  return map_chunk(next_chunk_size(size, align), chunks().empty());
}

// Carving a new chunk stops first halfway through it: the allocation that
// gets there asks the page supplier for the chunk after it (unless a spare
// will serve) and carves on to the end. The next chunk is then made ready
// while the second half is carved, and a compilation that ends in the first
// half of its newest chunk holds no chunk made ahead that it never uses.
char* halfway(const chunk& c) { return c.base + c.size / 2; }
char* carving_end(const chunk& c) { return c.base + c.size - chunk_slack; }

// At the halfway stop of the newest chunk, opens its second half.
bool open_second_half(detail::open_chunk& s) {
  if (s.cur == nullptr || s.end == carving_end(chunks().back())) return false;
  s.end = carving_end(chunks().back());
  if (spare_chunks().empty()) Page_supply::shared().prepare(planned_chunk_size(chunks().size()));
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
  auto fits = [&] { return s.cur != nullptr && aligned + whole_words(size) <= reinterpret_cast<std::uintptr_t>(s.end); };
  if (!fits() && !(open_second_half(s) && fits())) {
    chunk c = take_chunk(size, align);
    chunks().push_back(c);
    s.cur = c.base;
    s.end = halfway(c);
    p = reinterpret_cast<std::uintptr_t>(c.base);
    aligned = (p + align - 1) & ~(std::uintptr_t)(align - 1);
    // An allocation larger than half a chunk goes past the stop at once.
    if (!fits()) open_second_half(s);
  }
  s.cur = reinterpret_cast<char*>(aligned + whole_words(size));
  s.used += size;
  unpoison(reinterpret_cast<void*>(aligned), size);
  return reinterpret_cast<void*>(aligned);
}

}  // namespace detail

#ifdef VIRLA_ARENA_ASAN
// The guard is carved with the object and never unpoisoned. The object
// starts on a shadow granule (8 bytes): the shadow can mark the end of a
// granule unaddressable but not its start, so the guard is poisoned from the
// object's last byte on, whatever the object's size.
void* allocate_guarded(std::size_t size, std::size_t align, std::size_t guard) {
  constexpr std::size_t granule = 8;
  char* p = static_cast<char*>(detail::allocate_slow(size + guard, align < granule ? granule : align));
  poison(p + size, guard);
  return p;
}
#endif

std::size_t bytes_used() { return detail::current.used; }

mark position() {
  const detail::open_chunk& s = detail::current;
  return {chunks().size(), s.cur, s.end, s.used};
}

void release_to(const mark& m) {
  detail::open_chunk& s = detail::current;
  std::vector<chunk>& cs = chunks();
  VIRLA_CHECK(m.chunks <= cs.size() && m.used <= s.used,
              "Arena.release_to: a mark taken after a later release");
  // Newest first onto the spares, so that the oldest released chunk, the
  // first to be needed again, is taken back first.
  while (cs.size() > m.chunks) {
    poison(cs.back().base, cs.back().size);
    spare_chunks().push_back(cs.back());
    cs.pop_back();
  }
  s.cur = m.cur;
  s.end = m.end;
  s.used = m.used;
  if (s.cur) poison(s.cur, static_cast<std::size_t>(s.end - s.cur));
}

scratch_region::~scratch_region() {
  release();
  for (char* b : blocks_) ::operator delete(b);
}

void* scratch_region::allocate(std::size_t size, std::size_t align, void (*destroy)(void*)) {
  VIRLA_CHECK(size + align <= block_size, "Arena.scratch_region: a node larger than a block");
  VIRLA_CHECK(align && (align & (align - 1)) == 0 && align <= 16,
              "Arena.scratch_region: alignment not a power of two up to 16");
  // operator new aligns a block for every node type.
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
  for (std::size_t b = 0; b < blocks_.size() && b <= current_; ++b) poison(blocks_[b], block_size);
  current_ = 0;
  used_ = 0;
}

}  // namespace Arena
