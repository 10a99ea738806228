// Liveness analysis: fills the `live` field of every instruction with the
// pseudo-registers live across it, and checks that nothing but the
// parameters is live at the function's entry (a register read before any
// definition).
#pragma once

#include "asmcomp/mach.h"
#include "utils/format.h"

namespace Liveness {

void fundecl(Format::formatter& ppf, const Mach::fundecl& f);
Reg::Set live_before(Mach::instruction* i, const Reg::Set& finally);

}  // namespace Liveness
