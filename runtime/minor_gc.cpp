// The minor heap and minor collection.
//
// New blocks of up to 256 words are carved downward from the end of one
// malloc'd area. A minor collection copies every live young block into the
// major heap: roots and the fields recorded in the reference table are
// promoted first; a copied block's header becomes 0 and its field 0 the new
// address. Blocks of more than one field are threaded on a to-do list
// through their copies (the copy's field 1 is the link, field 0 keeps the
// original first field) and their fields are promoted afterwards, so long
// lists promote iteratively.
#include <stdlib.h>

#include "runtime/gc_internal.h"

extern "C" {

char* dovo_young_start = nullptr;
char* dovo_young_end = nullptr;
char* dovo_young_ptr = nullptr;
char* dovo_young_limit = nullptr;
asize_t dovo_minor_heap_size = 0;

Value** dovo_ref_table_ptr = nullptr;
Value** dovo_ref_table_limit = nullptr;

int dovo_in_minor_collection = 0;
int dovo_force_major_slice = 0;

double dovo_stat_minor_words = 0.0;
double dovo_stat_promoted_words = 0.0;
intnat dovo_stat_minor_collections = 0;

}  // extern "C"

namespace {

Value** ref_base = nullptr;
Value** ref_threshold = nullptr;
Value** ref_end = nullptr;
asize_t ref_size = 0;  // entries below the threshold
Value oldify_todo_list = 0;

// Promotion. Copies are cut from the end of the free block that follows
// the free list's cursor, exactly as dovo_freelist_allocate cuts a block
// larger than the request; anything else goes through dovo_alloc_shr. A
// Promotion keeps that block, its remaining size, its allocation colour,
// the words allocated and the to-do list in its members, which the
// compiler keeps in registers through the mop-up's loop: the block's header
// is rewritten at every cut, so the free list stays sound, and finish()
// stores the counters and the list back. A free block lies wholly on one
// side of the sweep pointer, and no major slice runs during a minor
// collection, so the colour is one for the whole block. No object here has
// a destructor: allocation can fail by long jump.
class Promotion {
 public:
  Promotion() {
    todo_ = oldify_todo_list;
    young_start_ = dovo_young_start;
    young_end_ = dovo_young_end;
    words_ = 0;
    reload();
  }

  void finish() {
    flush();
    oldify_todo_list = todo_;
  }

  // Promotes v into *p; blocks of several fields go on the to-do list.
  void oldify(Value v, Value* p) {
    for (;;) {
      if (!(Is_block(v) && is_young(v))) {
        *p = v;
        return;
      }
      BlockHeader hd = Hd_val(v);
      if (hd == 0) {  // already promoted
        *p = Field(v, 0);
        return;
      }
      tag_t tag = Tag_hd(hd);
      mlsize_t sz = Wosize_hd(hd);
      if (tag < Infix_tag) {
        Value m = alloc(sz, tag);
        *p = m;
        Value f0 = Field(v, 0);
        Hd_val(v) = 0;
        Field(v, 0) = m;
        if (sz == 1) {  // the one field is promoted here, so lists promote iteratively
          p = &Field(m, 0);
          v = f0;
          continue;
        }
        Field(m, 0) = f0;
        Field(m, 1) = todo_;
        todo_ = v;
        return;
      }
      if (tag >= No_scan_tag) {
        Value m = alloc(sz, tag);
        memcpy((void*)m, (void*)v, Bsize_wsize(sz));
        Hd_val(v) = 0;
        Field(v, 0) = m;
        *p = m;
        return;
      }
      if (tag == Infix_tag) {
        mlsize_t off = Infix_offset_hd(hd);
        oldify(v - off, p);
        *p += off;
        return;
      }
      // A forward block: its content replaces it unless that is a lazy,
      // forward or double block, which keeps a box.
      Value f = Forward_val(v);
      if (Is_long(f) || !Is_in_heap_or_young(f)) {
        v = f;
        continue;
      }
      tag_t ft = Tag_val((Is_young(f) && Hd_val(f) == 0) ? Field(f, 0) : f);
      if (ft == Lazy_tag || ft == Forward_tag || ft == Double_tag) {
        Value m = alloc(1, Forward_tag);
        *p = m;
        Hd_val(v) = 0;
        Field(v, 0) = m;
        p = &Field(m, 0);
      }
      v = f;
    }
  }

