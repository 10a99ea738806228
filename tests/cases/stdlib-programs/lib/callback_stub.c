/* The C side of callbacks.ml: finds the values the program registered with
   Callback.register and Callback.register_exception, calls the functions
   and raises the exception. Linked into a runtime of the program's own
   (virlac -custom). */
#include <stddef.h>

#include "dovo/alloc.h"
#include "dovo/callback.h"
#include "dovo/fail.h"
#include "dovo/interp.h"
#include "dovo/memory.h"
#include "dovo/mlvalues.h"

/* The function registered as "twice", applied to n. */
Value cbtest_apply(Value n) {
  Value* f = dovo_named_value("twice");
  if (f == NULL) dovo_failwith("twice is not registered");
  return dovo_callback(*f, n);
}

/* The two-argument function registered as "join", applied to a and b. */
Value cbtest_apply2(Value a, Value b) {
  Value* f = dovo_named_value("join");
  if (f == NULL) dovo_failwith("join is not registered");
  return dovo_callback2(*f, a, b);
}

/* Raises the exception registered as "Stub_error" with the text s. */
Value cbtest_raise(Value s) {
  Value* e = dovo_named_value("Stub_error");
  if (e == NULL) dovo_failwith("Stub_error is not registered");
  dovo_raise_with_string(*e, String_val(s));
}

/* Calls the function registered as "fails" and catches what it raises:
   the text of a Failure, or "no exception". */
Value cbtest_catch(Value unit) {
  DOVOparam1(unit);
  DOVOlocal2(r, e);
  Value* f = dovo_named_value("fails");
  if (f == NULL) dovo_failwith("fails is not registered");
  r = dovo_callback_exn(*f, Val_unit);
  if (!Is_exception_result(r)) DOVOreturn(dovo_copy_string("no exception"));
  e = Extract_exception(r);
  DOVOreturn(Field(e, 1));
}

/* Whether a name was registered. */
Value cbtest_registered(Value name) { return Val_bool(dovo_named_value(String_val(name)) != NULL); }
