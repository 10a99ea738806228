/*
 * Returns a copy of its argument with the instruction list unaltered.
 */
#include "asmcomp/scheduling.h"

namespace Scheduling {

Linearize::fundecl fundecl(const Linearize::fundecl& f) { return f; }

}  // namespace Scheduling
