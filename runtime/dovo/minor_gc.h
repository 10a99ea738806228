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

static inline void dovo_ref_table_add(Value* fp) {
  *dovo_ref_table_ptr++ = fp;
  if (dovo_ref_table_ptr >= dovo_ref_table_limit) dovo_realloc_ref_table();
}

DOVO_END_DECLS
