// The interpreter's stack: allocation, growth by doubling up to the limit,
// and the limit itself.

#include <stdlib.h>
#include <string.h>

#include "runtime/dovo/fail.h"
#include "runtime/dovo/gc.h"
#include "runtime/dovo/memory.h"
#include "runtime/dovo/stacks.h"
#include "runtime/dovo/sys.h"

// The stack grows down from dovo_stack_high towards dovo_stack_low, and dovo_extern_sp is the
// lowest word in use.
Value* dovo_stack_low;
Value* dovo_stack_high;
Value* dovo_stack_threshold;
Value* dovo_extern_sp;
Value* dovo_trapsp;
Value* dovo_trap_barrier;
uintnat dovo_max_stack_size;

void dovo_init_stack(uintnat max_words) {
  dovo_stack_low = (Value*)dovo_stat_alloc(Bsize_wsize(Initial_stack_words));
  dovo_stack_high = dovo_stack_low + Initial_stack_words;
  dovo_stack_threshold = dovo_stack_low + Stack_threshold;
  dovo_extern_sp = dovo_stack_high;
  // The high end also marks the end of the trap chain, which the relocation loop in
  // dovo_grow_stack relies on.
  dovo_trapsp = dovo_stack_high;
  dovo_trap_barrier = dovo_stack_high + 1;
  dovo_max_stack_size = max_words;
  dovo_gc_message(0x08, "Initial stack limit: %luk bytes\n",
                  max_words / 1024 * sizeof(Value));
}

uintnat dovo_stack_usage(void) { return dovo_stack_high - dovo_extern_sp; }

// Always doubles at least once. With 4096 words, 4000 in use and 5000 required, it passes 8192 and
// stops at 16384.
void dovo_grow_stack(uintnat required) {
  asize_t size = dovo_stack_high - dovo_stack_low;
  do {
    // The limit is compared with the size before doubling, so the new size may lie above it.
    if (size >= dovo_max_stack_size) dovo_raise_stack_overflow();
    size *= 2;
  } while (size < dovo_stack_usage() + required);
  dovo_gc_message(0x08, "Growing stack to %luk bytes\n", size * sizeof(Value) / 1024);

  Value* new_low = (Value*)dovo_stat_alloc(Bsize_wsize(size));
  Value* new_high = new_low + size;
  asize_t used = dovo_stack_high - dovo_extern_sp;
  memcpy(new_high - used, dovo_extern_sp, Bsize_wsize(used));

  // Every word keeps its distance from the high end; pointers into the
  // stack move by the difference of the high ends.
  intnat shift = new_high - dovo_stack_high;
  dovo_trapsp += shift;
  dovo_trap_barrier += shift;
  // dovo_trapsp already points into the new copy, and each link is moved before it is followed, so
  // the walk stays in the new block.
  for (Value* p = dovo_trapsp; p < new_high; p = Trap_link(p)) Trap_link(p) += shift;
  // Any pointer into the old stack that is not adjusted here is dangling from now on.
  dovo_stat_free(dovo_stack_low);
  dovo_stack_low = new_low;
  dovo_stack_high = new_high;
  dovo_stack_threshold = new_low + Stack_threshold;
  dovo_extern_sp += shift;
}

// required is a tagged count of words, not bytes.
Value dovo_ensure_stack_capacity(Value required) {
  asize_t req = Long_val(required);
  if (dovo_extern_sp - req < dovo_stack_low) dovo_grow_stack(req);
  return Val_unit;
}

void dovo_change_max_stack_size(uintnat new_max) {
  asize_t size = dovo_stack_usage() + Stack_threshold;
  // The limit never drops below what is in use plus Stack_threshold, so asking for 0 sets exactly
  // that sum.
  if (new_max < size) new_max = size;
  if (new_max != dovo_max_stack_size)
    dovo_gc_message(0x08, "Changing stack limit to %luk bytes\n",
                    new_max * sizeof(Value) / 1024);
  dovo_max_stack_size = new_max;
}
