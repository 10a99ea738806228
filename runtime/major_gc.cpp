// The incremental mark-and-sweep collector of the major heap.
//
// A cycle darkens the roots, then marks in slices: a gray block is popped
// from the gray-value stack, blackened, and its white children are grayed
// and pushed. When the stack overflows its bound, half of it is dropped and
// the heap is later rescanned for gray blocks. After marking come the weak
// subphases: erase the dead slots of weak arrays, run the finalisation
// update (which marks the values it hands to finalisation functions), then
// unlink the weak arrays that are still unmarked; sweeping then walks every chunk, whitens the
// live blocks and hands the dead ones to the free list. Marking only runs
// while the minor heap is empty, so no field it touches can hold a young
// value.
#include <limits.h>
#include <stdlib.h>

#include "runtime/gc_internal.h"

extern "C" {

int dovo_gc_phase = Phase_idle;
int dovo_gc_subphase = Subphase_main;
char* dovo_gc_sweep_hp = nullptr;
uintnat dovo_allocated_words = 0;
double dovo_extra_heap_resources = 0.0;
uintnat dovo_dependent_size = 0, dovo_dependent_allocated = 0;
uintnat dovo_percent_free = Percent_free_def;
asize_t dovo_major_heap_increment = Bsize_wsize(Heap_chunk_def);
double dovo_stat_major_words = 0.0;
intnat dovo_stat_major_collections = 0;
uintnat dovo_fl_size_at_phase_change = 0;

}  // extern "C"

