// The table of built-in primitives, generated from the one list of names.
//
// This file includes no declaration of the primitives themselves: it names
// each of them with a declaration of its own.

#include "runtime/dovo/prims.h"

// Every built-in primitive, by the one list of names: a primitive that the
// runtime lacks is a link error.
extern "C" {
#define DOVO_PRIM(name) Value name();
#include "common/primitives.def"
#undef DOVO_PRIM
}

const c_primitive dovo_builtin_cprim[] = {
#define DOVO_PRIM(name) (c_primitive)name,
#include "common/primitives.def"
#undef DOVO_PRIM
    nullptr};

const char* const dovo_names_of_builtin_cprim[] = {
#define DOVO_PRIM(name) #name,
#include "common/primitives.def"
#undef DOVO_PRIM
    nullptr};

