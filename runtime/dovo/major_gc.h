// The incremental mark-and-sweep collector of the major heap.
#pragma once

#include "runtime/dovo/memory.h"

#define Phase_mark 0
#define Phase_sweep 1
#define Phase_idle 2

#define Subphase_main 10
#define Subphase_weak1 11
#define Subphase_weak2 12
#define Subphase_final 13

DOVO_BEGIN_DECLS

extern int dovo_gc_phase;
extern int dovo_gc_subphase;
extern char* dovo_gc_sweep_hp;
extern uintnat dovo_allocated_words;
extern double dovo_extra_heap_resources;
extern uintnat dovo_dependent_size, dovo_dependent_allocated;
extern uintnat dovo_percent_free;
extern asize_t dovo_major_heap_increment;  // bytes
extern double dovo_stat_major_words;
extern intnat dovo_stat_major_collections;
extern uintnat dovo_fl_size_at_phase_change;

// The colour of a block just taken from the free list at hp.
static inline color_t dovo_allocation_color(void* hp) {
  if (dovo_gc_phase == Phase_mark ||
      (dovo_gc_phase == Phase_sweep && (char*)hp >= dovo_gc_sweep_hp))
    return Dovo_black;
  return Dovo_white;
}

void dovo_init_major_heap(asize_t bytes);
intnat dovo_major_slice(intnat howmuch);
void dovo_complete_major_cycle(void);
void dovo_start_major_cycle(void);
void dovo_darken(Value v, Value* p);
void dovo_darken_all_roots(void);
// Grows the heap by at least `wosize` + 1 words: the new chunk's free
// blocks, or null when no memory was available.
BlockHeader* dovo_grow_heap(mlsize_t wosize);

DOVO_END_DECLS
