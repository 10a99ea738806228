// The major heap's chunks, the page table, allocation in the major heap,
// the store barriers and memory held outside the heap.
//
// The heap is a list of malloc'd chunks in address order. Each chunk's usable
// part starts on a page boundary and is preceded by its 16-byte chunk head.
// The page table has one byte per 4 KB page over a contiguous range of page
// numbers and answers the in-heap test; it is indexed by absolute page number
// (the pointer is offset by the lowest covered page).
//
// A minor collection must not take page faults: the first write to a page
// the process has never touched makes the kernel find and clear a page,
// which usually costs microseconds but now and then most of a millisecond.
// Promotion writes into the heap's free blocks, so once the heap has had to
// grow, or when the free list is about to run out, the major slice keeps
// one chunk of the increment's size in reserve, outside the heap:
// allocated, covered by the page table (the table grows there, not in the
// pause) and with each of its pages written once. The next growth adds the
// reserve to the heap instead of allocating, and the slice after it
// prepares another. Compaction gives the reserve back: a heap just
// compacted has room to spare. Other chunks (the initial one, those of
// large blocks, one needed when no reserve fits) are not touched ahead:
// memory the program may never use stays unmapped.
#include <stdlib.h>

#include "runtime/gc_internal.h"

extern "C" {

char* dovo_heap_start = nullptr;
char* dovo_static_data_start = nullptr;
char* dovo_static_data_end = nullptr;
char** dovo_static_data_segments = nullptr;

int dovo_in_static_segment(const void* a) {
  if (dovo_static_data_segments == nullptr) return 0;
  for (char** s = dovo_static_data_segments; s[0] != nullptr; s += 2)
    if ((const char*)a >= s[0] && (const char*)a < s[1]) return 1;
  return 0;
}
char* dovo_heap_end = nullptr;
unsigned char* dovo_page_table = nullptr;
uintnat dovo_page_low = 0, dovo_page_high = 0;
asize_t dovo_stat_heap_size = 0;
asize_t dovo_stat_top_heap_size = 0;
intnat dovo_stat_heap_chunks = 0;

void* dovo_stat_alloc(asize_t bytes) {
  void* p = malloc(bytes);
  if (p == nullptr && bytes != 0) dovo_raise_out_of_memory();
  return p;
}

void dovo_stat_free(void* p) { free(p); }

void* dovo_stat_resize(void* p, asize_t bytes) {
  void* q = realloc(p, bytes);
  if (q == nullptr) dovo_raise_out_of_memory();
  return q;
}

// Mallocs bytes + one page and returns the address A such that A + 16 is a
// page boundary inside the block; the raw block goes to *block.
static char* aligned_malloc(asize_t bytes, void** block) {
  if (bytes > (asize_t)-1 - Page_size) return nullptr;
  char* raw = (char*)malloc(bytes + Page_size);
  if (raw == nullptr) return nullptr;
  *block = raw;
  uintptr_t a = ((uintptr_t)raw + sizeof(ChunkHead)) & ~(uintptr_t)(Page_size - 1);
  return (char*)(a + Page_size - sizeof(ChunkHead));
}

char* dovo_alloc_heap_chunk(asize_t bytes) {
  void* block;
  char* mem = aligned_malloc(bytes + sizeof(ChunkHead), &block);
  if (mem == nullptr) return nullptr;
  char* chunk = mem + sizeof(ChunkHead);
  Chunk_block(chunk) = block;
  Chunk_size(chunk) = bytes;
  Chunk_alloc(chunk) = 0;
  Chunk_next(chunk) = nullptr;
  return chunk;
}

void dovo_free_heap_chunk(char* chunk) { free(Chunk_block(chunk)); }

asize_t dovo_round_heap_chunk_size(asize_t bytes) {
  if (bytes < 2 * Page_size) return 2 * Page_size;
  return (bytes + Page_size - 1) & ~(asize_t)(Page_size - 1);
}

// The table as malloc returned it (dovo_page_table is offset by the lowest
// covered page).
static unsigned char* page_table_raw = nullptr;

// The highest page number plus one of the 32-bit address space.
static const uintnat page_space_end = (uintnat)1 << (32 - Page_log);

// Extends the page table to cover pages [lo, hi); false when out of memory
// (the old table is kept). A table that must grow grows by at least half its
// size on the side where it grows, so that a heap growing chunk by chunk
// (malloc hands out successive chunks next to each other, downwards or
// upwards) copies the table a logarithmic number of times, not once a chunk.
static bool page_table_cover(uintnat lo, uintnat hi) {
  if (dovo_page_table != nullptr && lo >= dovo_page_low && hi <= dovo_page_high) return true;
  uintnat new_lo = lo, new_hi = hi;
  if (dovo_page_table != nullptr) {
    uintnat slack = (dovo_page_high - dovo_page_low) / 2;
    new_lo = lo >= dovo_page_low ? dovo_page_low : (lo > slack ? lo - slack : 0);
    new_hi = hi <= dovo_page_high ? dovo_page_high
                                  : (hi < page_space_end - slack ? hi + slack : page_space_end);
    if (new_lo > dovo_page_low) new_lo = dovo_page_low;
    if (new_hi < dovo_page_high) new_hi = dovo_page_high;
    dovo_gc_message(0x08, "Growing page table to %lu entries\n", new_hi - new_lo);
  }
  unsigned char* t = (unsigned char*)calloc(new_hi - new_lo, 1);
  if (t == nullptr) {
    dovo_gc_message(0x08, "No room for growing page table\n", 0);
    return false;
  }
  if (dovo_page_table != nullptr) {
    memcpy(t + (dovo_page_low - new_lo), dovo_page_table + dovo_page_low,
           dovo_page_high - dovo_page_low);
    free(page_table_raw);
  }
  page_table_raw = t;
  dovo_page_table = t - new_lo;
  dovo_page_low = new_lo;
  dovo_page_high = new_hi;
  return true;
}

static uintnat first_page(char* chunk) { return (uintptr_t)chunk >> Page_log; }
static uintnat end_page(char* chunk) { return ((uintptr_t)chunk + Chunk_size(chunk)) >> Page_log; }

static bool page_table_cover_chunk(char* chunk) {
  return page_table_cover(first_page(chunk), end_page(chunk));
}

static void page_table_set(char* chunk, unsigned char mark) {
  uintnat end = end_page(chunk);
  for (uintnat p = first_page(chunk); p < end; p++) dovo_page_table[p] = mark;
}

int dovo_page_table_init(char* chunk) {
  if (!page_table_cover_chunk(chunk)) return -1;
  page_table_set(chunk, 1);
  return 0;
}

int dovo_add_heap_chunk(char* chunk) {
  dovo_gc_message(0x04, "Growing heap to %luk bytes\n",
                  (dovo_stat_heap_size + Chunk_size(chunk)) / 1024);
  if (!page_table_cover_chunk(chunk)) return -1;
  page_table_set(chunk, 1);
  char** last = &dovo_heap_start;
  char* cur = *last;
  while (cur != nullptr && cur < chunk) {
    last = &Chunk_next(cur);
    cur = *last;
  }
  Chunk_next(chunk) = cur;
  *last = chunk;
  ++dovo_stat_heap_chunks;
  dovo_stat_heap_size += Chunk_size(chunk);
  if (chunk + Chunk_size(chunk) > dovo_heap_end) dovo_heap_end = chunk + Chunk_size(chunk);
  if (dovo_stat_heap_size > dovo_stat_top_heap_size) dovo_stat_top_heap_size = dovo_stat_heap_size;
  return 0;
}

void dovo_shrink_heap(char* chunk) {
  if (chunk == dovo_heap_start) return;
  dovo_stat_heap_size -= Chunk_size(chunk);
  dovo_gc_message(0x04, "Shrinking heap to %luk bytes\n", dovo_stat_heap_size / 1024);
  --dovo_stat_heap_chunks;
  char** cp = &dovo_heap_start;
  while (*cp != chunk) cp = &Chunk_next(*cp);
  *cp = Chunk_next(chunk);
  page_table_set(chunk, 0);
  dovo_free_heap_chunk(chunk);
}

// Cuts the area [p, p + whsize words) into blue blocks of at most the
// largest block size, linked through field 0 in address order; returns the
// header of the first. A single block of the whole chunk would overflow the
// size field of its header when the chunk is larger than 16 MB.
static BlockHeader* cut_blue_blocks(Value* p, mlsize_t whsize) {
  BlockHeader* first = (BlockHeader*)p;
  while (whsize > 0) {
    mlsize_t sz = whsize > Whsize_wosize(Max_wosize) ? Whsize_wosize(Max_wosize) : whsize;
    BlockHeader* hp = (BlockHeader*)p;
    *hp = Make_header(Wosize_whsize(sz), 0, Dovo_blue);
    p += sz;
    whsize -= sz;
    Field(Val_hp(hp), 0) = whsize > 0 ? Val_hp(p) : 0;
  }
  return first;
}

// The chunk kept for the next growth (null when none) and whether the heap
// has grown since it was last compacted (then more growth is expected).
static char* reserve_chunk = nullptr;
static bool heap_growing = false;

static asize_t increment_chunk_size() {
  return dovo_round_heap_chunk_size(dovo_major_heap_increment);
}

// Writes once to every page of the chunk so that the kernel maps them now.
static void touch_pages(char* chunk) {
  volatile char* p = chunk;
  for (asize_t off = 0; off < Chunk_size(chunk); off += Page_size) p[off] = 0;
}

void dovo_release_heap_reserve(void) {
  heap_growing = false;
  if (reserve_chunk == nullptr) return;
  dovo_free_heap_chunk(reserve_chunk);
  reserve_chunk = nullptr;
}

// Whether the next minor collection may have to grow the heap: the heap has
// grown since it was compacted, or the free list holds fewer words than a
// full minor heap would promote.
static bool growth_expected() {
  return heap_growing || dovo_fl_cur_size < Wsize_bsize(dovo_minor_heap_size);
}

void dovo_prepare_heap_growth(void) {
  if (!growth_expected()) return;
  if (reserve_chunk != nullptr) {
    if (Chunk_size(reserve_chunk) == increment_chunk_size()) return;
    dovo_free_heap_chunk(reserve_chunk);  // the increment has changed
    reserve_chunk = nullptr;
  }
  char* chunk = dovo_alloc_heap_chunk(increment_chunk_size());
  if (chunk == nullptr) return;
  if (!page_table_cover_chunk(chunk)) {
    dovo_free_heap_chunk(chunk);
    return;
  }
  page_table_set(chunk, 0);  // maps the table's pages that the growth will mark
  touch_pages(chunk);
  reserve_chunk = chunk;
}

// A new chunk of the given size: the reserve when it has that size.
static char* new_heap_chunk(asize_t bytes) {
  heap_growing = true;
  char* chunk = reserve_chunk;
  if (chunk == nullptr || Chunk_size(chunk) != bytes) return dovo_alloc_heap_chunk(bytes);
  reserve_chunk = nullptr;
  return chunk;
}

BlockHeader* dovo_grow_heap(mlsize_t wosize) {
  asize_t request = Bsize_wsize(Whsize_wosize(wosize));
  asize_t bytes = request > dovo_major_heap_increment ? request : dovo_major_heap_increment;
  bytes = dovo_round_heap_chunk_size(bytes);
  if (bytes < request) dovo_raise_out_of_memory();
  char* chunk = new_heap_chunk(bytes);
  if (chunk == nullptr) {
    dovo_gc_message(0x04, "No room for growing heap\n", 0);
    return nullptr;
  }
  BlockHeader* hp = cut_blue_blocks((Value*)chunk, Wsize_bsize(bytes));
  if (dovo_add_heap_chunk(chunk) != 0) {
    dovo_free_heap_chunk(chunk);
    return nullptr;
  }
  return hp;
}

Value dovo_alloc_shr(mlsize_t wosize, tag_t tag) {
  if (wosize > Max_wosize) dovo_raise_out_of_memory();
  BlockHeader* hp = dovo_freelist_allocate(wosize);
  if (hp == nullptr) {
    BlockHeader* fresh = dovo_grow_heap(wosize);
    if (fresh == nullptr) {
      if (dovo_in_minor_collection) dovo_fatal_error("Fatal error: out of memory.\n");
      dovo_raise_out_of_memory();
    }
    dovo_freelist_add(fresh);
    hp = dovo_freelist_allocate(wosize);
  }
  *hp = Make_header(wosize, tag, dovo_allocation_color(hp));
  dovo_allocated_words += Whsize_wosize(wosize);
  if (dovo_allocated_words > Wsize_bsize(dovo_minor_heap_size)) dovo_urge_major_slice();
  return Val_hp(hp);
}

void dovo_initialize(Value* fp, Value v) {
  *fp = v;
  if (Is_block(v) && Is_young(v) && Is_in_heap(fp)) dovo_ref_table_add(fp);
}

void dovo_modify(Value* fp, Value v) {
  // Outside the mark phase an immediate needs only the store: it darkens
  // nothing and makes no old-to-young pointer.
  if (!Is_in_heap(fp) || (Is_long(v) && dovo_gc_phase != Phase_mark)) {
    *fp = v;
    return;
  }
  Value old = *fp;
  *fp = v;
  if (dovo_gc_phase == Phase_mark) dovo_darken(old, nullptr);
  if (Is_block(v) && Is_young(v) && !(Is_block(old) && Is_young(old))) dovo_ref_table_add(fp);
}

void dovo_alloc_dependent_memory(mlsize_t bytes) {
  dovo_dependent_size += bytes / sizeof(Value);
  dovo_dependent_allocated += bytes / sizeof(Value);
}

void dovo_free_dependent_memory(mlsize_t bytes) {
  mlsize_t w = bytes / sizeof(Value);
  dovo_dependent_size = dovo_dependent_size < w ? 0 : dovo_dependent_size - w;
}

void dovo_adjust_gc_speed(mlsize_t used, mlsize_t max) {
  if (max == 0) max = 1;
  if (used > max) used = max;
  dovo_extra_heap_resources += (double)used / (double)max;
  if (dovo_extra_heap_resources > 1.0) {
    dovo_extra_heap_resources = 1.0;
    dovo_urge_major_slice();
  }
  if (dovo_extra_heap_resources >
      (double)(Wsize_bsize(dovo_minor_heap_size) / 2) / (double)Wsize_bsize(dovo_stat_heap_size))
    dovo_urge_major_slice();
}

}  // extern "C"
