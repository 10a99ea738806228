// The interference graph of one allocation iteration, kept in the
// registers themselves: which registers must not share a location
// (`interf`), which would like to (`prefer`, from moves, spills and
// reloads), and what leaving each in memory costs (`spill_cost`).
#pragma once

#include "asmcomp/mach.h"

namespace Interf {

void build_graph(const Mach::fundecl& f);

}  // namespace Interf
