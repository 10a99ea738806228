// The report of an uncaught exception, shared by bytecode and native
// programs: each links its own dovo_print_exception_backtrace (the
// interpreter's debug events or the native frame descriptors).
#include <stdio.h>
#include <stdlib.h>

#include "runtime/dovo/backtrace.h"
#include "runtime/dovo/callback.h"
#include "runtime/dovo/fail.h"
#include "runtime/dovo/memory.h"

void dovo_report_uncaught_exception(Value exn) {
  char* msg = dovo_format_exception(exn);
  int saved_active = dovo_backtrace_active;
  int saved_pos = dovo_backtrace_pos;
  dovo_backtrace_active = 0;
  Value* at_exit = dovo_named_value("Pervasives.do_at_exit");
  if (at_exit != nullptr) dovo_callback_exn(*at_exit, Val_unit);
  dovo_backtrace_active = saved_active;
  dovo_backtrace_pos = saved_pos;
  fprintf(stderr, "Fatal error: exception %s\n", msg != nullptr ? msg : "(out of memory)");
  free(msg);
  if (dovo_backtrace_active) dovo_print_exception_backtrace();
  exit(2);
}
