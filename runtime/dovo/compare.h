// Polymorphic comparison.
#pragma once

#include "runtime/dovo/mlvalues.h"

// dovo_compare yields -1, 0 or 1 and orders NaN too; the predicates treat NaN as unordered, making
// only dovo_notequal true.
DOVO_BEGIN_DECLS
Value dovo_compare(Value v1, Value v2);
Value dovo_equal(Value v1, Value v2);
Value dovo_notequal(Value v1, Value v2);
Value dovo_lessthan(Value v1, Value v2);
Value dovo_lessequal(Value v1, Value v2);
Value dovo_greaterthan(Value v1, Value v2);
Value dovo_greaterequal(Value v1, Value v2);
DOVO_END_DECLS
