// Zero-filled anonymous mappings made ready ahead of need.
//
// The compilers take their large blocks of memory (the type arena's chunks,
// the syntax tree's blocks, the parser's stack regions) as anonymous
// mappings, and the kernel fills each page of a fresh mapping when it is
// first written, or all of them at once when asked to populate it: a few
// microseconds a page, a sizeable part of a large compilation's time. A
// supplier takes that work off the compiler's thread. A caller names the
// size it will want next; a background thread then maps one of that size
// and writes every page of it, so that the caller's next take of that size
// finds it ready. At most one mapping of each size is prepared ahead, and
// the memory the caller sees is what it would have mapped itself:
// zero-filled, private, readable and writable.
//
// Where no thread can be started, or the supplier is made without one,
// every mapping is made on the caller's thread, as a plain mmap would.
// Threads only map and write fresh memory of their own until it is handed
// over under the supplier's lock, so nothing the callers hold is ever
// touched by another thread. The shared supplier is never destroyed and its
// thread never joined: the process ends without waiting for it, and a child
// started by posix_spawn (the only way the tool-chain starts commands)
// executes a new program at once and never runs the supplier's code.
#pragma once

#include <cstddef>

namespace Page_supply {

// How a mapping made on the caller's thread gets its pages: as they are
// first touched, or all at once before it is returned.
enum class pages { lazy, present };

class supplier {
 public:
  // Where the mappings asked for ahead are made: nowhere (every mapping is
  // made on the caller's thread), or on a thread started at the first
  // request.
  enum class ahead { none, on_thread };
  explicit supplier(ahead where);
  // Stops and joins the thread and gives back the mappings not taken.
  ~supplier();
  supplier(const supplier&) = delete;
  supplier& operator=(const supplier&) = delete;

  // Asks for a mapping of SIZE bytes (rounded up to whole pages) to be made
  // ready ahead, unless one of that size is on its way already (or the
  // thread holds the supplier's lock at that moment: nothing ever waits).
  void prepare(std::size_t size);
  // A mapping of SIZE bytes made ready ahead, or null if none of that size
  // is ready (one still on its way is then given up: a caller asks for the
  // one after the mapping it makes itself) or the thread holds the lock.
  void* take_ready(std::size_t size);
  // As take_ready, but when none is ready the mapping is made on the
  // caller's thread with its pages as FILL says. Null when the system has no
  // room for it.
  void* take(std::size_t size, pages fill);

  // Whether mappings are being prepared on a thread of their own (false
  // until the first request ahead, and where the thread could not start).
  bool has_thread() const;

  struct state;

 private:
  state* s_;
};

// The process's supplier, shared by every caller and never destroyed.
supplier& shared();

// SIZE rounded up to whole pages.
std::size_t whole_pages(std::size_t size);

}  // namespace Page_supply
