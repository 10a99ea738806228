// Low-level block primitives behind Obj, Lazy and the object runtime, and
// raw memory outside the heap.
#include <string.h>

#include "runtime/dovo/alloc.h"
#include "runtime/dovo/fail.h"
#include "runtime/dovo/memory.h"
#include "runtime/dovo/minor_gc.h"
#include "runtime/dovo/sys.h"

extern "C" {

// Inspects, builds, copies and shortens blocks by working directly on their headers and fields,
// and hands out malloc'd memory as bare addresses. An argument still needed after an allocation is
// registered as a root first, since a collection may move it. Addresses from dovo_static_alloc go
// back through dovo_static_resize or dovo_static_free.
Value dovo_obj_is_block(Value arg) { return Val_bool(Is_block(arg)); }

Value dovo_obj_tag(Value arg) {
  // A tag fits in one byte, so 1000 and 1001 cannot be mistaken for one.
  if (Is_long(arg)) return Val_int(1000);
  if (!Is_in_value_area(arg)) return Val_int(1001);
  return Val_int(Tag_val(arg));
}

Value dovo_obj_set_tag(Value arg, Value new_tag) {
  Hd_val(arg) = (Hd_val(arg) & ~(BlockHeader)0xFF) | (tag_t)(Int_val(new_tag) & 0xFF);
  return Val_unit;
}

Value dovo_obj_block(Value tag, Value size) {
  tag_t tg = (tag_t)Long_val(tag);
  mlsize_t sz = (mlsize_t)Long_val(size);
  if (sz == 0) return Atom(tg);
  Value res = dovo_alloc(sz, tg);
  for (mlsize_t i = 0; i < sz; i++) Field(res, i) = Val_long(0);
  return res;
}

Value dovo_obj_dup(Value arg) {
  DOVOparam1(arg);
  DOVOlocal1(res);
  mlsize_t sz = Wosize_val(arg);
  if (sz == 0) DOVOreturn(arg);
  tag_t tg = Tag_val(arg);
  if (tg >= No_scan_tag) {
    res = dovo_alloc(sz, tg);
    memcpy(Bp_val(res), Bp_val(arg), Bsize_wsize(sz));
  } else if (sz <= Max_young_wosize) {
    res = dovo_alloc_small(sz, tg);
    for (mlsize_t i = 0; i < sz; i++) Field(res, i) = Field(arg, i);
  } else {
    res = dovo_alloc_shr(sz, tg);
    // The copy is in the major heap, so young pointers must be recorded. The collection that
    // dovo_alloc_shr may have asked for waits until every field holds a valid value.
    for (mlsize_t i = 0; i < sz; i++) dovo_initialize(&Field(res, i), Field(arg, i));
    res = dovo_check_urgent_gc(res);
  }
  DOVOreturn(res);
}

Value dovo_obj_truncate(Value v, Value newsize) {
  BlockHeader hd = Hd_val(v);
  tag_t tag = Tag_hd(hd);
  color_t color = Color_hd(hd);
  mlsize_t wosize = Wosize_hd(hd);
  intnat n = Long_val(newsize);
  if (n < 1) dovo_invalid_argument("Obj.truncate");
  mlsize_t new_wosize = tag == Double_array_tag ? (mlsize_t)n * Double_wosize : (mlsize_t)n;
  // Testing n as well as the product rejects a count so large that the multiplication wrapped.
  if ((mlsize_t)n > wosize || new_wosize > wosize) dovo_invalid_argument("Obj.truncate");
  if (new_wosize == wosize) return Val_unit;
  // Going through dovo_modify darkens the dropped values during the mark phase.
  if (tag < No_scan_tag)
    for (mlsize_t i = new_wosize; i < wosize; i++) dovo_modify(&Field(v, i), Val_unit);
  // The cut words become a dead block of tag 1: an odd header word, which
  // anything still pointing there reads as an integer.
  Field(v, new_wosize) = (Value)Make_header(Wosize_whsize(wosize - new_wosize), 1, Dovo_white);
  // The block and its cut tail still fill the old space exactly: going from 10 fields to 6 leaves
  // 4 words, a header and 3 fields.
  Hd_val(v) = Make_header(new_wosize, tag, color);
  return Val_unit;
}

Value dovo_lazy_follow_forward(Value v) {
  if (Is_block(v) && Is_in_heap_or_young(v) && Tag_val(v) == Forward_tag) return Forward_val(v);
  return v;
}

Value dovo_lazy_make_forward(Value v) {
  DOVOparam1(v);
  Value res = dovo_alloc_small(1, Forward_tag);
  Field(res, 0) = v;
  DOVOreturn(res);
}

// Binary search over tags in ascending order at odd indexes from 3, each method one field before
// its tag; field 0's raw word is the last tag's index. With tags at 3, 5 and 7, looking for the
// one at 5 sets li to 5, then hi to 5, and returns field 4. The tag must be present: a missing one
// is not detected.
Value dovo_get_public_method(Value obj, Value tag) {
  Value meths = Field(obj, 0);
  intnat li = 3, hi = Field(meths, 0), mi;
  while (li < hi) {
    // Setting the low bit keeps mi on a tag and above li, so the loop always advances.
    mi = ((li + hi) >> 1) | 1;
    if (tag < Field(meths, mi))
      hi = mi - 2;
    else
      li = mi;
  }
  return Field(meths, li - 1);
}

Value dovo_static_alloc(Value size) { return (Value)dovo_stat_alloc((asize_t)Long_val(size)); }

Value dovo_static_free(Value blk) {
  dovo_stat_free((void*)blk);
  return Val_unit;
}

Value dovo_static_resize(Value blk, Value new_size) {
  return (Value)dovo_stat_resize((void*)blk, (asize_t)Long_val(new_size));
}

// The hook has an empty body, so the block stays allocated until dovo_static_free.
Value dovo_static_release_bytecode(Value blk, Value size) {
  dovo_release_bytecode_hook((code_t)blk, (asize_t)Long_val(size));
  return Val_unit;
}

}  // extern "C"
