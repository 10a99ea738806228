// The order of two strings, shared by the polymorphic comparison and the
// string primitives: the bytes taken unsigned, a prefix first.
#pragma once

#include "runtime/dovo/mlvalues.h"

namespace dovo_strings {

inline mlsize_t length(Value s) {
  mlsize_t last = Bosize_val(s) - 1;
  return last - Byte_u(s, last);
}

// Negative, zero or positive. Keys are mostly short: the common prefix is
// skipped a word at a time (a call of memcmp costs more than the whole of a
// short key), then the first differing byte decides.
inline intnat order(Value s1, Value s2) {
  if (s1 == s2) return 0;
  mlsize_t len1 = length(s1), len2 = length(s2);
  mlsize_t n = len1 < len2 ? len1 : len2;
  mlsize_t i = 0;
  while (i + sizeof(Value) <= n && Field(s1, i / sizeof(Value)) == Field(s2, i / sizeof(Value))) i += sizeof(Value);
  for (; i < n; i++)
    if (Byte_u(s1, i) != Byte_u(s2, i)) return Byte_u(s1, i) < Byte_u(s2, i) ? -1 : 1;
  return (intnat)len1 - (intnat)len2;
}

}  // namespace dovo_strings
