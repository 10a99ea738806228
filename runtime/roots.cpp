// The root sets of the bytecode runtime: the global data, the interpreter
// stack, the C local roots, the registered global roots, the finalisation
// values and a hook for roots kept elsewhere.
#include "runtime/gc_internal.h"

extern "C" {

LocalRootsFrame* dovo_local_roots = nullptr;
void (*dovo_scan_roots_hook)(scanning_action) = nullptr;

void dovo_do_local_roots(scanning_action f, Value* bottom, Value* top, LocalRootsFrame* chain) {
  for (Value* sp = bottom; sp != nullptr && sp < top; sp++) f(*sp, sp);
  for (LocalRootsFrame* lr = chain; lr != nullptr; lr = lr->next)
    for (intnat i = 0; i < lr->ntables; i++)
      for (intnat j = 0; j < lr->nitems; j++) {
        Value* root = &(lr->tables[i][j]);
        f(*root, root);
      }
}

void dovo_do_roots(scanning_action f) {
  f(dovo_global_data, &dovo_global_data);
  dovo_do_local_roots(f, dovo_extern_sp, dovo_stack_high, dovo_local_roots);
  dovo_scan_global_roots(f);
  dovo_final_scan_strong_roots(f);
  if (dovo_scan_roots_hook != nullptr) dovo_scan_roots_hook(f);
}

void dovo_darken_all_roots(void) { dovo_do_roots(dovo_darken); }

void dovo_oldify_local_roots(void) {
  dovo_oldify_range(dovo_extern_sp, dovo_stack_high);
  dovo_do_local_roots(dovo_oldify_one, nullptr, nullptr, dovo_local_roots);
  dovo_scan_global_roots(dovo_oldify_one);
  dovo_final_scan_young_roots(dovo_oldify_one);
  if (dovo_scan_roots_hook != nullptr) dovo_scan_roots_hook(dovo_oldify_one);
}

}  // extern "C"
