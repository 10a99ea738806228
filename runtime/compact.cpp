// Compaction of the major heap.
//
// Runs only when the collector is idle after a complete cycle, so every
// live block is white and every free block blue. No side table is used: the
// places that point to a block are threaded into a list that starts in the
// block's header word (pointer inversion), and the header itself, encoded
// with low bits 3, ends the list. Low bits of a word in a list tell what it
// is: 0 a link (a place), 1 a plain infix header, 2 a link of a list of
// places pointing to an infix closure, 3 an encoded header. The passes:
// encode headers; invert every pointer (roots, fields, weak slots); give
// each live block its new address, writing it into every place of its list
// and restoring the header; move the blocks; release surplus empty chunks;
// rebuild the free list.
#include "runtime/gc_internal.h"

namespace {

typedef uintnat word;

inline word ecolor(word w) { return w & 3; }
inline word make_ehd(mlsize_t s, tag_t t, word c) { return ((word)s << 10) | ((word)t << 2) | c; }
inline tag_t tag_ehd(word h) { return (tag_t)((h >> 2) & 0xFF); }
inline mlsize_t wosize_ehd(word h) { return (mlsize_t)(h >> 10); }
inline mlsize_t whsize_ehd(word h) { return wosize_ehd(h) + 1; }

char* compact_fl = nullptr;

void invert_pointer_at(word* p) {
  word q = *p;
  if (ecolor(q) != 0 || !Is_in_heap((void*)q)) return;
  word* hq = (word*)Hp_val(q);
  switch (ecolor(*hq)) {
    case 0:
    case 3:  // a list link or an encoded header: p joins the front of the list
      *p = *hq;
      *hq = (word)p;
      break;
    case 1: {  // a plain infix header: start or extend the block's infix chain
      Value val = (Value)q - Infix_offset_hd(*hq);
      word* hp = (word*)Hp_val(val);
      while (ecolor(*hp) == 0) hp = (word*)*hp;
      mlsize_t k = Wsize_bsize((word)q - (word)val);  // infix offset in words
      if (tag_ehd(*hp) == Closure_tag) {
        *p = *hp;
      } else {
        *p = (word)&Field(val, wosize_ehd(*hp)) | 1;
      }
      *hq = (word)p | 2;
      *hp = make_ehd(k - 1, Infix_tag, 3);
      break;
    }
    case 2:  // an infix list: insert
      *p = *hq;
      *hq = (word)p | 2;
      break;
  }
}

void invert_root(Value v, Value* p) { invert_pointer_at((word*)p); }

void init_compact_allocate() {
  for (char* ch = dovo_heap_start; ch != nullptr; ch = Chunk_next(ch)) Chunk_alloc(ch) = 0;
  compact_fl = dovo_heap_start;
}

inline asize_t room(char* ch) { return Chunk_size(ch) - Chunk_alloc(ch); }

char* compact_allocate(asize_t size) {
  while (room(compact_fl) <= Bsize_wsize(Whsize_wosize(3)) && Chunk_next(compact_fl) != nullptr &&
         room(Chunk_next(compact_fl)) <= Bsize_wsize(Whsize_wosize(3)))
    compact_fl = Chunk_next(compact_fl);
  char* chunk = compact_fl;
  while (room(chunk) < size) chunk = Chunk_next(chunk);
  char* adr = chunk + Chunk_alloc(chunk);
  Chunk_alloc(chunk) += size;
  return adr;
}

// Follows a block's list from its header word to the encoded header.
word list_end(word q) {
  while (ecolor(q) == 0) q = *(word*)q;
  return q;
}

// The original encoded header of a block whose header heads an infix chain:
// the chain starts at the word after the block's first infix segment.
word infix_chain_header(word* infixes) {
  word q = *infixes;
  while (ecolor(q) != 3) q = *(word*)(q & ~(word)3);
  return q;
}

void encode_headers() {
  for (char* ch = dovo_heap_start; ch != nullptr; ch = Chunk_next(ch)) {
    word* p = (word*)ch;
    word* end = (word*)(ch + Chunk_size(ch));
    while (p < end) {
      BlockHeader hd = *p;
      mlsize_t sz = Wosize_hd(hd);
      *p = Is_blue_hd(hd) ? make_ehd(sz, String_tag, 3) : make_ehd(sz, Tag_hd(hd), 3);
      p += Whsize_wosize(sz);
    }
  }
}

void invert_all() {
  dovo_do_roots(invert_root);
  dovo_final_scan_weak_roots(invert_root);
  for (char* ch = dovo_heap_start; ch != nullptr; ch = Chunk_next(ch)) {
    word* p = (word*)ch;
    word* end = (word*)(ch + Chunk_size(ch));
    while (p < end) {
      word q = list_end(*p);
      mlsize_t sz = whsize_ehd(q);
      tag_t t = tag_ehd(q);
      if (t == Infix_tag) {
        q = infix_chain_header(p + sz);
        sz = whsize_ehd(q);
        t = tag_ehd(q);
      }
      dovo_visit_block_fields(Val_hp(p), Make_header(sz - 1, t, 0), invert_root);
      p += sz;
    }
  }
  Value* pp = &dovo_weak_list_head;
  for (;;) {
    Value ar = *pp;
    if (ar == 0) break;
    word q = list_end(Hd_val(ar));
    mlsize_t sz = wosize_ehd(q);
    for (mlsize_t i = 1; i < sz; i++)
      if (Field(ar, i) != dovo_weak_none) invert_pointer_at((word*)&Field(ar, i));
    invert_pointer_at((word*)pp);
    pp = &Field(ar, 0);
  }
}

void revert_pointers() {
  init_compact_allocate();
  for (char* ch = dovo_heap_start; ch != nullptr; ch = Chunk_next(ch)) {
    word* p = (word*)ch;
    word* end = (word*)(ch + Chunk_size(ch));
    while (p < end) {
      word q = *p;
      if (ecolor(q) != 0 && tag_ehd(q) != Infix_tag) {
        // Nothing points to this block: it is free. A custom block is
        // finalised as sweeping would, or its resource would be lost.
        if (tag_ehd(q) == Custom_tag && wosize_ehd(q) > 0) {
          void (*fin)(Value) = Custom_ops_val(Val_hp(p))->finalize;
          if (fin != nullptr) fin(Val_hp(p));
        }
        *p = Make_header(wosize_ehd(q), tag_ehd(q), Dovo_blue);
        p += whsize_ehd(q);
        continue;
      }
      word* infixes = nullptr;
      q = list_end(q);
      mlsize_t sz = whsize_ehd(q);
      tag_t t = tag_ehd(q);
      if (t == Infix_tag) {
        infixes = p + sz;
        q = infix_chain_header(infixes);
        sz = whsize_ehd(q);
        t = tag_ehd(q);
      }
      char* newadr = compact_allocate(Bsize_wsize(sz));
      q = *p;
      while (ecolor(q) == 0) {
        word next = *(word*)q;
        *(word*)q = (word)Val_hp(newadr);
        q = next;
      }
      *p = Make_header(Wosize_whsize(sz), t, Dovo_white);
      if (infixes != nullptr) {
        while (ecolor((word)infixes) != 3) {
          infixes = (word*)((word)infixes & ~(word)3);
          q = *infixes;
          while (ecolor(q) == 2) {
            q &= ~(word)3;
            word next = *(word*)q;
            *(word*)q = (word)Val_hp((word*)newadr + (infixes - p));
            q = next;
          }
          *infixes = Make_header(infixes - p, Infix_tag, Dovo_white);
          infixes = (word*)q;
        }
      }
      p += sz;
    }
  }
}

void move_blocks() {
  init_compact_allocate();
  for (char* ch = dovo_heap_start; ch != nullptr; ch = Chunk_next(ch)) {
    word* p = (word*)ch;
    word* end = (word*)(ch + Chunk_size(ch));
    while (p < end) {
      BlockHeader q = *p;
      if (Color_hd(q) == Dovo_white) {
        asize_t sz = Bsize_wsize(Whsize_hd(q));
        char* newadr = compact_allocate(sz);
        memmove(newadr, p, sz);
        p += Wsize_bsize(sz);
      } else {
        p += Whsize_hd(q);
      }
    }
  }
}

void shrink_and_rebuild() {
  asize_t live = 0, free = 0;
  for (char* ch = dovo_heap_start; ch != nullptr; ch = Chunk_next(ch)) {
    if (Chunk_alloc(ch) != 0) {
      live += Wsize_bsize(Chunk_alloc(ch));
      free += Wsize_bsize(Chunk_size(ch) - Chunk_alloc(ch));
    }
  }
  asize_t wanted = dovo_percent_free * (live / 100 + 1);
  for (char* ch = dovo_heap_start; ch != nullptr;) {
    char* next = Chunk_next(ch);
    if (Chunk_alloc(ch) == 0) {
      if (free < wanted)
        free += Wsize_bsize(Chunk_size(ch));
      else
        dovo_shrink_heap(ch);
    }
    ch = next;
  }
  dovo_freelist_reset();
  for (char* ch = dovo_heap_start; ch != nullptr; ch = Chunk_next(ch))
    if (Chunk_size(ch) > Chunk_alloc(ch))
      dovo_make_free_blocks((Value*)(ch + Chunk_alloc(ch)), Wsize_bsize(Chunk_size(ch) - Chunk_alloc(ch)), 1);
}

}  // namespace

