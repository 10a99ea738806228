// The minor heap, the reference table and minor collection (promotion).
#pragma once

#include "runtime/dovo/memory.h"

DOVO_BEGIN_DECLS

extern char* dovo_young_ptr;    // header of the newest block; end when empty
extern char* dovo_young_limit;  // lowest value dovo_young_ptr may take
extern asize_t dovo_minor_heap_size;  // bytes

extern Value** dovo_ref_table_ptr;
extern Value** dovo_ref_table_limit;

extern int dovo_in_minor_collection;
extern int dovo_force_major_slice;  // set by dovo_urge_major_slice

extern double dovo_stat_minor_words;
extern double dovo_stat_promoted_words;
extern intnat dovo_stat_minor_collections;

void dovo_set_minor_heap_size(asize_t bytes);
void dovo_empty_minor_heap(void);
void dovo_minor_collection(void);
Value dovo_check_urgent_gc(Value root);
void dovo_urge_major_slice(void);
// Called when an append reaches dovo_ref_table_limit.
void dovo_realloc_ref_table(void);
// Promotes v into *p (and, through the to-do list, what it reaches once
// dovo_oldify_mopup runs).
void dovo_oldify_one(Value v, Value* p);
void dovo_oldify_mopup(void);
// dovo_oldify_one on every slot of [bottom, top) that holds a young block,
// in one promotion: the interpreter stack, where most slots are old.
void dovo_oldify_range(Value* bottom, Value* top);

// Runs a minor collection, then carves a block of wosize words (at most
// 256) from the emptied minor heap.
Value dovo_alloc_small_after_collection(mlsize_t wosize, tag_t tag);

// dovo_alloc_small with its common path in the caller: a pointer decrement
// and a compare; the collection that a full minor heap needs stays out of
// line. The caller fills every field before the next allocation.
static inline Value dovo_alloc_small_inline(mlsize_t wosize, tag_t tag) {
  char* p = dovo_young_ptr - Bsize_wsize(Whsize_wosize(wosize));
  if (__builtin_expect(p < dovo_young_limit, 0)) return dovo_alloc_small_after_collection(wosize, tag);
  dovo_young_ptr = p;
  *(BlockHeader*)p = Make_header(wosize, tag, Dovo_black);
  return Val_hp(p);
}

static inline void dovo_ref_table_add(Value* fp) {
  *dovo_ref_table_ptr++ = fp;
  if (dovo_ref_table_ptr >= dovo_ref_table_limit) dovo_realloc_ref_table();
}

DOVO_END_DECLS
