// Weak arrays.
#include "runtime/gc_internal.h"

namespace {
Value weak_dummy = 0;  // its address is the empty marker
}

extern "C" {

Value dovo_weak_list_head = 0;
Value dovo_weak_none = (Value)&weak_dummy;

Value dovo_weak_create(Value len) {
  intnat n = Long_val(len);
  if (n < 0 || (uintnat)n + 1 > Max_wosize) dovo_invalid_argument("Weak.create");
  mlsize_t size = (mlsize_t)n + 1;
  Value res = dovo_alloc_shr(size, Abstract_tag);
  // Elements start at field 1 because field 0 links the list of weak arrays; all are set to the
  // empty marker before the array joins that list.
  for (mlsize_t i = 1; i < size; i++) Field(res, i) = dovo_weak_none;
  Field(res, 0) = dovo_weak_list_head;
  dovo_weak_list_head = res;
  return res;
}

static void check_index(Value ar, Value n, const char* msg) {
  intnat i = Long_val(n);
  // One word is the link, so a block of 4 words accepts indices 0 to 2.
  if (i < 0 || (uintnat)i >= Wosize_val(ar) - 1) dovo_invalid_argument(msg);
}

Value dovo_weak_set(Value ar, Value n, Value el) {
  check_index(ar, n, "Weak.set");
  mlsize_t off = (mlsize_t)Long_val(n) + 1;
  // This alone handles None; for Some, the content in field 0 of el is then stored.
  Field(ar, off) = dovo_weak_none;
  if (el != Val_none) dovo_modify(&Field(ar, off), Field(el, 0));
  return Val_unit;
}

Value dovo_weak_get(Value ar, Value n) {
  DOVOparam2(ar, n);
  DOVOlocal2(res, elt);
  check_index(ar, n, "Weak.get");
  elt = Field(ar, (mlsize_t)Long_val(n) + 1);
  if (elt == dovo_weak_none) DOVOreturn(Val_none);
  // The result will hold elt strongly, so during marking it is darkened here to keep the coming
  // sweep from freeing it.
  if (Is_block(elt) && Is_in_heap((void*)elt) && dovo_gc_phase == Phase_mark) dovo_darken(elt, nullptr);
  res = dovo_alloc_small(1, 0);
  Field(res, 0) = elt;
  DOVOreturn(res);
}

Value dovo_weak_get_copy(Value ar, Value n) {
  DOVOparam2(ar, n);
  DOVOlocal2(res, elt);
  check_index(ar, n, "Weak.get");
  mlsize_t off = (mlsize_t)Long_val(n) + 1;
  Value v = Field(ar, off);
  if (v == dovo_weak_none) DOVOreturn(Val_none);
  if (Is_block(v) && Is_in_heap_or_young(v)) {
    elt = dovo_alloc(Wosize_val(v), Tag_val(v));
    // v is not a registered local, so the collector does not update it; the slot may now be empty
    // or hold a moved block.
    v = Field(ar, off);  // the allocation may have collected
    if (v == dovo_weak_none) DOVOreturn(Val_none);
    if (Tag_val(v) < No_scan_tag) {
      for (mlsize_t i = 0; i < Wosize_val(v); i++) {
        Value f = Field(v, i);
        // The copy shares these fields with the original, so they must survive the cycle even if
        // the original does not.
        if (dovo_gc_phase == Phase_mark && Is_block(f) && Is_in_heap((void*)f)) dovo_darken(f, nullptr);
        dovo_modify(&Field(elt, i), f);
      }
    } else {
      memmove(Bp_val(elt), Bp_val(v), Bosize_val(v));
    }
  } else {
    // Immediates and pointers outside both heaps are returned uncopied.
    elt = v;
  }
  res = dovo_alloc_small(1, 0);
  Field(res, 0) = elt;
  DOVOreturn(res);
}

Value dovo_weak_check(Value ar, Value n) {
  check_index(ar, n, "Weak.get");
  return Val_bool(Field(ar, (mlsize_t)Long_val(n) + 1) != dovo_weak_none);
}

}  // extern "C"
