// Signal recording, signal handlers and blocking sections.
//
// The host-level catcher never runs program code: it sets the signal's flag
// and dovo_something_to_do, which are plain word stores safe from any thread
// and any signal context. The program's handler closure runs later on the
// program's own thread: at the interpreter's next poll point
// (dovo_process_event), or when a blocking section is entered or left.
#include "runtime/dovo/signals.h"

#include <errno.h>

#include "platform/rt_signal.h"
#include "runtime/dovo/alloc.h"
#include "runtime/dovo/callback.h"
#include "runtime/dovo/fail.h"
#include "runtime/dovo/interp.h"
#include "runtime/dovo/memory.h"
#include "runtime/dovo/minor_gc.h"
#include "runtime/dovo/sys.h"

volatile int dovo_pending_signals[DOVO_NSIG];
volatile int dovo_signals_are_pending = 0;
volatile int dovo_something_to_do = 0;
void (*volatile dovo_async_action_hook)(void) = nullptr;

namespace {

volatile int blocking_section_mode = 0;
Value signal_handlers = 0;  // a block of DOVO_NSIG closures, once a handler is installed

// Portable signal numbers -1 .. -21 to host numbers (-1: none here).
constexpr int posix_signals[21] = {22, -1, 8, -1, 4, 2, -1, -1, -1, 11, 15,
                                   -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

}  // namespace

void dovo_enter_blocking_section_default(void) { blocking_section_mode = 1; }
void dovo_leave_blocking_section_default(void) { blocking_section_mode = 0; }
int dovo_try_leave_blocking_section_default(void) {
  int was = blocking_section_mode;
  blocking_section_mode = 0;
  return was;
}

void (*dovo_enter_blocking_section_hook)(void) = dovo_enter_blocking_section_default;
void (*dovo_leave_blocking_section_hook)(void) = dovo_leave_blocking_section_default;
int (*dovo_try_leave_blocking_section_hook)(void) = dovo_try_leave_blocking_section_default;

void dovo_record_signal(int s) {
  if (s < 0 || s >= DOVO_NSIG) return;
  dovo_pending_signals[s] = 1;
  dovo_signals_are_pending = 1;
  dovo_something_to_do = 1;
}

void dovo_run_signal_handler(int s) {
  if (signal_handlers == 0) return;
  Value res = dovo_callback_exn(Field(signal_handlers, s), Val_int(dovo_rev_convert_signal_number(s)));
  if (Is_exception_result(res)) dovo_raise(Extract_exception(res));
}

void dovo_process_pending_signals(void) {
  if (!dovo_signals_are_pending) return;
  dovo_signals_are_pending = 0;
  for (int s = 0; s < DOVO_NSIG; s++) {
    if (!dovo_pending_signals[s]) continue;
    dovo_pending_signals[s] = 0;
    dovo_run_signal_handler(s);
  }
}

void dovo_process_event(void) {
  if (dovo_force_major_slice) dovo_minor_collection();
  dovo_process_pending_signals();
  void (*f)(void) = dovo_async_action_hook;
  if (f != nullptr) {
    dovo_async_action_hook = nullptr;
    f();
  }
}

void dovo_enter_blocking_section(void) {
  for (;;) {
    dovo_process_pending_signals();
    dovo_enter_blocking_section_hook();
    if (!dovo_signals_are_pending) return;
    dovo_leave_blocking_section_hook();
  }
}

void dovo_leave_blocking_section(void) {
  int saved = errno;
  dovo_leave_blocking_section_hook();
  errno = saved;
  dovo_process_pending_signals();
  errno = saved;
}

int dovo_convert_signal_number(int n) {
  if (n < 0 && n >= -21) return posix_signals[-n - 1];
  return n;
}

int dovo_rev_convert_signal_number(int s) {
  for (int i = 0; i < 21; i++)
    if (posix_signals[i] == s) return -i - 1;
  return s;
}

// The catcher only records: a handler closure may allocate and raise, which
// is never safe inside a host signal handler, even while the program's
// thread waits in a blocking section.
void dovo_signal_catcher(int s) {
  int saved = errno;
  dovo_record_signal(s);
  errno = saved;
}

int dovo_set_signal_action(int s, int action) {
  int old = dovo_win32_signal(s, action);
  return old;
}

Value dovo_install_signal_handler(Value signal_number, Value action) {
  DOVOparam2(signal_number, action);
  DOVOlocal1(res);
  int s = dovo_convert_signal_number(Int_val(signal_number));
  if (s < 0 || s >= DOVO_NSIG) dovo_invalid_argument("Sys.signal: unavailable signal");
  int act = Is_long(action) ? Int_val(action) : 2;
  int old = dovo_set_signal_action(s, act);
  switch (old) {
    case 0:
      res = Val_int(0);
      break;
    case 1:
      res = Val_int(1);
      break;
    case 2:
      res = dovo_alloc_small(1, 0);
      Field(res, 0) = signal_handlers != 0 ? Field(signal_handlers, s) : Val_unit;
      break;
    default:
      dovo_sys_error(NO_ARG);
  }
  if (Is_block(action)) {
    if (signal_handlers == 0) {
      signal_handlers = dovo_alloc_shr(DOVO_NSIG, 0);
      for (int i = 0; i < DOVO_NSIG; i++) dovo_initialize(&Field(signal_handlers, i), Val_int(0));
      dovo_register_global_root(&signal_handlers);
    }
    dovo_modify(&Field(signal_handlers, s), Field(action, 0));
  }
  dovo_process_pending_signals();
  DOVOreturn(res);
}
