// The heap verifier.
//
// Walks every chunk block by block and checks: the blocks tile each chunk
// exactly; colours fit the collector's phase (no gray outside marking, no
// black when idle); the page table marks exactly the chunks' pages; the free
// list is in address order, holds only blue blocks and every blue block, and
// its sizes add up to the free-size counter; every field of a live block
// that points into the major heap points to the start of a block (or an
// infix closure inside one) that is not free; every field that points into
// the minor heap is recorded in the reference table and points to a young
// block; roots, weak slots and the values watched by finalisation functions
// point to live blocks.
#include <stdio.h>
#include <stdlib.h>

#include "runtime/gc_internal.h"

namespace {

intnat faults = 0;
bool abort_on_fault = true;
const char* where_now = "";

// One bit per word of the heap and of the minor heap: set at block starts
// (the word just after a header).
uint8_t* heap_bits = nullptr;
uintptr_t heap_bits_base = 0;
uintptr_t heap_bits_words = 0;
uint8_t* young_bits = nullptr;
Value** ref_sorted = nullptr;
intnat ref_count = 0;

void fault(const char* what, const void* addr, uintnat extra) {
  ++faults;
  fprintf(stderr, "heap check (%s): %s at %p (%lu)\n", where_now, what, addr, (unsigned long)extra);
  if (abort_on_fault) abort();
}

void set_bit(uint8_t* bits, uintptr_t i) { bits[i >> 3] |= (uint8_t)(1u << (i & 7)); }
bool get_bit(const uint8_t* bits, uintptr_t i) { return (bits[i >> 3] >> (i & 7)) & 1; }

bool is_heap_block_start(Value v) {
  uintptr_t w = ((uintptr_t)v - heap_bits_base) / sizeof(Value);
  return w < heap_bits_words && get_bit(heap_bits, w);
}

bool is_young_block_start(Value v) {
  uintptr_t w = ((uintptr_t)v - (uintptr_t)dovo_young_start) / sizeof(Value);
  return get_bit(young_bits, w);
}

int cmp_ptr(const void* a, const void* b) {
  uintptr_t x = (uintptr_t) * (Value* const*)a, y = (uintptr_t) * (Value* const*)b;
  return x < y ? -1 : x > y ? 1 : 0;
}

bool recorded(Value* fp) {
  intnat lo = 0, hi = ref_count;
  while (lo < hi) {
    intnat mid = (lo + hi) / 2;
    if ((uintptr_t)ref_sorted[mid] < (uintptr_t)fp) lo = mid + 1;
    else hi = mid;
  }
  return lo < ref_count && ref_sorted[lo] == fp;
}

// Checks that v, found at *fp (fp null for a root), designates a live block.
void check_pointer(Value v, Value* fp) {
  if (Is_long(v) || v == dovo_weak_none) return;
  if (Is_young(v)) {
    Value start = v;
    if (Tag_val(v) == Infix_tag) start = v - Infix_offset_val(v);
    if (!Is_young(start) || !is_young_block_start(start) ||
        (start != v && Tag_val(start) != Closure_tag))
      fault("pointer into the minor heap off a block", fp, v);
    if (fp != nullptr && Is_in_heap(fp) && !recorded(fp))
      fault("young pointer in a major block outside the reference table", fp, v);
    return;
  }
  if (!Is_in_heap((void*)v)) return;
  if (!is_heap_block_start(v)) {
    fault("pointer into the heap off a block", fp, v);
    return;
  }
  BlockHeader hd = Hd_val(v);
  if (Tag_hd(hd) == Infix_tag) {
    Value clos = v - Infix_offset_hd(hd);
    if (!is_heap_block_start(clos) || Tag_val(clos) != Closure_tag)
      fault("infix pointer outside a closure", fp, v);
    hd = Hd_val(clos);
  }
  if (Is_blue_hd(hd)) fault("pointer to a free block", fp, v);
}

void check_root(Value v, Value* p) { check_pointer(v, nullptr); }
void check_field(Value v, Value* p) { check_pointer(v, p); }

void mark_infix_starts(Value clos) {
  // The infix headers of a closure block are not separate blocks, but
  // pointers to the closures they head are valid.
  mlsize_t sz = Wosize_val(clos);
  for (mlsize_t i = 0; i < sz; i++) {
    BlockHeader w = (BlockHeader)Field(clos, i);
    if (Tag_hd(w) == Infix_tag && Wosize_hd(w) == i + 1 && i + 1 < sz)
      set_bit(heap_bits, ((uintptr_t)&Field(clos, i + 1) - heap_bits_base) / sizeof(Value));
  }
}

bool walk_chunks_for_starts() {
  heap_bits_base = (uintptr_t)dovo_heap_start;
  heap_bits_words = ((uintptr_t)dovo_heap_end - heap_bits_base) / sizeof(Value) + 1;
  heap_bits = (uint8_t*)calloc(heap_bits_words / 8 + 1, 1);
  if (heap_bits == nullptr) return false;
  char* prev_end = nullptr;
  for (char* ch = dovo_heap_start; ch != nullptr; ch = Chunk_next(ch)) {
    if (prev_end != nullptr && ch < prev_end) fault("chunks out of address order", ch, 0);
    prev_end = ch + Chunk_size(ch);
    if (((uintptr_t)ch & (Page_size - 1)) != 0) fault("chunk not page-aligned", ch, 0);
    if (prev_end > dovo_heap_end) fault("chunk beyond the heap end", ch, 0);
    for (uintptr_t pg = (uintptr_t)ch >> Page_log; pg < (uintptr_t)prev_end >> Page_log; pg++)
      if (pg < dovo_page_low || pg >= dovo_page_high || dovo_page_table[pg] == 0)
        fault("chunk page missing from the page table", (void*)(pg << Page_log), 0);
    char* hp = ch;
    while (hp < prev_end) {
      BlockHeader hd = Hd_hp(hp);
      set_bit(heap_bits, ((uintptr_t)Val_hp(hp) - heap_bits_base) / sizeof(Value));
      if (Tag_hd(hd) == Infix_tag) fault("infix header at block level", hp, hd);
      hp += Bsize_wsize(Whsize_hd(hd));
    }
    if (hp != prev_end) fault("blocks overrun the chunk", ch, (uintnat)(hp - prev_end));
  }
  for (char* ch = dovo_heap_start; ch != nullptr; ch = Chunk_next(ch)) {
    char* end = ch + Chunk_size(ch);
    for (char* hp = ch; hp < end; hp += Bsize_wsize(Whsize_hp(hp)))
      if (Tag_hd(Hd_hp(hp)) == Closure_tag && !Is_blue_hd(Hd_hp(hp))) mark_infix_starts(Val_hp(hp));
  }
  return true;
}

void check_page_table() {
  intnat marked = 0, chunk_pages = 0;
  for (uintptr_t pg = dovo_page_low; pg < dovo_page_high; pg++) marked += dovo_page_table[pg] != 0;
  for (char* ch = dovo_heap_start; ch != nullptr; ch = Chunk_next(ch)) chunk_pages += Chunk_size(ch) >> Page_log;
  if (marked != chunk_pages) fault("page table marks pages outside the chunks", nullptr, (uintnat)marked);
}

// Whether the fields of the block at hp may be dead garbage (a white block
// the sweep has not reached yet).
bool maybe_dead(char* hp, BlockHeader hd) {
  return dovo_gc_phase == Phase_sweep && Is_white_hd(hd) && hp >= dovo_gc_sweep_hp;
}

void check_blocks() {
  intnat blue_blocks = 0;
  for (char* ch = dovo_heap_start; ch != nullptr; ch = Chunk_next(ch)) {
    char* end = ch + Chunk_size(ch);
    for (char* hp = ch; hp < end; hp += Bsize_wsize(Whsize_hp(hp))) {
      BlockHeader hd = Hd_hp(hp);
      color_t c = Color_hd(hd);
      if (c == Dovo_gray && dovo_gc_phase != Phase_mark) fault("gray block outside marking", hp, hd);
      if (c == Dovo_black && dovo_gc_phase == Phase_idle) fault("black block while idle", hp, hd);
      if (c == Dovo_black && dovo_gc_phase == Phase_sweep && hp < dovo_gc_sweep_hp)
        fault("black block behind the sweep pointer", hp, hd);
      if (c == Dovo_blue) {
        ++blue_blocks;
        continue;
      }
      if (maybe_dead(hp, hd)) continue;
      if (Tag_hd(hd) == String_tag && Wosize_hd(hd) > 0) {
        Value s = Val_hp(hp);
        if (Byte_u(s, Bosize_val(s) - 1) >= sizeof(Value)) fault("bad string padding", hp, hd);
      }
      if (Tag_hd(hd) == Double_tag && Wosize_hd(hd) != Double_wosize) fault("bad float size", hp, hd);
      if (Tag_hd(hd) == Closure_tag) {
        // Skip code pointers and infix headers: only captured values matter.
        Value v = Val_hp(hp);
        for (mlsize_t i = 1; i < Wosize_hd(hd); i++) {
          Value f = Field(v, i);
          if (Is_long(f) && Tag_hd((BlockHeader)f) == Infix_tag && Wosize_hd((BlockHeader)f) == i + 1) {
            i++;  // the next word is the infix closure's code pointer
            continue;
          }
          check_field(f, &Field(v, i));
        }
        continue;
      }
      dovo_visit_fields(Val_hp(hp), check_field);
    }
  }
  // The free list.
  intnat listed = 0;
  asize_t words = 0;
  Value prev = 0;
  for (Value b = dovo_freelist_first(); b != 0; b = Field(b, 0)) {
    ++listed;
    if (!is_heap_block_start(b)) {
      fault("free-list entry off a block", (void*)b, 0);
      return;
    }
    if (!Is_blue_val(b)) fault("free-list block not blue", (void*)b, Hd_val(b));
    if (prev != 0 && (uintptr_t)b <= (uintptr_t)prev) fault("free list out of order", (void*)b, 0);
    words += Whsize_val(b);
    prev = b;
    if (listed > blue_blocks) {
      fault("free list longer than the blue blocks (a cycle?)", (void*)b, 0);
      return;
    }
  }
  if (listed != blue_blocks) fault("blue block missing from the free list", nullptr, (uintnat)blue_blocks);
  if (words != dovo_fl_cur_size) fault("free-size counter differs from the free list", nullptr, words);
}

void check_minor_heap() {
  uintptr_t words = ((uintptr_t)dovo_young_end - (uintptr_t)dovo_young_start) / sizeof(Value) + 1;
  young_bits = (uint8_t*)calloc(words / 8 + 1, 1);
  if (young_bits == nullptr) return;
  char* hp = dovo_young_ptr;
  while (hp < dovo_young_end) {
    BlockHeader hd = Hd_hp(hp);
    if (Wosize_hd(hd) == 0 || Wosize_hd(hd) > Max_young_wosize) {
      fault("bad header in the minor heap", hp, hd);
      return;
    }
    set_bit(young_bits, ((uintptr_t)Val_hp(hp) - (uintptr_t)dovo_young_start) / sizeof(Value));
    hp += Bsize_wsize(Whsize_hd(hd));
  }
  if (hp != dovo_young_end) fault("minor heap blocks overrun its end", hp, 0);
  Value** base;
  Value** ptr;
  dovo_ref_table_bounds(&base, &ptr);
  ref_count = ptr - base;
  ref_sorted = (Value**)malloc(sizeof(Value*) * (ref_count + 1));
  if (ref_sorted == nullptr) return;
  memcpy(ref_sorted, base, sizeof(Value*) * ref_count);
  qsort(ref_sorted, ref_count, sizeof(Value*), cmp_ptr);
  // Young blocks must point to young blocks or live major blocks.
  for (hp = dovo_young_ptr; hp < dovo_young_end; hp += Bsize_wsize(Whsize_hp(hp)))
    if (Tag_hd(Hd_hp(hp)) != Closure_tag) dovo_visit_fields(Val_hp(hp), check_root);
}

void check_weak_arrays() {
  for (Value ar = dovo_weak_list_head; ar != 0; ar = Field(ar, 0)) {
    if (!Is_in_heap((void*)ar) || !is_heap_block_start(ar) || Tag_val(ar) != Abstract_tag) {
      fault("bad weak array in the weak list", (void*)ar, 0);
      return;
    }
    if (Is_blue_val(ar)) {
      fault("freed weak array in the weak list", (void*)ar, 0);
      return;
    }
    if (maybe_dead((char*)Hp_val(ar), Hd_val(ar))) continue;
    for (mlsize_t i = 1; i < Wosize_val(ar); i++) check_field(Field(ar, i), &Field(ar, i));
  }
}

intnat run(const char* where) {
  faults = 0;
  where_now = where;
  if (dovo_heap_start == nullptr) return 0;
  if (!walk_chunks_for_starts()) return 0;
  check_page_table();
  check_minor_heap();
  check_blocks();
  check_weak_arrays();
  dovo_do_roots(check_root);
  dovo_final_scan_weak_roots(check_root);  // watched values are never freed while watched
  dovo_final_scan_young_roots(check_root);
  free(heap_bits);
  free(young_bits);
  free(ref_sorted);
  heap_bits = young_bits = nullptr;
  ref_sorted = nullptr;
  return faults;
}

}  // namespace

extern "C" {

void dovo_verify_heap(const char* where) {
  abort_on_fault = true;
  run(where);
}

intnat dovo_verify_heap_count(const char* where) {
  abort_on_fault = false;
  intnat n = run(where);
  abort_on_fault = true;
  return n;
}

}  // extern "C"