extern "C" {

intnat dovo_stat_compactions = 0;

void dovo_init_compact_allocate(void) { init_compact_allocate(); }

uintnat dovo_overhead_estimate(double fw, double hw) {
  if (fw >= hw) return 1000000;
  float fp = (float)(100.0 * fw / (hw - fw));
  return fp > 1000000.0f ? 1000000 : (uintnat)fp;
}

void dovo_compact(void) {
  dovo_gc_message(0x10, "Compacting heap...\n", 0);
  dovo_gc_checkpoint("before compaction");
  encode_headers();
  invert_all();
  revert_pointers();
  move_blocks();
  shrink_and_rebuild();
  dovo_release_heap_reserve();
  ++dovo_stat_compactions;
  dovo_gc_message(0x10, "done.\n", 0);
  dovo_gc_checkpoint("compaction");
}

void dovo_compact_if_needed(void) {
  if (dovo_gc_stress) {
    dovo_compact();
    return;
  }
  if (dovo_percent_max >= 1000000) return;
  if (dovo_stat_major_collections < 5 || dovo_stat_heap_chunks < 2) return;
  double fl = (double)dovo_fl_cur_size;
  double fc = (double)dovo_fl_size_at_phase_change;
  double hw = (double)Wsize_bsize(dovo_stat_heap_size);
  double fw = 3.0 * fl - 2.0 * fc;
  if (fw < 0) fw = fl;
  uintnat fp = dovo_overhead_estimate(fw, hw);
  dovo_gc_message(0x200, "FL size at phase change = %lu\n", dovo_fl_size_at_phase_change);
  dovo_gc_message(0x200, "Estimated overhead = %lu%%\n", fp);
  if (fp < dovo_percent_max) return;
  dovo_gc_message(0x200, "Automatic compaction triggered.\n", 0);
  dovo_complete_major_cycle();
  dovo_gc_message(0x200, "Measured overhead: %lu%%\n",
                  dovo_overhead_estimate((double)dovo_fl_cur_size, hw));
  dovo_compact();
}

}  // extern "C"
