// Instruction scheduling. The x86 back end lays out the linear code as
// linearisation produced it: the pass is the identity.
#pragma once

#include "asmcomp/linearize.h"

namespace Scheduling {

Linearize::fundecl fundecl(const Linearize::fundecl& f);

}  // namespace Scheduling
