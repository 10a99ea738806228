// GC parameters, statistics and the explicit collection primitives.
#pragma once

#include "runtime/dovo/mlvalues.h"

DOVO_BEGIN_DECLS

extern uintnat dovo_verb_gc;  // verbosity mask of the runtime log

void dovo_init_gc(uintnat minor_words, uintnat major_words, uintnat increment_words,
                  uintnat percent_free, uintnat percent_max);

// Normalisations of the parameters (sizes in words).
uintnat dovo_norm_heapincr(uintnat words);
uintnat dovo_norm_pfree(uintnat p);

// Run-time parameter letters: s (minor heap words), h (initial major heap
// words), i (increment words), o (space overhead), O (max overhead),
// l (stack limit), v (verbosity), each followed by "=" and a decimal or
// "0x" hexadecimal number that may end in k, M or G. Other characters are
// skipped. The values land in the dovo_init_* variables (and the verbosity
// mask) until dovo_init_gc is called with them.
extern uintnat dovo_init_minor_heap_wsz, dovo_init_heap_wsz, dovo_init_heap_chunk_sz,
    dovo_init_percent_free, dovo_init_max_percent_free, dovo_init_max_stack_wsz;
extern int dovo_parser_trace;
void dovo_parse_gc_params(const char* opt);
// Reads "VIRLARUNPARAM", or "DOVORUNPARAM" when the former is unset.
void dovo_read_gc_params_env(void);

Value dovo_gc_get(Value unit);
Value dovo_gc_set(Value control);
Value dovo_gc_stat(Value unit);
Value dovo_gc_quick_stat(Value unit);
Value dovo_gc_counters(Value unit);
Value dovo_gc_minor(Value unit);
Value dovo_gc_major(Value unit);
Value dovo_gc_full_major(Value unit);
Value dovo_gc_major_slice(Value howmuch);
Value dovo_gc_compaction(Value unit);

DOVO_END_DECLS
