// The root sets that the collectors scan.
#pragma once

#include "runtime/dovo/memory.h"

DOVO_BEGIN_DECLS

// An action receives a root's content and its address (to update it).
typedef void (*scanning_action)(Value v, Value* p);

// Set by code that keeps values of its own outside the registered roots
// (a thread library, a debugger): called with every collector's action.
extern void (*dovo_scan_roots_hook)(scanning_action);

void dovo_do_roots(scanning_action f);
void dovo_do_local_roots(scanning_action f, Value* stack_bottom, Value* stack_top,
                         LocalRootsFrame* chain);
void dovo_oldify_local_roots(void);
void dovo_scan_global_roots(scanning_action f);

DOVO_END_DECLS
