// A C-stub DLL for the interpreter's tests: primitives that call back into
// bytecode and that send the process a signal.

#include <signal.h>

#include "runtime/dovo/callback.h"
#include "runtime/dovo/interp.h"
#include "runtime/dovo/signals.h"

extern "C" {

// f x, through the raising form of the callback.
Value virlatest_apply(Value f, Value x) { return dovo_callback(f, x); }

// 1 when f x raised, else 0: the exception comes back as a result.
Value virlatest_apply_exn(Value f, Value x) {
  return Val_int(Is_exception_result(dovo_callback_exn(f, x)) ? 1 : 0);
}

// Sends the process the signal of the given portable number.
Value virlatest_raise_signal(Value signo) {
  raise(dovo_convert_signal_number(Int_val(signo)));
  return Val_unit;
}
}
