// The program's access to its own bytecode and global data, and the
// dynamic-loading primitives.
#include <string.h>

#include "runtime/dovo/alloc.h"
#include "runtime/dovo/fail.h"
#include "runtime/dovo/intext.h"
#include "runtime/dovo/memory.h"
#include "runtime/dovo/minor_gc.h"
#include "runtime/dovo/prims.h"
#include "runtime/dovo/stacks.h"
#include "runtime/dovo/startup.h"
#include "runtime/dovo/sys.h"

namespace {

// Gives a program access to the runtime's section table, global data and stack, turns code
// addresses into closures and loads shared libraries. The section table must be set before it is
// read, and is kept as a pointer, not a copy. Library handles and symbols travel as one-field
// blocks made by abstract_of, and later calls take the raw pointer back out of field 0.
char* section_table = nullptr;
asize_t section_table_size = 0;

void no_prepare(code_t, asize_t) {}

Value abstract_of(void* p) {
  Value v = dovo_alloc_small(1, Abstract_tag);
  Field(v, 0) = (Value)p;
  return v;
}

}  // namespace

void (*dovo_prepare_bytecode_hook)(code_t code, asize_t len) = no_prepare;
void dovo_release_bytecode_hook(code_t, asize_t) {}

void dovo_set_section_table(char* table, asize_t size) {
  section_table = table;
  section_table_size = size;
}

Value dovo_get_global_data(Value) { return dovo_global_data; }

Value dovo_get_section_table(Value) {
  if (section_table == nullptr) dovo_raise_not_found();
  return dovo_input_value_from_block(section_table, (intnat)section_table_size);
}

Value dovo_reify_bytecode(Value prog, Value len) {
  dovo_prepare_bytecode_hook((code_t)prog, (asize_t)Long_val(len));
  Value clos = dovo_alloc_small(1, Closure_tag);
  Code_val(clos) = (code_t)prog;
  return clos;
}

Value dovo_realloc_global(Value size) {
  mlsize_t requested = (mlsize_t)Long_val(size);
  mlsize_t actual = Wosize_val(dovo_global_data);
  if (requested < actual) return Val_unit;
  // Rounds to the next multiple of 256 above the request: 256 and 300 both become 512, so the
  // index requested exists afterwards.
  requested = (requested / 256 + 1) * 256;
  if (requested > Max_wosize) dovo_invalid_argument("Meta.realloc_global");
  dovo_gc_log(0x08, "Growing global data to %lu entries\n", (unsigned long)requested);
  Value new_global = dovo_alloc_shr(requested, 0);
  // The new block is in the major heap, so dovo_initialize records the fields that point to young
  // blocks. The filler below is immediate and needs only a store.
  for (mlsize_t i = 0; i < actual; i++) dovo_initialize(&Field(new_global, i), Field(dovo_global_data, i));
  for (mlsize_t i = actual; i < requested; i++) Field(new_global, i) = Val_long(0);
  dovo_global_data = new_global;
  return Val_unit;
}

Value dovo_get_current_environment(Value) { return *dovo_extern_sp; }

Value dovo_invoke_traced_function(Value codeptr, Value env, Value arg) {
  Value* osp = dovo_extern_sp;
  dovo_extern_sp -= 4;
  Value* nsp = dovo_extern_sp;
  // Old words 0 to 5 move down four places, and codeptr, env, 0 and arg then fill old slots 2 to
  // 5. The ranges overlap, so the copy must run upwards: nsp[4] is osp[0], which has been read by
  // the time it is overwritten.
  for (int i = 0; i < 6; i++) nsp[i] = osp[i];
  nsp[6] = codeptr;
  nsp[7] = env;
  nsp[8] = Val_int(0);
  nsp[9] = arg;
  return Val_unit;
}

// ---- Dynamic loading -------------------------------------------------------

Value dovo_dynlink_open_lib(Value mode, Value filename) {
  dovo_gc_log(0x100, "Opening shared library %s\n", String_val(filename));
  void* handle = dovo_shlib_open(String_val(filename), Int_val(mode));
  if (handle == nullptr) dovo_failwith(dovo_shlib_error());
  return abstract_of(handle);
}

Value dovo_dynlink_close_lib(Value handle) {
  dovo_shlib_close((void*)Field(handle, 0));
  return Val_unit;
}

Value dovo_dynlink_lookup_symbol(Value handle, Value symbolname) {
  void* symb = dovo_shlib_symbol((void*)Field(handle, 0), String_val(symbolname));
  // A missing symbol gives unit, not an exception, so the caller must test for it before using the
  // result as a block.
  if (symb == nullptr) return Val_unit;
  return abstract_of(symb);
}

Value dovo_dynlink_add_primitive(Value handle) {
  return Val_int(dovo_ptr_table_add(&dovo_prim_table, (void*)Field(handle, 0)));
}

Value dovo_dynlink_get_current_libs(Value) {
  DOVOparam0();
  DOVOlocal1(res);
  int n = dovo_loaded_shared_lib_count();
  res = dovo_alloc(n, 0);
  for (int i = 0; i < n; i++) {
    // This allocation may move res, so it is done before the field's address is taken; res is a
    // registered root and follows the move.
    Value v = abstract_of(dovo_loaded_shared_lib(i));
    dovo_modify(&Field(res, i), v);
  }
  DOVOreturn(res);
}
