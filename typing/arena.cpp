#include "typing/arena.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/check.h"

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

// Every chunk, kept reachable for leak checkers. The list is never
// destroyed: the leak checker runs after the static destructors at exit, and
// a chunk whose objects nothing global points to would be reported.
std::vector<char*>& chunks() {
  static std::vector<char*>* c = new std::vector<char*>;
  return *c;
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
  if (s.cur == nullptr || aligned + size > reinterpret_cast<std::uintptr_t>(s.end)) {
    std::size_t n = size + align > chunk_size ? size + align : chunk_size;
    char* c = static_cast<char*>(std::malloc(n));
    if (!c) throw std::bad_alloc();
    chunks().push_back(c);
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

}  // namespace detail

std::size_t bytes_used() { return detail::current.used; }

mark position() {
  const detail::open_chunk& s = detail::current;
  return {chunks().size(), s.cur, s.end, s.used};
}

void release_to(const mark& m) {
  detail::open_chunk& s = detail::current;
  std::vector<char*>& cs = chunks();
  VIRLA_CHECK(m.chunks <= cs.size() && m.used <= s.used,
              "Arena.release_to: a mark taken after a later release");
  while (cs.size() > m.chunks) {
    std::free(cs.back());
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
