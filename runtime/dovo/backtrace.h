// Exception backtraces, the uncaught-exception report and the debugger hook.
#pragma once

#include "runtime/dovo/mlvalues.h"

DOVO_BEGIN_DECLS

extern int dovo_backtrace_active;
extern int dovo_backtrace_pos;
extern code_t* dovo_backtrace_buffer;
extern Value dovo_backtrace_last_exn;
#define BACKTRACE_BUFFER_SIZE 1024

void dovo_init_backtrace(void);
void dovo_record_raise_point(Value exn, code_t pc, Value* sp);
void dovo_print_exception_backtrace(void);

// A newly malloc'ed text of the exception, or null.
char* dovo_format_exception(Value exn);
// Runs the at-exit function, prints the exception and the backtrace, exits 2.
__attribute__((noreturn)) void dovo_report_uncaught_exception(Value exn);

// The debugger hook: no debugger is part of this system, so it does nothing.
#define DOVO_EVENT_COUNT 0
#define DOVO_BREAKPOINT 1
#define DOVO_PROGRAM_START 2
#define DOVO_PROGRAM_EXIT 3
#define DOVO_TRAP_BARRIER 4
#define DOVO_UNCAUGHT_EXC 5
void dovo_debugger(int event);

DOVO_END_DECLS
