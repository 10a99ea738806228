// String primitives. Lengths and indices are tagged integers; a character
// is the tagged byte value.
#include <ctype.h>
#include <locale.h>
#include <string.h>

#include "runtime/dovo/alloc.h"
#include "runtime/dovo/fail.h"
#include "runtime/string_order.h"

extern "C" {

Value dovo_ml_string_length(Value s) { return Val_long(dovo_string_length(s)); }

Value dovo_create_string(Value len) {
  intnat size = Long_val(len);
  // The last byte of a string block holds the padding count from which the length is computed, so
  // the longest string is one byte shorter than the largest block.
  if (size < 0 || size > (intnat)(Bsize_wsize(Max_wosize) - 1)) dovo_invalid_argument("String.create");
  return dovo_alloc_string((mlsize_t)size);
}

Value dovo_string_get(Value s, Value index) {
  intnat idx = Long_val(index);
  if (idx < 0 || (mlsize_t)idx >= dovo_string_length(s)) dovo_array_bound_error();
  return Val_int(Byte_u(s, idx));
}

Value dovo_string_set(Value s, Value index, Value newval) {
  intnat idx = Long_val(index);
  if (idx < 0 || (mlsize_t)idx >= dovo_string_length(s)) dovo_array_bound_error();
  Byte_u(s, idx) = (unsigned char)Int_val(newval);
  return Val_unit;
}

Value dovo_string_equal(Value s1, Value s2) {
  if (s1 == s2) return Val_true;
  mlsize_t sz = Wosize_val(s1);
  if (sz != Wosize_val(s2)) return Val_false;
  // Whole blocks are compared, padding included, so strings of equal word count but different
  // length differ in the last byte: with 8-byte words, "abc" ends in 4 and "abcd" in 3.
  return Val_bool(memcmp((const void*)s1, (const void*)s2, Bsize_wsize(sz)) == 0);
}

Value dovo_string_notequal(Value s1, Value s2) { return Val_not(dovo_string_equal(s1, s2)); }

Value dovo_string_compare(Value s1, Value s2) {
  // When one string is a prefix of the other, order returns the difference in length, such as 3
  // for 5 bytes against 2, so only the sign is kept.
  intnat r = dovo_strings::order(s1, s2);
  return Val_int((r > 0) - (r < 0));
}

Value dovo_string_lessthan(Value s1, Value s2) { return Val_bool(dovo_string_compare(s1, s2) < Val_int(0)); }
Value dovo_string_lessequal(Value s1, Value s2) {
  return Val_bool(dovo_string_compare(s1, s2) <= Val_int(0));
}
Value dovo_string_greaterthan(Value s1, Value s2) {
  return Val_bool(dovo_string_compare(s1, s2) > Val_int(0));
}
Value dovo_string_greaterequal(Value s1, Value s2) {
  return Val_bool(dovo_string_compare(s1, s2) >= Val_int(0));
}

Value dovo_blit_string(Value s1, Value ofs1, Value s2, Value ofs2, Value n) {
  // memmove allows overlap, as when shifting bytes within one string; both ranges must already lie
  // inside their strings.
  memmove(String_val(s2) + Long_val(ofs2), String_val(s1) + Long_val(ofs1), (size_t)Long_val(n));
  return Val_unit;
}

Value dovo_fill_string(Value s, Value offset, Value len, Value init) {
  memset(String_val(s) + Long_val(offset), Int_val(init), (size_t)Long_val(len));
  return Val_unit;
}

Value dovo_is_printable(Value chr) {
  static bool locale_set = false;
  if (!locale_set) {
    setlocale(LC_CTYPE, "");
    locale_set = true;
  }
  int c = Int_val(chr);
  // isprint is defined only for EOF and unsigned char values, so the range is tested first.
  return Val_bool(c >= 0 && c <= 255 && isprint(c));
}

Value dovo_bitvect_test(Value bv, Value n) {
  intnat pos = Long_val(n);
  // The result is the masked bit itself, not 0 or 1: n = 10 reads byte 1 with mask 4 and gives 0
  // or 4.
  return Val_int(Byte_u(bv, pos >> 3) & (1 << (pos & 7)));
}

}  // extern "C"
