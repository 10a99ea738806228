// Calling bytecode closures from C, and the values a program registers
// under a name for C code to find.
#pragma once

#include "runtime/dovo/mlvalues.h"

DOVO_BEGIN_DECLS

// The _exn forms return an exception result (see interp.h) when the closure
// raises; the others re-raise the exception in the caller.
Value dovo_callbackN_exn(Value closure, int narg, Value args[]);
Value dovo_callback_exn(Value closure, Value arg);
Value dovo_callback2_exn(Value closure, Value arg1, Value arg2);
Value dovo_callback3_exn(Value closure, Value arg1, Value arg2, Value arg3);
Value dovo_callbackN(Value closure, int narg, Value args[]);
Value dovo_callback(Value closure, Value arg);
Value dovo_callback2(Value closure, Value arg1, Value arg2);
Value dovo_callback3(Value closure, Value arg1, Value arg2, Value arg3);

Value dovo_register_named_value(Value name, Value value);
Value* dovo_named_value(const char* name);

// Threads the static code of callbacks; called once at start-up.
void dovo_init_callbacks(void);

DOVO_END_DECLS
