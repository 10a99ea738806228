// Boxed 32-bit, 64-bit and native integers: custom blocks whose payload is
// the integer in host order (the 64-bit one low word first).
#pragma once

#include <stdint.h>
#include <string.h>

#include "runtime/dovo/custom.h"

static inline int32_t Int32_val(Value v) {
  int32_t n;
  memcpy(&n, Data_custom_val(v), 4);
  return n;
}
static inline int64_t Int64_val(Value v) {
  int64_t n;
  memcpy(&n, Data_custom_val(v), 8);
  return n;
}
#define Nativeint_val(v) ((intnat)Int32_val(v))

DOVO_BEGIN_DECLS
Value dovo_copy_int32(int32_t n);
Value dovo_copy_int64(int64_t n);
Value dovo_copy_nativeint(intnat n);
DOVO_END_DECLS
