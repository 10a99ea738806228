// Pages of anonymous mappings filled ahead of need.
//
// The compilers take their large blocks of memory (the type arena's chunks,
// the syntax tree's blocks, large pieces of marshalled output) as anonymous
// mappings, and the kernel fills each page of a fresh mapping when it is
// first written: a few microseconds a page, a sizeable part of a large
// compilation's time. A supplier takes that
// work off the compiler's thread. The compiler maps its memory itself, with
// no pages, and names the range just ahead of its allocation point; a
// background thread then asks the kernel to fill that range's page tables
// (madvise with MADV_POPULATE_WRITE), which writes nothing, so it is safe on
// memory the compiler already uses, and a race with the compiler's own fault
// of the same page is harmless. Each client has one slot: a newer range
// replaces one not yet served, so what is made resident ahead of need stays
// within the few windows the callers name, whatever the timing.
//
// A caller never waits to ask: it publishes its range only when it gets the
// supplier's lock at once, and the thread holds that lock only to pick a
// range up. Memory that was named is given back through unmap, which first
// withdraws its range (waiting, if need be, for a fill of it under way), so
// that the thread never fills addresses that another mapping may take. Where no thread can be started, the supplier is made without
// one, or the kernel lacks the populate request (EINVAL), nothing is asked
// for and pages fault in as they are touched. The shared supplier is never
// destroyed and its thread never joined: the process ends without waiting
// for it, and a child started by posix_spawn (the only way the tool-chain
// starts commands) executes a new program at once and never runs the
// supplier's code.
#pragma once

#include <cstddef>

namespace Page_supply {

// How a fresh mapping gets its pages: as they are first touched, or all at
// once before it is returned.
enum class pages { lazy, present };

// A fresh zero-filled, private, readable and writable anonymous mapping of
// SIZE bytes (rounded up to whole pages), or null when the system has no
// room for it.
void* map(std::size_t size, pages fill);

// The callers that name ranges ahead, each with a slot of its own: the
// type arena, the syntax tree's blocks, and the pieces of marshalled output.
enum class client { type_arena, syntax_tree, output };
inline constexpr int client_count = 3;

class supplier {
 public:
  // Where the ranges asked for are filled: nowhere, or on a thread started
  // at the first request.
  enum class ahead { none, on_thread };
  explicit supplier(ahead where);
  // Stops and joins the thread.
  ~supplier();
  supplier(const supplier&) = delete;
  supplier& operator=(const supplier&) = delete;

  // Asks for the pages of [BEGIN, BEGIN + LENGTH) to be filled, in place of
  // WHO's range not yet served. Dropped when the thread holds the lock at
  // that moment: the caller names its next range soon after.
  void populate(client who, void* begin, std::size_t length);

  // Withdraws what WHO asked for in [BEGIN, BEGIN + LENGTH) before the caller
  // unmaps it: a range not yet served is dropped, and a fill of that memory
  // under way is waited for. Once it returns, the thread touches nothing
  // there, so the addresses can be unmapped and mapped again by anyone.
  void withdraw(client who, const void* begin, std::size_t length);

  // Whether ranges are being filled on a thread of their own (false until
  // the first request, where the thread could not start, and once the
  // kernel refused the populate request).
  bool has_thread() const;

  struct state;

 private:
  state* s_;
};

// The process's supplier, shared by every caller and never destroyed.
supplier& shared();

// The callers carve their blocks in windows of this size: the allocation
// that opens a window names the one after it, so that no more than two
// windows ahead of the carving point are made resident before they are
// needed.
inline constexpr std::size_t window_size = std::size_t(512) << 10;

// Asks the shared supplier, for WHO, to fill [FROM, FROM + LENGTH) clipped
// to the block [BASE, BASE + SIZE).
void populate_in_block(client who, const void* base, std::size_t size, const void* from, std::size_t length);

// SIZE rounded up to whole pages.
std::size_t whole_pages(std::size_t size);

// Gives back a mapping of SIZE bytes made by map for WHO: its range is
// withdrawn from the shared supplier first, then unmapped.
void unmap(client who, void* m, std::size_t size);

}  // namespace Page_supply
