// Allocation combining: consecutive heap allocations of straight-line code
// become one allocation of their total size, each later block an address
// inside it. Groups stop at branch points, loops and calls, and stay below
// 256 bytes.
#pragma once

#include "asmcomp/mach.h"

namespace Comballoc {

Mach::fundecl combine_function(const Mach::fundecl& f);

}  // namespace Comballoc
