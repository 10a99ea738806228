// Registered global roots, kept in a skip list ordered by address.
#pragma once

#include "runtime/dovo/roots.h"

DOVO_BEGIN_DECLS
void dovo_register_global_root(Value* r);
void dovo_remove_global_root(Value* r);
void dovo_scan_global_roots(scanning_action f);
DOVO_END_DECLS
