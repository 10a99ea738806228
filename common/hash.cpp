// The hash of variant and method labels.
#include "common/hash.h"

namespace Hash {

// The accumulator is a 31-bit integer: each step is taken modulo 2^32 on the
// doubled value and the result sign-extended from bit 30, which is the same
// as wrapping 223 * a + b modulo 2^31 into the signed 31-bit range.
int32_t hash_variant(const char* name, size_t len) {
  uint32_t a = 0;
  for (size_t i = 0; i < len; i++) {
    uint32_t next = 223u * a + (unsigned char)name[i];
    a = (uint32_t)((int32_t)(next << 1) >> 1);
  }
  return (int32_t)a;
}

int32_t hash_variant(const char* name) {
  size_t n = 0;
  while (name[n] != 0) n++;
  return hash_variant(name, n);
}

}  // namespace Hash
