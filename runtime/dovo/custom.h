// Custom blocks (tag Custom_tag): field 0 points to the operations record
// of the block's kind, the payload follows.
#pragma once

#include "runtime/dovo/mlvalues.h"

typedef struct CustomOperations {
  const char* identifier;
  void (*finalize)(Value v);
  int (*compare)(Value v1, Value v2);
  intnat (*hash)(Value v);
  void (*serialize)(Value v, uintnat* wsize_32, uintnat* wsize_64);
  uintnat (*deserialize)(void* dst);
} CustomOperations;

#define Custom_ops_val(v) (*((CustomOperations**)(v)))
#define Data_custom_val(v) ((void*)&Field((v), 1))

DOVO_BEGIN_DECLS

// A custom block of 1 + (bytes + 3) / 4 words whose payload the caller fills.
// With a finaliser, or above the minor-heap limit, it comes from the major
// heap and (mem, max) counts the outside resource it holds.
Value dovo_alloc_custom(CustomOperations* ops, uintnat bytes, mlsize_t mem, mlsize_t max);
// A custom block of `words` payload words with a finalisation function.
Value dovo_alloc_final(mlsize_t words, void (*finalize)(Value), mlsize_t mem, mlsize_t max);

void dovo_register_custom_operations(CustomOperations* ops);
CustomOperations* dovo_find_custom_operations(const char* identifier);
CustomOperations* dovo_final_custom_operations(void (*finalize)(Value));
void dovo_init_custom_operations(void);

// Set by a custom compare function to report an unordered pair.
extern int dovo_compare_unordered;

// The three integer kinds (their operations are the integer primitives').
extern CustomOperations dovo_int32_ops, dovo_int64_ops, dovo_nativeint_ops;

DOVO_END_DECLS
