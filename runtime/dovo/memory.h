// The major heap's chunks and page table, allocation in the major heap, the
// store barriers, memory held outside the heap and the registration of C
// local variables as roots.
#pragma once

#include "runtime/dovo/mlvalues.h"

DOVO_BEGIN_DECLS

// ---- Chunks ----------------------------------------------------------------
// A chunk is addressed by its usable part (page-aligned); the 16-byte chunk
// header just before it holds the malloc'd block, the compaction allocation
// counter, the usable size in bytes and the next chunk by address.
typedef struct ChunkHead {
  void* block;
  asize_t alloc;
  asize_t size;
  char* next;
} ChunkHead;
#define Chunk_head(c) (((ChunkHead*)(c)) - 1)
#define Chunk_block(c) (Chunk_head(c)->block)
#define Chunk_alloc(c) (Chunk_head(c)->alloc)
#define Chunk_size(c) (Chunk_head(c)->size)
#define Chunk_next(c) (Chunk_head(c)->next)

extern char* dovo_heap_start;   // first chunk by address (list head)
extern char* dovo_heap_end;     // highest end over all chunks
extern unsigned char* dovo_page_table;  // indexed by absolute page number
extern uintnat dovo_page_low, dovo_page_high;  // covered pages [low, high)
extern asize_t dovo_stat_heap_size;      // bytes in all chunks
extern asize_t dovo_stat_top_heap_size;  // largest heap size reached
extern intnat dovo_stat_heap_chunks;

extern char* dovo_young_start;
extern char* dovo_young_end;

static inline int Is_in_heap(const void* a) {
  uintptr_t p = (uintptr_t)a;
  return p >= (uintptr_t)dovo_heap_start && p < (uintptr_t)dovo_heap_end &&
         dovo_page_table[p >> Page_log] != 0;
}
// The tests below take block pointers (or any address): test Is_block first.
static inline int Is_young(Value v) {
  return (char*)v > dovo_young_start && (char*)v < dovo_young_end;
}
static inline int Is_in_heap_or_young(Value v) { return Is_young(v) || Is_in_heap((void*)v); }
static inline int Is_atom(Value v) {
  return (uintptr_t)v > (uintptr_t)&dovo_atom_table[0] &&
         (uintptr_t)v <= (uintptr_t)&dovo_atom_table[256];
}
// The static data of a native program: its units' structured constants and
// global blocks, values that are never collected. dovo_static_data_segments
// lists (start, end) pairs of the units' data, ended by a null start, and
// [start, end) bounds them all; a bytecode program has none.
extern char* dovo_static_data_start;
extern char* dovo_static_data_end;
extern char** dovo_static_data_segments;
int dovo_in_static_segment(const void* a);
static inline int Is_in_static_data(Value v) {
  return (char*)v >= dovo_static_data_start && (char*)v < dovo_static_data_end && dovo_in_static_segment((void*)v);
}
static inline int Is_in_value_area(Value v) { return Is_in_heap_or_young(v) || Is_atom(v) || Is_in_static_data(v); }

char* dovo_alloc_heap_chunk(asize_t bytes);
void dovo_free_heap_chunk(char* chunk);
int dovo_add_heap_chunk(char* chunk);
void dovo_shrink_heap(char* chunk);
// Rounds a chunk request in bytes: 8192 at least, else a multiple of 4096.
asize_t dovo_round_heap_chunk_size(asize_t bytes);

// ---- Allocation in the major heap and store barriers -------------------
Value dovo_alloc_shr(mlsize_t wosize, tag_t tag);
void dovo_initialize(Value* fp, Value v);
void dovo_modify(Value* fp, Value v);

#define Store_field(block, offset, val)               \
  do {                                                \
    mlsize_t dovo__off = (offset);                    \
    Value dovo__val = (val);                          \
    dovo_modify(&Field((block), dovo__off), dovo__val); \
  } while (0)

// ---- Memory outside the heap -------------------------------------------
void* dovo_stat_alloc(asize_t bytes);
void dovo_stat_free(void* p);
void* dovo_stat_resize(void* p, asize_t bytes);
void dovo_alloc_dependent_memory(mlsize_t bytes);
void dovo_free_dependent_memory(mlsize_t bytes);
void dovo_adjust_gc_speed(mlsize_t used, mlsize_t max);