namespace {

Value* gray_vals = nullptr;
Value* gray_vals_cur = nullptr;
Value* gray_vals_end = nullptr;
asize_t gray_vals_size = 0;
bool heap_is_pure = true;

char* markhp = nullptr;  // heap rescan position, null when none runs
char* mark_chunk = nullptr;
char* mark_limit = nullptr;
char* sweep_chunk = nullptr;
char* sweep_limit = nullptr;
Value* weak_prev = nullptr;

void realloc_gray_vals() {
  if (gray_vals_size < dovo_stat_heap_size / 128) {
    dovo_gc_message(0x08, "Growing gray_vals to %luk bytes\n",
                    (uintnat)(gray_vals_size * sizeof(Value) / 512));
    Value* nv = (Value*)realloc(gray_vals, 2 * gray_vals_size * sizeof(Value));
    if (nv == nullptr) {
      dovo_gc_message(0x08, "No room for growing gray_vals\n", 0);
      gray_vals_cur = gray_vals;
      heap_is_pure = false;
      return;
    }
    gray_vals = nv;
    gray_vals_cur = gray_vals + gray_vals_size;
    gray_vals_size *= 2;
    gray_vals_end = gray_vals + gray_vals_size;
    return;
  }
  gray_vals_cur = gray_vals + gray_vals_size / 2;
  heap_is_pure = false;
}

inline void push_gray(Value v) {
  *gray_vals_cur++ = v;
  if (gray_vals_cur >= gray_vals_end) realloc_gray_vals();
}

// Darkens the white block v (header h): gray and pushed when it has fields
// to scan, black at once otherwise. Returns the words blackened at once.
inline intnat darken_white(Value v, BlockHeader h) {
  if (Tag_hd(h) < No_scan_tag) {
    Hd_val(v) = Grayhd_hd(h);
    push_gray(v);
    return 0;
  }
  Hd_val(v) = Blackhd_hd(h);
  return (intnat)Whsize_hd(h);
}

// A forward block's content replaces references to it unless the content
// is itself a lazy, forward or double block (which must keep their box).
inline bool keeps_forward_box(Value f) {
  if (Is_long(f) || !Is_in_heap_or_young(f)) return false;
  tag_t t = Tag_val(f);
  return t == Lazy_tag || t == Forward_tag || t == Double_tag;
}

void start_sweep() {
  dovo_freelist_init_merge();
  dovo_gc_phase = Phase_sweep;
  sweep_chunk = dovo_heap_start;
  dovo_gc_sweep_hp = sweep_chunk;
  sweep_limit = sweep_chunk + Chunk_size(sweep_chunk);
  dovo_fl_size_at_phase_change = dovo_fl_cur_size;
}

// True when a weak slot must be emptied: its content is a white block of
// the major heap (an infix pointer counts by its enclosing closure).
bool weak_slot_dead(Value* slot) {
  for (;;) {
    Value c = *slot;
    if (c == dovo_weak_none || Is_long(c) || !Is_in_heap((void*)c)) return false;
    BlockHeader hd = Hd_val(c);
    if (Tag_hd(hd) == Forward_tag) {
      Value f = Forward_val(c);
      if (Is_block(f) && Is_in_heap_or_young(f) && !keeps_forward_box(f)) {
        *slot = f;
        continue;
      }
    }
    if (Tag_hd(hd) == Infix_tag) hd = Hd_val(c - Infix_offset_hd(hd));
    return Is_white_hd(hd);
  }
}

// One step of the subphases that follow the main marking; returns the work.
intnat mark_subphase_step() {
  switch (dovo_gc_subphase) {
    case Subphase_main:
      dovo_gc_subphase = Subphase_weak1;
      weak_prev = &dovo_weak_list_head;
      return 0;
    case Subphase_weak1: {
      Value cur = *weak_prev;
      if (cur == 0) {
        // The finalisation update darkens the values it found dead before
        // dead weak arrays are unlinked: a weak array reachable only from
        // such a value survives the cycle, so it must stay in the weak list
        // to have its slots erased by later cycles. The marking that the
        // update starts is finished before the next step of this switch.
        dovo_final_update();
        dovo_gc_subphase = Subphase_weak2;
        weak_prev = &dovo_weak_list_head;
        return 0;
      }
      mlsize_t sz = Wosize_val(cur);
      for (mlsize_t i = 1; i < sz; i++)
        if (weak_slot_dead(&Field(cur, i))) Field(cur, i) = dovo_weak_none;
      weak_prev = &Field(cur, 0);
      return (intnat)Whsize_wosize(sz);
    }
    case Subphase_weak2: {
      Value cur = *weak_prev;
      if (cur == 0) {
        dovo_gc_subphase = Subphase_final;
        return 0;
      }
      if (Is_white_val(cur))
        *weak_prev = Field(cur, 0);
      else
        weak_prev = &Field(cur, 0);
      return 1;
    }
    default:
      start_sweep();
      return -1;
  }
}

// Blackens the gray block v and grays its white children (a forward block's
// content replaces references to it). The heap bounds and the page table
// are held in locals: marking allocates nothing, so they stay valid. A
// white child that has no fields to scan is blackened at once instead of
// passing through the stack, and its words count as work done. Returns the
// words of work done.
inline intnat mark_block(Value v) {
  BlockHeader hd = Hd_val(v);
  Hd_val(v) = Blackhd_hd(hd);
  intnat work = (intnat)Whsize_hd(hd);
  uintptr_t lo = (uintptr_t)dovo_heap_start, span = (uintptr_t)dovo_heap_end - lo;
  const unsigned char* pages = dovo_page_table;
  dovo_visit_block_fields(v, hd, [&](Value child, Value* fp) {
    uintptr_t a = (uintptr_t)child;
    if (Is_long(child) || a - lo >= span || pages[a >> Page_log] == 0) return;
    BlockHeader ch = Hd_val(child);
    if (Tag_hd(ch) == Forward_tag) {
      Value f = Forward_val(child);
      if (!keeps_forward_box(f)) *fp = f;
    } else if (Tag_hd(ch) == Infix_tag) {
      child -= Infix_offset_hd(ch);
      ch = Hd_val(child);
    }
    if (Is_white_hd(ch)) work += darken_white(child, ch);
  });
  return work;
}

void mark_slice(intnat work) {
  dovo_gc_message(0x40, "Marking %ld words\n", (uintnat)work);
  dovo_gc_message(0x40, "Subphase = %ld\n", (uintnat)dovo_gc_subphase);
  while (work > 0) {
    if (gray_vals_cur > gray_vals) {
      work -= mark_block(*--gray_vals_cur);
    } else if (markhp != nullptr) {
      if (markhp == mark_limit) {
        mark_chunk = Chunk_next(mark_chunk);
        if (mark_chunk == nullptr) {
          markhp = nullptr;
        } else {
          markhp = mark_chunk;
          mark_limit = mark_chunk + Chunk_size(mark_chunk);
        }
      } else {
        if (Is_gray_hd(Hd_hp(markhp))) push_gray(Val_hp(markhp));
        markhp += Bsize_wsize(Whsize_hp(markhp));
      }
    } else if (!heap_is_pure) {
      heap_is_pure = true;
      mark_chunk = dovo_heap_start;
      markhp = mark_chunk;
      mark_limit = mark_chunk + Chunk_size(mark_chunk);
    } else {
      intnat w = mark_subphase_step();
      if (w < 0) return;
      work -= w;
    }
  }
}

// Gives the run of dead blocks that starts at hp (header hd) to the free list as one
// block, so that the list is merged once per run instead of once per block,
// calling the finalisers of the custom blocks in it. The run ends before
// the first block that is not white, at the chunk's limit, when the slice's
// work is done, or where one more block would make it larger than a block
// can be. Returns where sweeping goes on; *work is decreased by the run.
char* sweep_dead_run(char* hp, BlockHeader hd, char* limit, intnat* work) {
  char* cur = hp;
  for (;;) {
    *work -= (intnat)Whsize_hd(hd);
    char* next = cur + Bsize_wsize(Whsize_hd(hd));
    if (Tag_hd(hd) == Custom_tag) {
      void (*fin)(Value) = Custom_ops_val(Val_hp(cur))->finalize;
      dovo_gc_sweep_hp = next;
      if (fin != nullptr) fin(Val_hp(cur));
    }
    if (next >= limit || *work <= 0) break;
    BlockHeader nh = Hd_hp(next);
    if (!Is_white_hd(nh) || Wsize_bsize(next - hp) + Whsize_hd(nh) > Whsize_wosize(Max_wosize)) break;
    cur = next;
    hd = nh;
  }
  mlsize_t run = Wsize_bsize(cur - hp) + Whsize_hd(hd);
  Hd_hp(hp) = Make_header(Wosize_whsize(run), 0, Dovo_white);
  dovo_gc_sweep_hp = cur + Bsize_wsize(Whsize_hd(hd));
  return (char*)dovo_freelist_merge((BlockHeader*)hp);
}

// Gray and black, the live colours, share the colour bit that white and
// blue lack, so one test finds a live block.
static_assert((Dovo_gray & Dovo_black) != 0 && (Dovo_white & Dovo_gray) == 0 && (Dovo_blue & Dovo_gray) == 0);

// The sweep pointer and the chunk's limit stay in locals while the slice
// runs; the global sweep pointer is exact whenever the free list or a
// finaliser may look at it.
void sweep_slice(intnat work) {
  dovo_gc_message(0x40, "Sweeping %ld words\n", (uintnat)work);
  char* hp = dovo_gc_sweep_hp;
  char* limit = sweep_limit;
  while (work > 0) {
    if (hp < limit) {
      BlockHeader hd = Hd_hp(hp);
      if (__builtin_expect((hd & Dovo_gray) != 0, 1)) {  // gray or black: live
        Hd_hp(hp) = Whitehd_hd(hd);
      } else if (Is_white_hd(hd)) {
        hp = sweep_dead_run(hp, hd, limit, &work);
        continue;
      } else {
        dovo_freelist_set_merge(Val_hp(hp));
      }
      work -= (intnat)Whsize_hd(hd);
      hp += Bsize_wsize(Whsize_hd(hd));
    } else {
      sweep_chunk = Chunk_next(sweep_chunk);
      if (sweep_chunk == nullptr) {
        ++dovo_stat_major_collections;
        work = 0;
        dovo_gc_phase = Phase_idle;
      } else {
        hp = sweep_chunk;
        limit = sweep_limit = sweep_chunk + Chunk_size(sweep_chunk);
      }
    }
  }
  dovo_gc_sweep_hp = hp;
}

}  // namespace

