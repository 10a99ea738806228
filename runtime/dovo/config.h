// Configuration constants of the runtime's memory manager: the limits of the
// value representation and the defaults of the run-time parameters.
#pragma once

// Page size of the page table (the in-heap test works on 4 KB pages).
#define Page_log 12
#define Page_size (1 << Page_log)

// Largest block size in words (the size field of a header has 22 bits).
#define Max_wosize 4194303u
// Largest block allocated in the minor heap, in words.
#define Max_young_wosize 256u

// Default run-time parameters (sizes in words).
#define Minor_heap_def 32768u
#define Init_heap_def 61440u
#define Heap_chunk_def 61440u
#define Percent_free_def 80u
#define Max_percent_free_def 500u
#define Max_stack_def 1048576u

// Bounds of the minor heap size, in words at start-up and in bytes for
// the GC control primitive.
#define Minor_heap_min 4096u
#define Minor_heap_max 268435456u

// The major heap grows by at least this many words, rounded to this step.
#define Heap_chunk_min 2048u
#define Heap_chunk_round 1024u

// Initial capacity of the gray-value stack, in entries.
#define Gray_vals_init 2048u

// Entries kept in reserve past the reference-table threshold.
#define Ref_table_reserve 256u
