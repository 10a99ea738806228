// A C-stub DLL for virlac's tests. It refers to the runtime's data as real
// stubs do, so the linker must check its primitives without loading it.
#include <cstdint>

#include "runtime/dovo/mlvalues.h"

extern "C" {

// 2n on a tagged integer.
intptr_t virlactest_twice(intptr_t v) { return ((v >> 1) * 2) << 1 | 1; }

// The atom of tag 0 (never called by the tests: it makes the DLL refer to
// the runtime's atom table).
Value virlactest_atom0(Value) { return (Value)&dovo_atom_table[1]; }
}
