// The bytecode interpreter and the load-time check of code.
#pragma once

#include "runtime/dovo/mlvalues.h"

DOVO_BEGIN_DECLS

// An activation returns either a value or, when an exception escapes all its
// handlers, the exception with bit 1 set.
#define Make_exception_result(v) ((v) | 2)
#define Is_exception_result(v) (((v) & 3) == 2)
#define Extract_exception(v) ((v) & ~3)

// Runs code until STOP and returns the accumulator or an exception result.
// A null code address initialises the interpreter and returns unit.
Value dovo_run_bytecode(code_t code, asize_t size);

// Checks that code is well formed (opcodes in range, operands present, jump
// targets at instruction starts inside the code, primitive numbers inside
// the primitive table, global slots inside `global_data` and field reads of
// its literals inside them, when it is a block) and converts it to the
// interpreter's internal form. On a fault returns 0 and writes a message
// into `error` (at least 160 bytes); otherwise returns 1.
int dovo_prepare_code(code_t code, asize_t size, Value global_data, char* error);

extern int dovo_callback_depth;

DOVO_END_DECLS
