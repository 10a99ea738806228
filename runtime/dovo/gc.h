// Internal services of the memory manager shared by its modules and its
// tests: the field visitor, the heap verifier and the stress mode.
#pragma once

#include "runtime/dovo/roots.h"

DOVO_BEGIN_DECLS

DOVO_END_DECLS

#ifdef __cplusplus
// Applies f (a scanning_action or any callable taking the field's value and
// its address) to every field of the block v that holds a Value, in order:
// none for tags No_scan_tag and above, every field otherwise (closures
// included: their code pointers are outside the heap and ignored by every
// action). This is the one place that knows which words of a block are
// values; promotion, marking, compaction and the verifier all go through
// it, and the collectors' loops inline it with their action.
// The header is passed apart for callers (compaction) that have overwritten
// it while they work.
template <typename Action>
inline void dovo_visit_block_fields(Value v, BlockHeader hd, Action&& f) {
  if (Tag_hd(hd) >= No_scan_tag) return;
  mlsize_t sz = Wosize_hd(hd);
  for (mlsize_t i = 0; i < sz; i++) f(Field(v, i), &Field(v, i));
}
template <typename Action>
inline void dovo_visit_fields(Value v, Action&& f) {
  dovo_visit_block_fields(v, Hd_val(v), f);
}
#endif

DOVO_BEGIN_DECLS

// The heap verifier: checks every chunk, the free list, the page table and
// the reference table; prints a message naming the address and aborts on
// the first fault.
void dovo_verify_heap(const char* where);
// Returns the number of faults found instead of aborting (for tests).
intnat dovo_verify_heap_count(const char* where);

// Stress mode: a tiny minor heap, a major slice at every minor collection,
// compaction at the end of every cycle and the verifier after each step.
// Read from the environment variable "VIRLA_GC_STRESS" at dovo_init_gc.
extern int dovo_gc_stress;
// Checking mode: the verifier after every collection, without the rest of
// the stress mode ("VIRLA_GC_CHECK=1" at dovo_init_gc; on in stress mode).
extern int dovo_gc_check;
void dovo_set_gc_stress(int on);

// Logs through the runtime log when the level shares a bit with dovo_verb_gc.
void dovo_gc_message(int level, const char* fmt, uintnat arg);

DOVO_END_DECLS
