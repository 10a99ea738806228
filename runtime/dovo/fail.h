// Raising the running program's exceptions from C.
//
// Every function here builds an exception value (a block of tag 0 whose
// field 0 is the exception's identity and whose other fields are its
// arguments) and hands it to dovo_raise, which never returns. dovo_raise
// transfers control through one of two entry points that the code running
// the program fills in:
//   - dovo_raise_hook, a function that takes over the exception (native code
//     walks its trap chain there);
//   - dovo_external_raise, a jump buffer set up by the innermost interpreter
//     activation; the exception is left in dovo_exn_bucket.
// When neither is set (no program is running) the exception is reported as
// uncaught through dovo_uncaught_exception_hook and the process exits with
// code 2. C code must hold no object with a destructor across a call that
// can raise: control leaves by a long jump.
#pragma once

#include <setjmp.h>

#include "runtime/dovo/mlvalues.h"

// Slots of dovo_global_data that hold the predefined exceptions.
#define OUT_OF_MEMORY_EXN 0
#define SYS_ERROR_EXN 1
#define FAILURE_EXN 2
#define INVALID_EXN 3
#define END_OF_FILE_EXN 4
#define ZERO_DIVIDE_EXN 5
#define NOT_FOUND_EXN 6
#define MATCH_FAILURE_EXN 7
#define STACK_OVERFLOW_EXN 8
#define SYS_BLOCKED_IO 9

#define DOVO_NORETURN __attribute__((noreturn))

struct longjmp_buffer {
  sigjmp_buf buf;
};

DOVO_BEGIN_DECLS

// The program's global data: predefined exceptions live in its first slots.
extern Value dovo_global_data;

extern struct longjmp_buffer* dovo_external_raise;
extern Value dovo_exn_bucket;
extern void (*dovo_raise_hook)(Value exn) DOVO_NORETURN;
// Reports an exception that nothing catches; the default prints
// "Fatal error: exception NAME" and exits with code 2.
extern void (*dovo_uncaught_exception_hook)(Value exn);

DOVO_NORETURN void dovo_raise(Value exn);
DOVO_NORETURN void dovo_raise_constant(Value id);
DOVO_NORETURN void dovo_raise_with_arg(Value id, Value arg);
DOVO_NORETURN void dovo_raise_with_string(Value id, const char* text);
DOVO_NORETURN void dovo_failwith(const char* text);
DOVO_NORETURN void dovo_invalid_argument(const char* text);
DOVO_NORETURN void dovo_raise_out_of_memory(void);
DOVO_NORETURN void dovo_raise_stack_overflow(void);
DOVO_NORETURN void dovo_raise_sys_error(Value msg);
DOVO_NORETURN void dovo_raise_end_of_file(void);
DOVO_NORETURN void dovo_raise_zero_divide(void);
DOVO_NORETURN void dovo_raise_not_found(void);
DOVO_NORETURN void dovo_raise_sys_blocked_io(void);
DOVO_NORETURN void dovo_array_bound_error(void);
void dovo_init_exceptions(void);

DOVO_END_DECLS
