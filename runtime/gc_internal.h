// Private declarations of the memory manager: what its modules share and
// the services it takes from its neighbours in the runtime (raising
// exceptions, calling closures, the interpreter's stack and global data).
// The neighbours define these; gc.cpp holds fall-backs that let the memory
// manager run on its own, for instance in its unit tests.
#pragma once

#include "runtime/dovo/alloc.h"
#include "runtime/dovo/compact.h"
#include "runtime/dovo/finalise.h"
#include "runtime/dovo/freelist.h"
#include "runtime/dovo/gc.h"
#include "runtime/dovo/gc_ctrl.h"
#include "runtime/dovo/globroots.h"
#include "runtime/dovo/major_gc.h"
#include "runtime/dovo/minor_gc.h"
#include "runtime/dovo/roots.h"
#include "runtime/dovo/weak.h"

DOVO_BEGIN_DECLS

[[noreturn]] void dovo_raise_out_of_memory(void);
[[noreturn]] void dovo_invalid_argument(const char* msg);
[[noreturn]] void dovo_fatal_error(const char* msg);
Value dovo_callback(Value closure, Value arg);
void dovo_change_max_stack_size(uintnat words);

extern Value* dovo_extern_sp;
extern Value* dovo_stack_high;
extern Value dovo_global_data;
extern uintnat dovo_max_stack_size;
extern volatile int dovo_something_to_do;

// The overhead estimate 100 * free / (heap - free), capped at 1000000.
uintnat dovo_overhead_estimate(double free_words, double heap_words);

// Creates the page table for the first chunk; -1 when out of memory.
int dovo_page_table_init(char* chunk);

// Keeps a chunk ready, its pages mapped, for the heap's next growth when
// one is to be expected (the major slice calls it, so that no minor
// collection allocates a chunk or faults its pages in);
// dovo_release_heap_reserve frees that chunk and waits for the next growth.
void dovo_prepare_heap_growth(void);
void dovo_release_heap_reserve(void);

// The recorded fields of the reference table: [*base, *ptr).
void dovo_ref_table_bounds(Value*** base, Value*** ptr);

// Runs the verifier when checking is on.
void dovo_gc_checkpoint(const char* where);

// The free list's next-fit cursor: the free block before the one the next
// allocation looks at first.
extern Value dovo_fl_prev;

DOVO_END_DECLS
