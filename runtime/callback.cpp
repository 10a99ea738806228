// Callbacks from C into bytecode, and the named-value table.
//
// A callback runs a nested interpreter activation on a small static piece of
// code, ACC n+3; APPLY n; POP 1; STOP, after pushing on the interpreter
// stack the arguments, a return frame into the POP and the closure. The two
// operands that depend on n are rewritten before each call.

#include <stdlib.h>
#include <string.h>

#include "common/opcodes.h"
#include "runtime/dovo/alloc.h"
#include "runtime/dovo/callback.h"
#include "runtime/dovo/fail.h"
#include "runtime/dovo/interp.h"
#include "runtime/dovo/memory.h"
#include "runtime/dovo/stacks.h"
#include "runtime/interp_internal.h"

namespace {

opcode_t callback_code[] = {Opcodes::ACC, 0, Opcodes::APPLY, 0, Opcodes::POP, 1, Opcodes::STOP};
const int callback_return_index = 4;  // the POP: where the applied closure returns
bool callback_code_ready = false;

void prepare_callback_code() {
  if (callback_code_ready) return;
  callback_code_ready = true;
  dovo_thread_code(callback_code, sizeof callback_code);
}

}  // namespace

void dovo_init_callbacks(void) { prepare_callback_code(); }

Value dovo_callbackN_exn(Value closure, int narg, Value args[]) {
  prepare_callback_code();
  // Make room first: the nested activation starts below the caller's sp.
  if (dovo_extern_sp - (narg + 4) - Stack_threshold < dovo_stack_low)
    dovo_grow_stack(narg + 4 + Stack_threshold);
  dovo_extern_sp -= narg + 4;
  for (int i = 0; i < narg; i++) dovo_extern_sp[i] = args[i];
  dovo_extern_sp[narg] = (Value)(callback_code + callback_return_index);
  dovo_extern_sp[narg + 1] = Val_unit;     // environment
  dovo_extern_sp[narg + 2] = Val_long(0);  // extra arguments
  dovo_extern_sp[narg + 3] = closure;
  callback_code[1] = narg + 3;
  callback_code[3] = narg;
  Value res = dovo_run_bytecode(callback_code, sizeof callback_code);
  if (Is_exception_result(res)) dovo_extern_sp += narg + 4;
  return res;
}

Value dovo_callback_exn(Value closure, Value arg) { return dovo_callbackN_exn(closure, 1, &arg); }

Value dovo_callback2_exn(Value closure, Value arg1, Value arg2) {
  Value args[] = {arg1, arg2};
  return dovo_callbackN_exn(closure, 2, args);
}

Value dovo_callback3_exn(Value closure, Value arg1, Value arg2, Value arg3) {
  Value args[] = {arg1, arg2, arg3};
  return dovo_callbackN_exn(closure, 3, args);
}

static Value reraise_if_exception(Value res) {
  if (Is_exception_result(res)) dovo_raise(Extract_exception(res));
  return res;
}

Value dovo_callbackN(Value closure, int narg, Value args[]) {
  return reraise_if_exception(dovo_callbackN_exn(closure, narg, args));
}
Value dovo_callback(Value closure, Value arg) {
  return reraise_if_exception(dovo_callback_exn(closure, arg));
}
Value dovo_callback2(Value closure, Value arg1, Value arg2) {
  return reraise_if_exception(dovo_callback2_exn(closure, arg1, arg2));
}
Value dovo_callback3(Value closure, Value arg1, Value arg2, Value arg3) {
  return reraise_if_exception(dovo_callback3_exn(closure, arg1, arg2, arg3));
}

// ---- Named values ---------------------------------------------------------

namespace {

const unsigned Named_value_size = 13;

struct NamedValue {
  Value val;
  NamedValue* next;
  char name[1];
};

NamedValue* named_value_table[Named_value_size];

unsigned hash_value_name(const char* name) {
  uint32_t h = 0;
  for (; *name != 0; name++) h = h * 19 + (uint32_t)(int32_t)(signed char)*name;
  return h % Named_value_size;
}

}  // namespace

Value dovo_register_named_value(Value vname, Value val) {
  const char* name = String_val(vname);
  unsigned h = hash_value_name(name);
  for (NamedValue* nv = named_value_table[h]; nv != nullptr; nv = nv->next) {
    if (strcmp(name, nv->name) == 0) {
      nv->val = val;
      return Val_unit;
    }
  }
  size_t namelen = strlen(name);
  NamedValue* nv = (NamedValue*)dovo_stat_alloc(sizeof(NamedValue) + namelen);
  memcpy(nv->name, name, namelen + 1);
  nv->val = val;
  nv->next = named_value_table[h];
  named_value_table[h] = nv;
  dovo_register_global_root(&nv->val);
  return Val_unit;
}

Value* dovo_named_value(const char* name) {
  for (NamedValue* nv = named_value_table[hash_value_name(name)]; nv != nullptr; nv = nv->next)
    if (strcmp(name, nv->name) == 0) return &nv->val;
  return nullptr;
}
