// The allocation interface of C code and primitives.
#pragma once

#include "runtime/dovo/mlvalues.h"

DOVO_BEGIN_DECLS

// Size 0: the atom of the tag. Up to 256 words: the minor heap. Above: the
// major heap. Fields of scanned tags are set to the word 0.
Value dovo_alloc(mlsize_t wosize, tag_t tag);
// Minor heap only (1 to 256 words); the caller fills every field before
// the next allocation.
Value dovo_alloc_small(mlsize_t wosize, tag_t tag);
Value dovo_alloc_tuple(mlsize_t n);
Value dovo_alloc_string(mlsize_t len);
Value dovo_copy_string(const char* s);
Value dovo_alloc_array(Value (*convert)(const char*), const char** array);
Value dovo_copy_string_array(const char** array);
int dovo_convert_flag_list(Value list, const int* flags);
Value dovo_copy_double(double d);

// Primitives for recursive definitions.
Value dovo_alloc_dummy(Value size);
Value dovo_alloc_dummy_float(Value size);
Value dovo_update_dummy(Value dummy, Value newval);

DOVO_END_DECLS

#include "runtime/dovo/custom.h"
#include "runtime/dovo/memory.h"
