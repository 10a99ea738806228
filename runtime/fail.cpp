// Raising exceptions from C code.
//
// The exception values of the predefined exceptions are built from the
// identities kept in the first slots of dovo_global_data. Functions that
// allocate keep their arguments in local roots while they allocate, since a
// collection may move them. Out_of_memory is a static block outside the heap
// so that raising it needs no memory.
#include "runtime/dovo/fail.h"

#include <stdio.h>
#include <stdlib.h>

#include "runtime/dovo/alloc.h"
#include "runtime/dovo/io.h"
#include "runtime/dovo/memory.h"
#include "runtime/dovo/sys.h"

Value dovo_global_data = 0;
struct longjmp_buffer* dovo_external_raise = nullptr;
Value dovo_exn_bucket = Val_unit;
void (*dovo_raise_hook)(Value exn) DOVO_NORETURN = nullptr;

namespace {

// Prints the name of an exception whose identity block holds its name,
// which is how every exception identity of a program is made.
void default_uncaught(Value exn) {
  const char* name = "_";
  if (Is_block(exn) && Wosize_val(exn) >= 1) {
    Value id = Field(exn, 0);
    if (Is_block(id) && Wosize_val(id) >= 1 && Is_block(Field(id, 0)) &&
        Tag_val(Field(id, 0)) == String_tag)
      name = String_val(Field(id, 0));
  }
  fprintf(stderr, "Fatal error: exception %s\n", name);
  exit(2);
}

struct {
  BlockHeader hd;
  Value exn;
} out_of_memory_bucket = {Make_header(1, 0, Dovo_white), 0};

Value predefined(int slot) {
  if (dovo_global_data == 0 || !Is_block(dovo_global_data) ||
      Wosize_val(dovo_global_data) <= (mlsize_t)slot)
    dovo_fatal_error("Fatal error: exception raised before the global data is loaded\n");
  return Field(dovo_global_data, slot);
}

}  // namespace

void (*dovo_uncaught_exception_hook)(Value exn) = default_uncaught;

void dovo_raise(Value exn) {
  if (dovo_channel_mutex_unlock_exn != nullptr) dovo_channel_mutex_unlock_exn();
  dovo_exn_bucket = exn;
  if (dovo_raise_hook != nullptr) dovo_raise_hook(exn);
  if (dovo_external_raise == nullptr) {
    dovo_uncaught_exception_hook(exn);
    exit(2);
  }
  siglongjmp(dovo_external_raise->buf, 1);
}

void dovo_raise_constant(Value id) {
  DOVOparam1(id);
  DOVOlocal1(bucket);
  bucket = dovo_alloc_small(1, 0);
  Field(bucket, 0) = id;
  DOVOdrop();
  dovo_raise(bucket);
}

void dovo_raise_with_arg(Value id, Value arg) {
  DOVOparam2(id, arg);
  DOVOlocal1(bucket);
  bucket = dovo_alloc_small(2, 0);
  Field(bucket, 0) = id;
  Field(bucket, 1) = arg;
  DOVOdrop();
  dovo_raise(bucket);
}

void dovo_raise_with_string(Value id, const char* text) {
  DOVOparam1(id);
  DOVOlocal1(msg);
  msg = dovo_copy_string(text);
  DOVOdrop();
  dovo_raise_with_arg(id, msg);
}

void dovo_failwith(const char* text) { dovo_raise_with_string(predefined(FAILURE_EXN), text); }

void dovo_invalid_argument(const char* text) {
  dovo_raise_with_string(predefined(INVALID_EXN), text);
}

void dovo_array_bound_error(void) { dovo_invalid_argument("index out of bounds"); }

void dovo_raise_sys_error(Value msg) { dovo_raise_with_arg(predefined(SYS_ERROR_EXN), msg); }

void dovo_raise_end_of_file(void) { dovo_raise_constant(predefined(END_OF_FILE_EXN)); }
void dovo_raise_zero_divide(void) { dovo_raise_constant(predefined(ZERO_DIVIDE_EXN)); }
void dovo_raise_not_found(void) { dovo_raise_constant(predefined(NOT_FOUND_EXN)); }
void dovo_raise_stack_overflow(void) { dovo_raise_constant(predefined(STACK_OVERFLOW_EXN)); }
void dovo_raise_sys_blocked_io(void) { dovo_raise_constant(predefined(SYS_BLOCKED_IO)); }

void dovo_raise_out_of_memory(void) {
  if (out_of_memory_bucket.exn == 0)
    dovo_fatal_error("Fatal error: out of memory while raising Out_of_memory\n");
  dovo_raise((Value)&out_of_memory_bucket.exn);
}

void dovo_init_exceptions(void) {
  out_of_memory_bucket.exn = Field(dovo_global_data, OUT_OF_MEMORY_EXN);
  dovo_register_global_root(&out_of_memory_bucket.exn);
}
