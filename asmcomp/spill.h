// Spill placement. A forward pass places reloads: a value that is only in
// memory where an instruction reads it is reloaded just before; calls and
// excessive register pressure send values to memory. A backward pass places
// spills: a value some later reload needs is saved right after its
// definition, or at the start of the one branch that needs it.
//
// Every table is per function: the forks recorded by the reload pass are
// looked up by the spill pass of the same function and then dropped.
#pragma once

#include "asmcomp/mach.h"

namespace Spill {

// The function with its spills and reloads. F's instructions are freed on
// the way, as keep_only frees them (the caller keeps only the result).
Mach::fundecl fundecl(const Mach::fundecl& f);

}  // namespace Spill
