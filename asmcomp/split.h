// Live-range splitting: every reload starts a new live range, with a fresh
// register for the reloaded value; names that meet at a join are merged
// into one class and replaced by its representative, so that the pieces of
// one value can be coloured apart.
#pragma once

#include "asmcomp/mach.h"

namespace Split {

Mach::fundecl fundecl(const Mach::fundecl& f);

}  // namespace Split
