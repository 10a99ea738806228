// Polymorphic hashing and the hash of variant labels.
#pragma once

#include "runtime/dovo/mlvalues.h"

DOVO_BEGIN_DECLS
Value dovo_hash_univ_param(Value count, Value limit, Value obj);
Value dovo_hash_variant(const char* tag);
DOVO_END_DECLS
