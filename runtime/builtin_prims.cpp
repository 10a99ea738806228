// The table of built-in primitives, generated from the one list of names.
//
// This file includes no declaration of the primitives themselves: it names
// each of them with a declaration of its own.

#include "runtime/dovo/prims.h"

// Every built-in primitive, declared weak: the table is generated from the
// one list of names, and an entry whose function is not linked in reads as
// null (the loader then reports the primitive as unknown rather than
// calling it).
extern "C" {
#define DOVO_PRIM(name) Value name() __attribute__((weak));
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

