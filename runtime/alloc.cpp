// The allocation interface: blocks, strings, floats and arrays.
#include "runtime/gc_internal.h"

extern "C" {

// One header of size 0 for each tag from 0 to 255. The closing 0 keeps the address just past the
// last header inside the table.
BlockHeader dovo_atom_table[257] = {
#define A4(t) Make_header(0, t, Dovo_white), Make_header(0, t + 1, Dovo_white), \
              Make_header(0, t + 2, Dovo_white), Make_header(0, t + 3, Dovo_white)
#define A16(t) A4(t), A4(t + 4), A4(t + 8), A4(t + 12)
    A16(0),   A16(16),  A16(32),  A16(48),  A16(64),  A16(80),  A16(96),  A16(112),
    A16(128), A16(144), A16(160), A16(176), A16(192), A16(208), A16(224), A16(240), 0};
#undef A16
#undef A4

// Takes the space without testing for room again, so wosize must be small enough to fit in the
// minor heap just emptied.
[[gnu::noinline, gnu::cold]] Value dovo_alloc_small_after_collection(mlsize_t wosize, tag_t tag) {
  dovo_minor_collection();
  dovo_young_ptr -= Bsize_wsize(Whsize_wosize(wosize));
  *(BlockHeader*)dovo_young_ptr = Make_header(wosize, tag, Dovo_black);
  return Val_hp(dovo_young_ptr);
}

// Fields the collector would scan are cleared at once, before dovo_check_urgent_gc or a later
// allocation can run it; blocks tagged No_scan_tag or above are not cleared.
Value dovo_alloc(mlsize_t wosize, tag_t tag) {
  if (wosize == 0) return Atom(tag);
  Value result;
  if (wosize <= Max_young_wosize) {
    result = dovo_alloc_small_inline(wosize, tag);
    if (tag < No_scan_tag) memset((void*)result, 0, Bsize_wsize(wosize));
    return result;
  }
  result = dovo_alloc_shr(wosize, tag);
  if (tag < No_scan_tag) memset((void*)result, 0, Bsize_wsize(wosize));
  return dovo_check_urgent_gc(result);
}

Value dovo_alloc_small(mlsize_t wosize, tag_t tag) { return dovo_alloc_small_inline(wosize, tag); }

Value dovo_alloc_tuple(mlsize_t n) { return dovo_alloc(n, 0); }

// The last byte holds the number of padding bytes before it, and the cleared last word ends the
// text with a zero byte. With 8-byte words, len 5 gives wosize 1, offset 7 and a last byte of 2;
// len 8 needs a second word, offset 15 and a last byte of 7.
Value dovo_alloc_string(mlsize_t len) {
  mlsize_t wosize = (len + sizeof(Value)) / sizeof(Value);
  mlsize_t offset = Bsize_wsize(wosize) - 1;
  if (wosize <= Max_young_wosize) {
    Value result = dovo_alloc_small_inline(wosize, String_tag);
    Field(result, wosize - 1) = 0;
    Byte(result, offset) = (char)(offset - len);
    return result;
  }
  if (wosize > Max_wosize) dovo_raise_out_of_memory();
  // The padding is written before the collection that the allocation may
  // urge, so that the collector never sees a string without it.
  Value result = dovo_alloc_shr(wosize, String_tag);
  Field(result, wosize - 1) = 0;
  Byte(result, offset) = (char)(offset - len);
  return dovo_check_urgent_gc(result);
}

mlsize_t dovo_string_length(Value s) {
  mlsize_t temp = Bosize_val(s) - 1;
  return temp - Byte_u(s, temp);
}

// s is read after the allocation, so it must not point into a block that a collection could move.
Value dovo_copy_string(const char* s) {
  mlsize_t len = strlen(s);
  Value res = dovo_alloc_string(len);
  memcpy(String_val(res), s, len);
  return res;
}

Value dovo_copy_double(double d) {
  Value res = dovo_alloc_small_inline(Double_wosize, Double_tag);
  Store_double_val(res, d);
  return res;
}

Value dovo_alloc_array(Value (*convert)(const char*), const char** arr) {
  DOVOparam0();
  DOVOlocal2(v, result);
  mlsize_t nbr = 0;
  while (arr[nbr] != nullptr) nbr++;
  if (nbr == 0) DOVOreturn(Atom(0));
  result = dovo_alloc(nbr, 0);
  for (mlsize_t n = 0; n < nbr; n++) {
    v = convert(arr[n]);
    // convert may have run a collection that promoted result while v is young, so the store goes
    // through dovo_modify.
    dovo_modify(&Field(result, n), v);
  }
  DOVOreturn(result);
}

static Value copy_string_value(const char* s) { return dovo_copy_string(s); }

Value dovo_copy_string_array(const char** arr) { return dovo_alloc_array(copy_string_value, arr); }

// Each list element is an index into flags: elements 0 and 2 with flags {1, 2, 4} give 5.
int dovo_convert_flag_list(Value list, const int* flags) {
  int res = 0;
  for (; list != Val_emptylist; list = Field(list, 1)) res |= flags[Int_val(Field(list, 0))];
  return res;
}

Value dovo_alloc_dummy(Value size) {
  mlsize_t sz = (mlsize_t)Long_val(size);
  if (sz == 0) return Atom(0);
  return dovo_alloc(sz, 0);
}

Value dovo_alloc_dummy_float(Value size) {
  mlsize_t sz = (mlsize_t)Long_val(size) * Double_wosize;
  if (sz == 0) return Atom(0);
  return dovo_alloc(sz, 0);
}

Value dovo_update_dummy(Value dummy, Value newval) {
  tag_t tag = Tag_val(newval);
  // The dummy keeps its own size and colour and takes only the tag, so newval must not have more
  // words than dummy.
  Hd_val(dummy) = Make_header(Wosize_val(dummy), tag, Color_val(dummy));
  if (tag == Double_array_tag) {
    memcpy((void*)dummy, (void*)newval, Bosize_val(newval));
    return Val_unit;
  }
  mlsize_t size = Wosize_val(newval);
  for (mlsize_t i = 0; i < size; i++) dovo_modify(&Field(dummy, i), Field(newval, i));
  return Val_unit;
}

}  // extern "C"