  // Copies the fields of each block on the to-do list and promotes them.
  void mopup() {
    auto promote = [this](Value f, Value* fp) {
      if (!(Is_block(f) && is_young(f))) return;
      BlockHeader hd = Hd_val(f);
      if (hd == 0) {
        *fp = Field(f, 0);
        return;
      }
      mlsize_t sz = Wosize_hd(hd);
      if (Tag_hd(hd) < Infix_tag && sz > 1) {  // the common case of oldify, inline
        Value m = alloc(sz, Tag_hd(hd));
        *fp = m;
        Field(m, 0) = Field(f, 0);
        Field(m, 1) = todo_;
        Hd_val(f) = 0;
        Field(f, 0) = m;
        todo_ = f;
        return;
      }
      oldify(f, fp);
    };
    while (todo_ != 0) {
      Value v = todo_;
      Value m = Field(v, 0);
      todo_ = Field(m, 1);
      // Field 0 of the copy already holds the original's; field 1 held the
      // link. Each further field is copied as it is promoted: promotion
      // writes only the headers and first fields of originals, never
      // field i > 0 of v, so the copy and the promotion share one pass.
      mlsize_t sz = Wosize_val(m);
      promote(Field(m, 0), &Field(m, 0));
      for (mlsize_t i = 1; i < sz; i++) {
        Value f = Field(v, i);
        Field(m, i) = f;
        promote(f, &Field(m, i));
      }
    }
  }

 private:
  bool is_young(Value v) const { return (char*)v > young_start_ && (char*)v < young_end_; }

  Value alloc(mlsize_t wosize, tag_t tag) {
    mlsize_t whsize = Whsize_wosize(wosize);
    if (room_ > whsize) {
      room_ -= whsize;
      Hd_val(block_) = Make_header(room_, 0, Dovo_blue);
      BlockHeader* hp = (BlockHeader*)((Value*)block_ + room_);
      *hp = Make_header(wosize, tag, colour_);
      words_ += whsize;
      return Val_hp(hp);
    }
    flush();
    Value m = dovo_alloc_shr(wosize, tag);
    reload();
    return m;
  }

  void flush() {
    if (words_ == 0) return;
    dovo_fl_cur_size -= words_;
    dovo_allocated_words += words_;
    words_ = 0;
    if (dovo_allocated_words > Wsize_bsize(dovo_minor_heap_size)) dovo_urge_major_slice();
  }

  void reload() {
    block_ = Field(dovo_fl_prev, 0);
    room_ = block_ != 0 ? Wosize_val(block_) : 0;
    colour_ = block_ != 0 ? dovo_allocation_color(Hp_val(block_)) : Dovo_white;
  }

  Value todo_;
  char* young_start_;
  char* young_end_;
  Value block_;
  mlsize_t room_;
  color_t colour_;
  uintnat words_;
};

}  // namespace

