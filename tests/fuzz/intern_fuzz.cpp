// Fuzz target of the marshalled-data reader: any input is either read into
// a value, which is then written back and read again, or rejected with an
// exception; the heap stays sound either way.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "runtime/dovo/gc.h"
#include "runtime/dovo/intext.h"
#include "runtime/dovo/minor_gc.h"
#include "tests/unit/runtime_prims/support.h"

extern "C" Value dovo_output_value_to_string(Value, Value);

// Huge sizes claimed by a header make allocation fail; that must raise
// Out_of_memory, not stop the run.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

char* input_copy;
size_t input_len;
int runs;

// The roots are local-root frames, not objects with destructors: a rejected
// input leaves by a long jump, and the runner drops the frames it skipped.
Value read_and_rewrite(void*) {
  DOVOparam0();
  DOVOlocal2(v, bytes);
  v = dovo_input_value_from_block(input_copy, (intnat)input_len);
  bytes = dovo_output_value_to_string(v, Val_emptylist);
  dovo_input_value_from_string(bytes, Val_int(0));
  DOVOreturn(Val_unit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PrimsTest::init();
  input_copy = (char*)malloc(size + 1);
  memcpy(input_copy, data, size);
  input_len = size;
  PrimsTest::run(read_and_rewrite, nullptr);
  free(input_copy);
  if (++runs % 64 == 0) {
    dovo_minor_collection();
    if (dovo_verify_heap_count("intern_fuzz") != 0) abort();
  }
  return 0;
}
