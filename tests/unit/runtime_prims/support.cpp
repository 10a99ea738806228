/*
 * Brings the runtime up once per process and turns its raises, which arrive by longjmp, into plain
 * C++ results. init has to run before values are allocated or run is used, because it sets up the
 * heap and the table of exception identifiers. run then installs a jump target around one call and
 * reads the raised name and argument back as strings.
 */
#include "tests/unit/runtime_prims/support.h"

#include <setjmp.h>

#include "runtime/dovo/custom.h"
#include "runtime/dovo/gc_ctrl.h"
#include "runtime/dovo/config.h"
#include "runtime/dovo/startup.h"

namespace PrimsTest {

namespace {

bool initialised = false;

const char* const exception_names[] = {"Out_of_memory", "Sys_error",      "Failure",
                                       "Invalid_argument", "End_of_file", "Division_by_zero",
                                       "Not_found",     "Match_failure",  "Stack_overflow",
                                       "Sys_blocked_io"};

}  // namespace

void init() {
  if (initialised) return;
  initialised = true;
  dovo_init_atom_table();
  dovo_init_custom_operations();
  dovo_init_gc(Minor_heap_def, Init_heap_def, Heap_chunk_def, Percent_free_def, Max_percent_free_def);
  dovo_global_data = dovo_alloc_shr(10, 0);
  // The slots need valid values before the block becomes a root, since a collection during the
  // next loop may scan them.
  for (int i = 0; i < 10; i++) Field(dovo_global_data, i) = Val_unit;
  dovo_register_global_root(&dovo_global_data);
  for (int i = 0; i < 10; i++) {
    Value name = dovo_copy_string(exception_names[i]);
    Value id = dovo_alloc_small(1, 0);
    Field(id, 0) = name;
    dovo_modify(&Field(dovo_global_data, i), id);
  }
  dovo_init_exceptions();
}

Outcome run(Value (*fn)(void*), void* ctx) {
  Outcome o;
  struct longjmp_buffer buf;
  struct longjmp_buffer* saved = dovo_external_raise;
  LocalRootsFrame* roots = dovo_local_roots;
  if (sigsetjmp(buf.buf, 0)) {
    dovo_external_raise = saved;
    // The jump skips the frames that pushed local roots, so the list must be cut back or it would
    // point into dead stack.
    dovo_local_roots = roots;
    Value exn = dovo_exn_bucket;
    o.exn = String_val(Field(Field(exn, 0), 0));
    // An exception without an argument, such as Not_found, has a single field and leaves arg
    // empty.
    if (Wosize_val(exn) >= 2 && Is_block(Field(exn, 1)) && Tag_val(Field(exn, 1)) == String_tag)
      o.arg = of_str(Field(exn, 1));
    return o;
  }
  dovo_external_raise = &buf;
  o.result = fn(ctx);
  dovo_external_raise = saved;
  return o;
}

Value str(const std::string& s) {
  Value v = dovo_alloc_string(s.size());
  memcpy(String_val(v), s.data(), s.size());
  return v;
}

std::string of_str(Value v) { return std::string(String_val(v), dovo_string_length(v)); }

}  // namespace PrimsTest
