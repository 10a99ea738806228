// Graph colouring: every pseudo-register of the current function gets one
// of the allocatable hard registers of its class or a stack slot. An
// elimination order is computed once from the static degrees; registers are
// then placed one by one, each taking the location with the best score
// given what its neighbours and preferred partners already hold.
#pragma once

namespace Coloring {

void allocate_registers();

}  // namespace Coloring