extern "C" {

void dovo_set_minor_heap_size(asize_t bytes) {
  if (dovo_young_ptr != dovo_young_end) dovo_minor_collection();
  char* area = (char*)dovo_stat_alloc(bytes);
  if (dovo_young_start != nullptr) dovo_stat_free(dovo_young_start);
  dovo_young_start = area;
  dovo_young_end = area + bytes;
  dovo_young_limit = dovo_young_start;
  dovo_young_ptr = dovo_young_end;
  dovo_minor_heap_size = bytes;

  asize_t sz = bytes / 32;
  Value** table = (Value**)dovo_stat_alloc((sz + Ref_table_reserve) * sizeof(Value*));
  if (ref_base != nullptr) dovo_stat_free(ref_base);
  ref_base = table;
  ref_size = sz;
  dovo_ref_table_ptr = ref_base;
  ref_threshold = ref_base + sz;
  dovo_ref_table_limit = ref_threshold;
  ref_end = ref_threshold + Ref_table_reserve;
}

void dovo_realloc_ref_table(void) {
  if (dovo_ref_table_limit == ref_threshold) {
    dovo_gc_message(0x08, "ref_table threshold crossed\n", 0);
    dovo_ref_table_limit = ref_end;
    dovo_urge_major_slice();
    return;
  }
  asize_t cur = dovo_ref_table_ptr - ref_base;
  ref_size *= 2;
  asize_t bytes = (ref_size + Ref_table_reserve) * sizeof(Value*);
  dovo_gc_message(0x08, "Growing ref_table to %ldk bytes\n", (uintnat)(bytes / 1024));
  Value** t = (Value**)realloc(ref_base, bytes);
  if (t == nullptr) dovo_fatal_error("Fatal error: ref_table overflow\n");
  ref_base = t;
  dovo_ref_table_ptr = ref_base + cur;
  ref_threshold = ref_base + ref_size;
  ref_end = ref_threshold + Ref_table_reserve;
  dovo_ref_table_limit = ref_end;
}

void dovo_oldify_one(Value v, Value* p) {
  Promotion promotion;
  promotion.oldify(v, p);
  promotion.finish();
}

// The range is mostly the interpreter's stack, which can be millions of
// words deep and holds few young pointers: each word costs one unsigned
// comparison, v - (start + 1) < size - 1 meaning start < v < end (Is_young),
// before the test of Is_block.
void dovo_oldify_range(Value* bottom, Value* top) {
  Promotion promotion;
  const uintptr_t first = (uintptr_t)dovo_young_start + 1;
  const uintptr_t span = (uintptr_t)dovo_young_end - first;
  for (Value* p = bottom; p < top; p++) {
    Value v = *p;
    if ((uintptr_t)v - first < span && Is_block(v)) promotion.oldify(v, p);
  }
  promotion.finish();
}

void dovo_oldify_mopup(void) {
  Promotion promotion;
  promotion.mopup();
  promotion.finish();
}

void dovo_empty_minor_heap(void) {
  if (dovo_young_ptr != dovo_young_end) {
    dovo_in_minor_collection = 1;
    dovo_gc_message(0x02, "<", 0);
    dovo_oldify_local_roots();
    // One promotion serves the whole table, which can hold an entry for
    // every field of a large array.
    {
      Promotion promotion;
      for (Value** r = ref_base; r < dovo_ref_table_ptr; r++) promotion.oldify(**r, *r);
      promotion.finish();
    }
    dovo_oldify_mopup();
    char* low = dovo_young_ptr > dovo_young_start ? dovo_young_ptr : dovo_young_start;
    dovo_stat_minor_words += (double)Wsize_bsize(dovo_young_end - low);
    dovo_young_ptr = dovo_young_end;
    dovo_young_limit = dovo_young_start;
    dovo_ref_table_ptr = ref_base;
    dovo_ref_table_limit = ref_threshold;
    dovo_gc_message(0x02, ">", 0);
    dovo_in_minor_collection = 0;
    dovo_gc_checkpoint("minor collection");
  }
  dovo_final_empty_young();
}

void dovo_minor_collection(void) {
  intnat prev_alloc = (intnat)dovo_allocated_words;
  dovo_empty_minor_heap();
  dovo_stat_promoted_words += (double)((intnat)dovo_allocated_words - prev_alloc);
  ++dovo_stat_minor_collections;
  dovo_major_slice(0);
  dovo_force_major_slice = 0;
  dovo_final_run();
  dovo_empty_minor_heap();
}

Value dovo_check_urgent_gc(Value root) {
  DOVOparam1(root);
  if (dovo_force_major_slice) dovo_minor_collection();
  DOVOreturn(root);
}

void dovo_urge_major_slice(void) {
  dovo_force_major_slice = 1;
  dovo_something_to_do = 1;
}

}  // extern "C"

extern "C" void dovo_ref_table_bounds(Value*** base, Value*** ptr) {
  *base = ref_base;
  *ptr = dovo_ref_table_ptr;
}
