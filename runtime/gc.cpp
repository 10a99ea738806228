// The memory manager's log, its checking and stress modes, and fall-backs
// for the services it takes from the rest of the runtime.
//
// The fall-backs are weak definitions: when the runtime's own definitions
// (exceptions, callbacks, the interpreter's stack and global data, the
// integer kinds) are linked in, they take precedence. Alone, for instance
// in the memory manager's unit tests, a raise prints the exception and
// exits with code 2 and there is no interpreter stack.
#include <stdio.h>
#include <stdlib.h>

#include "runtime/gc_internal.h"

extern "C" {

int dovo_gc_stress = 0;
int dovo_gc_check = 0;

void dovo_set_gc_stress(int on) {
  dovo_gc_stress = on;
  dovo_gc_check = on;
}

void dovo_gc_message(int level, const char* fmt, uintnat arg) {
  if ((dovo_verb_gc & (uintnat)level) == 0) return;
  fprintf(stderr, fmt, arg);
  fflush(stderr);
}

void dovo_gc_checkpoint(const char* where) {
  if (dovo_gc_check) dovo_verify_heap(where);
}

#define WEAK __attribute__((weak))

WEAK Value* dovo_extern_sp = nullptr;
WEAK Value* dovo_stack_high = nullptr;
WEAK Value dovo_global_data = Val_unit;
WEAK uintnat dovo_max_stack_size = Max_stack_def;
WEAK volatile int dovo_something_to_do = 0;

WEAK void dovo_change_max_stack_size(uintnat words) {
  if (words < 256) words = 256;
  dovo_max_stack_size = words;
}

WEAK void dovo_fatal_error(const char* msg) {
  fputs(msg, stderr);
  exit(2);
}

WEAK void dovo_raise_out_of_memory(void) {
  fputs("Fatal error: exception Out_of_memory\n", stderr);
  exit(2);
}

WEAK void dovo_invalid_argument(const char* msg) {
  fprintf(stderr, "Fatal error: exception Invalid_argument(\"%s\")\n", msg);
  exit(2);
}

// Without an interpreter a closure cannot run; finalisation values are
// dropped.
WEAK Value dovo_callback(Value closure, Value arg) { return Val_unit; }

WEAK CustomOperations dovo_int32_ops = {"_i", nullptr, nullptr, nullptr, nullptr, nullptr};
WEAK CustomOperations dovo_nativeint_ops = {"_n", nullptr, nullptr, nullptr, nullptr, nullptr};
WEAK CustomOperations dovo_int64_ops = {"_j", nullptr, nullptr, nullptr, nullptr, nullptr};

}  // extern "C"