extern "C" {

void dovo_darken(Value v, Value* p) {
  if (Is_long(v) || !Is_in_heap((void*)v)) return;
  BlockHeader h = Hd_val(v);
  if (Tag_hd(h) == Infix_tag) {
    v -= Infix_offset_hd(h);
    h = Hd_val(v);
  }
  if (Is_white_hd(h)) darken_white(v, h);
}

void dovo_start_major_cycle(void) {
  dovo_gc_message(0x01, "Starting new major GC cycle\n", 0);
  dovo_darken_all_roots();
  dovo_gc_phase = Phase_mark;
  dovo_gc_subphase = Subphase_main;
  markhp = nullptr;
}

intnat dovo_major_slice(intnat howmuch) {
  if (dovo_gc_phase == Phase_idle) dovo_start_major_cycle();
  double o = (double)dovo_percent_free;
  double hw = (double)Wsize_bsize(dovo_stat_heap_size);
  double p = (double)dovo_allocated_words * 3.0 * (100.0 + o) / hw / o * 0.5;
  double dp = 0.0;
  if (dovo_dependent_size > 0)
    dp = (double)dovo_dependent_allocated * (100.0 + o) / (double)dovo_dependent_size / o;
  if (p < dp) p = dp;
  if (p < dovo_extra_heap_resources) p = dovo_extra_heap_resources;
  dovo_gc_message(0x40, "allocated_words = %lu\n", dovo_allocated_words);
  dovo_gc_message(0x40, "extra_heap_resources = %luu\n",
                  (uintnat)(dovo_extra_heap_resources * 1000000));
  dovo_gc_message(0x40, "amount of work to do = %luu\n", (uintnat)(p * 1000000));
  intnat computed;
  if (dovo_gc_phase == Phase_mark)
    computed = 2 * (intnat)(p * hw * 100.0 / (100.0 + o));
  else
    computed = 2 * (intnat)(p * hw);
  dovo_gc_message(0x40, "ordered work = %ld words\n", (uintnat)howmuch);
  dovo_gc_message(0x40, "computed work = %ld words\n", (uintnat)computed);
  intnat work = howmuch != 0 ? howmuch : computed;
  if (dovo_gc_phase == Phase_mark) {
    mark_slice(work);
    dovo_gc_message(0x02, "!", 0);
  } else {
    sweep_slice(work);
    dovo_gc_message(0x02, "$", 0);
  }
  dovo_gc_checkpoint("major slice");
  if (dovo_gc_phase == Phase_idle) dovo_compact_if_needed();
  dovo_prepare_heap_growth();
  dovo_stat_major_words += (double)dovo_allocated_words;
  dovo_allocated_words = 0;
  dovo_dependent_allocated = 0;
  dovo_extra_heap_resources = 0.0;
  return computed;
}

void dovo_complete_major_cycle(void) {
  if (dovo_gc_phase == Phase_idle) dovo_start_major_cycle();
  while (dovo_gc_phase == Phase_mark) mark_slice(LONG_MAX);
  while (dovo_gc_phase == Phase_sweep) sweep_slice(LONG_MAX);
  dovo_stat_major_words += (double)dovo_allocated_words;
  dovo_allocated_words = 0;
  dovo_gc_checkpoint("major cycle");
}

void dovo_init_major_heap(asize_t bytes) {
  dovo_stat_heap_size = dovo_round_heap_chunk_size(bytes);
  dovo_stat_top_heap_size = dovo_stat_heap_size;
  char* chunk = dovo_alloc_heap_chunk(dovo_stat_heap_size);
  if (chunk == nullptr) dovo_fatal_error("Fatal error: not enough memory for the initial heap.\n");
  Chunk_next(chunk) = nullptr;
  dovo_heap_start = chunk;
  dovo_heap_end = chunk + dovo_stat_heap_size;
  if (dovo_page_table_init(chunk) != 0)
    dovo_fatal_error("Fatal error: not enough memory for the initial heap.\n");
  dovo_stat_heap_chunks = 1;
  dovo_freelist_reset();
  dovo_make_free_blocks((Value*)chunk, Wsize_bsize(dovo_stat_heap_size), 1);
  dovo_gc_phase = Phase_idle;
  gray_vals_size = Gray_vals_init;
  gray_vals = (Value*)malloc(gray_vals_size * sizeof(Value));
  if (gray_vals == nullptr) dovo_fatal_error("Fatal error: not enough memory for the initial heap.\n");
  gray_vals_cur = gray_vals;
  gray_vals_end = gray_vals + gray_vals_size;
  heap_is_pure = true;
  dovo_allocated_words = 0;
  dovo_extra_heap_resources = 0.0;
}

}  // extern "C"
