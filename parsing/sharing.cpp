// Opening and closing the sharing of the syntax tree's process tables (see
// sharing.h): the flag and the lock the mutating entry points test, the
// reader's arena, and the arrays that growths leave behind while sharing.
#include "parsing/sharing.h"

#include <sched.h>

#include <new>
#include <vector>

#include "common/check.h"
#include "parsing/parsetree.h"
#include "utils/lexing.h"

namespace Parsetree {

bool sharing_open = false;
constinit spin_lock tables_lock;

// A holder keeps the lock for a few dozen instructions, unless its thread
// is preempted: after a while the waiter lets the holder's thread run.
void spin_lock::wait_until_free() const {
  for (int spins = 0; held_.load(std::memory_order_relaxed); ++spins) {
    if (spins < 1000) {
      asm volatile("pause");
    } else {
      sched_yield();
    }
  }
}

namespace {
// Arrays a growth replaced while a reader may still index them.
std::vector<void*>& retired() {
  static auto* r = new std::vector<void*>;  // never destroyed: freed by end_sharing
  return *r;
}

// The arena of the reader's nodes: never cleared, so that they stay valid
// for the rest of the process, and reused by every sharing after the first.
Arena& reader_arena() {
  static Arena* a = new Arena;  // never destroyed, like the trees in it
  return *a;
}
}  // namespace

void retire_storage(void* p) { retired().push_back(p); }

void begin_sharing() {
  VIRLA_CHECK(!sharing_open, "sharing: already open");
  VIRLA_CHECK(current_arena == &the_arena.arena, "sharing: the reader's thread has another arena");
  current_arena = &reader_arena();
  Lexing::share_names(true);
  sharing_open = true;
}

void end_sharing() {
  VIRLA_CHECK(sharing_open, "sharing: not open");
  VIRLA_CHECK(current_arena == &reader_arena(), "sharing: closed on another thread than the one that opened it");
  sharing_open = false;
  Lexing::share_names(false);
  current_arena = &the_arena.arena;
  for (void* p : retired()) ::operator delete(p);
  retired().clear();
}

}  // namespace Parsetree
