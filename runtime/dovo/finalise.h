// Finalisation functions attached to heap values.
#pragma once

#include "runtime/dovo/roots.h"

// Entry points for attaching a function f to a value v, running such functions, and passing their
// roots to a caller's scanning_action.
DOVO_BEGIN_DECLS

Value dovo_final_register(Value f, Value v);
Value dovo_final_release(Value unit);
void dovo_final_update(void);
void dovo_final_run(void);
void dovo_final_scan_strong_roots(scanning_action f);
void dovo_final_scan_young_roots(scanning_action f);
void dovo_final_scan_weak_roots(scanning_action f);
void dovo_final_empty_young(void);

DOVO_END_DECLS
