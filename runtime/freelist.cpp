// The free list of the major heap.
//
// Free blocks are blue and linked through field 0 in increasing address
// order, from a static zero-size sentinel. Allocation is next fit from a
// cursor and takes the end of the block it finds, so the block stays in
// place in the list. Sweeping inserts behind a merge cursor (the last free
// block before the sweep pointer) and merges neighbours; a zero-size white
// block just swept is remembered as the last fragment so that the next dead
// block can absorb it.
//
// Block addresses are compared as unsigned words: a 32-bit heap may lie on
// both sides of the 2 GB line, and a Value is a signed word.
#include "runtime/gc_internal.h"

extern "C" {

asize_t dovo_fl_cur_size = 0;

}  // extern "C"

namespace {

struct Sentinel {
  Value filler1;  // keeps the header word-aligned after any padding
  BlockHeader h;
  Value first;
  Value filler2;
};
Sentinel sentinel = {0, Make_header(0, 0, Dovo_blue), 0, 0};

inline Value fl_head() { return (Value)&sentinel.first; }
inline Value& next_of(Value b) { return Field(b, 0); }
// Whether block a lies below block b in the address space.
inline bool below(Value a, Value b) { return (uintptr_t)a < (uintptr_t)b; }

Value fl_last = 0;                      // last block, as of the last full search
Value fl_merge = (Value)&sentinel.first; // merge cursor
Value last_fragment = 0;

BlockHeader* allocate_block(mlsize_t wh_sz, Value prev, Value cur) {
  BlockHeader h = Hd_val(cur);
  mlsize_t S = Wosize_hd(h);
  if (S < wh_sz + 1) {
    dovo_fl_cur_size -= Whsize_hd(h);
    next_of(prev) = next_of(cur);
    if (fl_merge == cur) fl_merge = prev;
    // The block now belongs to the program: the append fast path must not
    // take its first word for a link.
    if (fl_last == cur) fl_last = 0;
    Hd_val(cur) = Make_header(0, 0, Dovo_white);
  } else {
    dovo_fl_cur_size -= wh_sz;
    Hd_val(cur) = Make_header(S - wh_sz, 0, Dovo_blue);
  }
  dovo_fl_prev = prev;
  return (BlockHeader*)((Value*)cur + S - wh_sz);
}

// Links bp between its neighbours by address, prev and cur. A block linked
// right after the merge cursor and below the sweep pointer becomes the
// cursor: the blocks that sweeping frees further on lie above it.
void link_block(Value prev, Value bp, Value cur) {
  next_of(bp) = cur;
  next_of(prev) = bp;
  if (cur == 0) fl_last = bp;
  if (prev == fl_merge && (char*)bp <= dovo_gc_sweep_hp) fl_merge = bp;
}

void insert_block(Value bp) {
  Value prev = fl_head();
  Value cur = next_of(prev);
  while (cur != 0 && below(cur, bp)) {
    prev = cur;
    cur = next_of(prev);
  }
  link_block(prev, bp, cur);
}

}  // namespace

extern "C" {

Value dovo_fl_prev = (Value)&sentinel.first;  // next-fit cursor

BlockHeader* dovo_freelist_allocate(mlsize_t wo_sz) {
  mlsize_t wh_sz = Whsize_wosize(wo_sz);
  Value prev = dovo_fl_prev;
  Value cur = next_of(prev);
  while (cur != 0) {
    if (Wosize_val(cur) >= wo_sz) return allocate_block(wh_sz, prev, cur);
    prev = cur;
    cur = next_of(prev);
  }
  fl_last = prev;
  prev = fl_head();
  cur = next_of(prev);
  while (prev != dovo_fl_prev) {
    if (Wosize_val(cur) >= wo_sz) return allocate_block(wh_sz, prev, cur);
    prev = cur;
    cur = next_of(prev);
  }
  return nullptr;
}

void dovo_freelist_add(BlockHeader* hp) {
  Value bp = Val_hp(hp);
  while (bp != 0) {
    Value next = next_of(bp);
    dovo_fl_cur_size += Whsize_val(bp);
    if (fl_last != 0 && below(fl_last, bp) && next_of(fl_last) == 0) {
      link_block(fl_last, bp, 0);
    } else {
      insert_block(bp);
    }
    bp = next;
  }
}

BlockHeader* dovo_freelist_merge(BlockHeader* hp) {
  Value bp = Val_hp(hp);
  BlockHeader hd = Hd_val(bp);
  dovo_fl_cur_size += Whsize_hd(hd);
  Value prev = fl_merge;
  Value cur = next_of(prev);

  if (last_fragment != 0 && (BlockHeader*)last_fragment == Hp_val(bp)) {
    mlsize_t bp_whsz = Whsize_val(bp);
    if (bp_whsz <= Max_wosize) {
      hd = Make_header(bp_whsz, 0, Dovo_white);
      bp = last_fragment;
      Hd_val(bp) = hd;
      dovo_fl_cur_size += Whsize_wosize(0);
    }
  }
  last_fragment = 0;

  Value adj = (Value)((Value*)bp + Wosize_hd(hd));
  if (cur != 0 && (BlockHeader*)adj == Hp_val(cur)) {
    Value next_cur = next_of(cur);
    mlsize_t cur_whsz = Whsize_val(cur);
    if (Wosize_hd(hd) + cur_whsz <= Max_wosize) {
      next_of(prev) = next_cur;
      if (dovo_fl_prev == cur) dovo_fl_prev = prev;
      if (fl_last == cur) fl_last = 0;
      hd = Make_header(Wosize_hd(hd) + cur_whsz, 0, Dovo_blue);
      Hd_val(bp) = hd;
      adj = (Value)((Value*)bp + Wosize_hd(hd));
      cur = next_cur;
    }
  }

  mlsize_t prev_wosz = Wosize_val(prev);
  if ((Value)((Value*)prev + prev_wosz) == (Value)Hp_val(bp) &&
      prev_wosz + Whsize_hd(hd) < Max_wosize) {
    Hd_val(prev) = Make_header(prev_wosz + Whsize_hd(hd), 0, Dovo_blue);
  } else if (Wosize_hd(hd) != 0) {
    Hd_val(bp) = Bluehd_hd(hd);
    next_of(bp) = cur;
    next_of(prev) = bp;
    if (cur == 0) fl_last = bp;
    fl_merge = bp;
  } else {
    last_fragment = bp;
    dovo_fl_cur_size -= Whsize_wosize(0);
  }
  return (BlockHeader*)adj;
}

void dovo_make_free_blocks(Value* p, mlsize_t size, int do_merge) {
  while (size > 0) {
    mlsize_t sz = size > Whsize_wosize(Max_wosize) ? Whsize_wosize(Max_wosize) : size;
    *(BlockHeader*)p = Make_header(Wosize_whsize(sz), 0, Dovo_white);
    if (do_merge) dovo_freelist_merge((BlockHeader*)p);
    size -= sz;
    p += sz;
  }
}

void dovo_freelist_init_merge(void) {
  last_fragment = 0;
  fl_merge = fl_head();
}

void dovo_freelist_reset(void) {
  next_of(fl_head()) = 0;
  dovo_fl_prev = fl_head();
  fl_last = 0;
  dovo_fl_cur_size = 0;
  dovo_freelist_init_merge();
}

Value dovo_freelist_first(void) { return next_of(fl_head()); }

}  // extern "C"

extern "C" void dovo_freelist_set_merge(Value bp) { fl_merge = bp; }
