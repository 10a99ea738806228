// Array primitives: generic, address and float arrays, with and without
// bound checks, and array creation.
#include "runtime/dovo/alloc.h"
#include "runtime/dovo/fail.h"
#include "runtime/dovo/memory.h"
#include "runtime/dovo/minor_gc.h"

namespace {

// The tag is read last, since an immediate or a pointer outside the value area may have no header
// to read.
inline bool is_boxed_float(Value v) { return Is_block(v) && Is_in_value_area(v) && Tag_val(v) == Double_tag; }

// Accepts 0 to size - 1. The callers go on to the access without a further test, so they rely on
// the error call not returning.
inline void check_index(Value index, mlsize_t size) {
  intnat idx = Long_val(index);
  if (idx < 0 || (mlsize_t)idx >= size) dovo_array_bound_error();
}

// Converts a size in words to one in elements: where a double takes two words, 6 words are 3
// elements.
inline mlsize_t float_count(Value array) { return Wosize_val(array) / Double_wosize; }

}  // namespace

extern "C" {

// The checked accessors check the index and then do what the unchecked
// ones do.
Value dovo_array_unsafe_get_float(Value array, Value index);
Value dovo_array_unsafe_set_addr(Value array, Value index, Value newval);
Value dovo_array_unsafe_set_float(Value array, Value index, Value newval);

Value dovo_array_get_addr(Value array, Value index) {
  check_index(index, Wosize_val(array));
  return Field(array, Long_val(index));
}

Value dovo_array_get_float(Value array, Value index) {
  check_index(index, float_count(array));
  return dovo_array_unsafe_get_float(array, index);
}

Value dovo_array_get(Value array, Value index) {
  if (Tag_val(array) == Double_array_tag) return dovo_array_get_float(array, index);
  return dovo_array_get_addr(array, index);
}

Value dovo_array_set_addr(Value array, Value index, Value newval) {
  check_index(index, Wosize_val(array));
  return dovo_array_unsafe_set_addr(array, index, newval);
}

Value dovo_array_set_float(Value array, Value index, Value newval) {
  check_index(index, float_count(array));
  return dovo_array_unsafe_set_float(array, index, newval);
}

Value dovo_array_set(Value array, Value index, Value newval) {
  if (Tag_val(array) == Double_array_tag) return dovo_array_set_float(array, index, newval);
  return dovo_array_set_addr(array, index, newval);
}

Value dovo_array_unsafe_get_float(Value array, Value index) {
  // The double is read before dovo_copy_double allocates, so array needs no root across a
  // collection.
  return dovo_copy_double(Double_field(array, Long_val(index)));
}

Value dovo_array_unsafe_get(Value array, Value index) {
  if (Tag_val(array) == Double_array_tag) return dovo_array_unsafe_get_float(array, index);
  return Field(array, Long_val(index));
}

Value dovo_array_unsafe_set_addr(Value array, Value index, Value newval) {
  // The array may be old and newval young, so the store has to go through dovo_modify.
  dovo_modify(&Field(array, Long_val(index)), newval);
  return Val_unit;
}

Value dovo_array_unsafe_set_float(Value array, Value index, Value newval) {
  Store_double_field(array, Long_val(index), Double_val(newval));
  return Val_unit;
}

Value dovo_array_unsafe_set(Value array, Value index, Value newval) {
  if (Tag_val(array) == Double_array_tag) return dovo_array_unsafe_set_float(array, index, newval);
  return dovo_array_unsafe_set_addr(array, index, newval);
}

// A boxed float as init gives a flat float array; otherwise a short array is built in the minor
// heap and a longer one in the major heap. Both arguments are roots, because an allocation here
// may move init.
Value dovo_make_vect(Value len, Value init) {
  DOVOparam2(len, init);
  DOVOlocal1(res);
  intnat n = Long_val(len);
  if (n == 0) DOVOreturn(Atom(0));
  if (is_boxed_float(init)) {
    // The limit is divided by Double_wosize, so the product passed to dovo_alloc cannot overflow.
    if (n < 0 || (uintnat)n > Max_wosize / Double_wosize) dovo_invalid_argument("Array.make");
    res = dovo_alloc((mlsize_t)n * Double_wosize, Double_array_tag);
    double d = Double_val(init);
    for (intnat i = 0; i < n; i++) Store_double_field(res, i, d);
    DOVOreturn(res);
  }
  if (n < 0 || (uintnat)n > Max_wosize) dovo_invalid_argument("Array.make");
  if ((mlsize_t)n <= Max_young_wosize - 1) {
    res = dovo_alloc_small((mlsize_t)n, 0);
    // Plain stores will do: the block is still young, and nothing is allocated before it is
    // filled.
    for (intnat i = 0; i < n; i++) Field(res, i) = init;
    DOVOreturn(res);
  }
  if (Is_block(init) && Is_young(init)) {
    // Promote init first, so that the new major block holds no young pointer.
    dovo_minor_collection();
    res = dovo_alloc_shr((mlsize_t)n, 0);
    for (intnat i = 0; i < n; i++) Field(res, i) = init;
  } else {
    res = dovo_alloc_shr((mlsize_t)n, 0);
    for (intnat i = 0; i < n; i++) dovo_initialize(&Field(res, i), init);
  }
  // Only now that every field is filled may a collection see the block.
  res = dovo_check_urgent_gc(res);
  DOVOreturn(res);
}

// Looks at the first element alone: if it is a boxed float, all the others must be too, and their
// numbers are copied into a flat array. Otherwise init itself is returned, not a copy.
Value dovo_make_array(Value init) {
  DOVOparam1(init);
  DOVOlocal2(res, v);
  mlsize_t size = Wosize_val(init);
  if (size == 0 || !is_boxed_float(Field(init, 0))) DOVOreturn(init);
  if (size > Max_wosize / Double_wosize) dovo_invalid_argument("Array.make");
  res = dovo_alloc(size * Double_wosize, Double_array_tag);
  for (mlsize_t i = 0; i < size; i++) Store_double_field(res, i, Double_val(Field(init, i)));
  DOVOreturn(res);
}

}  // extern "C"
