// Weak arrays: abstract blocks whose slots do not keep their contents alive
// across major collections. Field 0 links the arrays; slots are 1..n.
#pragma once

#include "runtime/dovo/mlvalues.h"

DOVO_BEGIN_DECLS

extern Value dovo_weak_list_head;
extern Value dovo_weak_none;  // the empty marker (an address outside the heap)

Value dovo_weak_create(Value n);
Value dovo_weak_set(Value ar, Value n, Value el);
Value dovo_weak_get(Value ar, Value n);
Value dovo_weak_get_copy(Value ar, Value n);
Value dovo_weak_check(Value ar, Value n);

DOVO_END_DECLS
