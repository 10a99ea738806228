// The address-ordered free list of the major heap (next-fit allocation,
// merging of neighbours during sweeping).
#pragma once

#include "runtime/dovo/mlvalues.h"

DOVO_BEGIN_DECLS

extern asize_t dovo_fl_cur_size;  // whole words of all free blocks

// The header address of a block of `wosize` words taken from the free list
// (the caller writes the header), or null.
BlockHeader* dovo_freelist_allocate(mlsize_t wosize);
// Adds a chain of blue blocks (a new chunk's, linked through field 0).
void dovo_freelist_add(BlockHeader* hp);
// Gives a dead block to the free list; returns the address after it.
BlockHeader* dovo_freelist_merge(BlockHeader* hp);
void dovo_make_free_blocks(Value* p, mlsize_t whsize, int do_merge);
void dovo_freelist_reset(void);
void dovo_freelist_init_merge(void);
// For the heap verifier: first free block (by its value address) or 0.
Value dovo_freelist_first(void);
// Sweeping found the free block bp: it becomes the merge cursor.
void dovo_freelist_set_merge(Value bp);

DOVO_END_DECLS