// ---- Local roots -----------------------------------------------------------
typedef struct LocalRootsFrame {
  struct LocalRootsFrame* next;
  intnat ntables;
  intnat nitems;
  Value* tables[5];
} LocalRootsFrame;

extern LocalRootsFrame* dovo_local_roots;

// Global roots: addresses of C variables holding values.
void dovo_register_global_root(Value* r);
void dovo_remove_global_root(Value* r);

DOVO_END_DECLS

// Local-root macros. DOVOparamN registers the function's Value parameters,
// DOVOlocalN declares and registers Value locals (initialised to unit),
// DOVOreturn / DOVOreturnT / DOVOreturn0 restore the chain and return.
// Every function that uses them must leave through a DOVOreturn form.
#define DOVOparam0() LocalRootsFrame* dovo__frame_head = dovo_local_roots

#define DOVO__frame(name, n, ...) \
  LocalRootsFrame name = {dovo_local_roots, n, 1, {__VA_ARGS__}}; \
  dovo_local_roots = &name

#define DOVOxparam1(a) DOVO__frame(dovo__roots_##a, 1, &(a))
#define DOVOxparam2(a, b) DOVO__frame(dovo__roots_##a, 2, &(a), &(b))
#define DOVOxparam3(a, b, c) DOVO__frame(dovo__roots_##a, 3, &(a), &(b), &(c))
#define DOVOxparam4(a, b, c, d) DOVO__frame(dovo__roots_##a, 4, &(a), &(b), &(c), &(d))
#define DOVOxparam5(a, b, c, d, e) \
  DOVO__frame(dovo__roots_##a, 5, &(a), &(b), &(c), &(d), &(e))
// An array of n Values registered as one table.
#define DOVOxparamN(arr, n)                                              \
  LocalRootsFrame dovo__roots_##arr = {dovo_local_roots, 1, (intnat)(n), {(arr)}}; \
  dovo_local_roots = &dovo__roots_##arr

#define DOVOparam1(a) DOVOparam0(); DOVOxparam1(a)
#define DOVOparam2(a, b) DOVOparam0(); DOVOxparam2(a, b)
#define DOVOparam3(a, b, c) DOVOparam0(); DOVOxparam3(a, b, c)
#define DOVOparam4(a, b, c, d) DOVOparam0(); DOVOxparam4(a, b, c, d)
#define DOVOparam5(a, b, c, d, e) DOVOparam0(); DOVOxparam5(a, b, c, d, e)

#define DOVOlocal1(a) Value a = Val_unit; DOVOxparam1(a)
#define DOVOlocal2(a, b) Value a = Val_unit, b = Val_unit; DOVOxparam2(a, b)
#define DOVOlocal3(a, b, c) Value a = Val_unit, b = Val_unit, c = Val_unit; DOVOxparam3(a, b, c)
#define DOVOlocal4(a, b, c, d) \
  Value a = Val_unit, b = Val_unit, c = Val_unit, d = Val_unit; DOVOxparam4(a, b, c, d)
#define DOVOlocal5(a, b, c, d, e)                                          \
  Value a = Val_unit, b = Val_unit, c = Val_unit, d = Val_unit, e = Val_unit; \
  DOVOxparam5(a, b, c, d, e)
#define DOVOlocalN(arr, n)                                   \
  Value arr[n];                                              \
  for (mlsize_t dovo__i = 0; dovo__i < (n); dovo__i++) arr[dovo__i] = Val_unit; \
  DOVOxparamN(arr, n)

#define DOVOdrop() (dovo_local_roots = dovo__frame_head)
#define DOVOreturn0()                     \
  do {                                    \
    dovo_local_roots = dovo__frame_head;  \
    return;                               \
  } while (0)
#define DOVOreturnT(type, result)         \
  do {                                    \
    type dovo__result = (result);         \
    dovo_local_roots = dovo__frame_head;  \
    return dovo__result;                  \
  } while (0)
#define DOVOreturn(result) DOVOreturnT(Value, result)
