// Reloading for x86: arithmetic is two-address and takes one memory
// operand, floats work from memory, and so fewer operands need registers
// than the generic rules ask. The result of an integer comparison is always
// in a register: it is written by a byte set and a widening move, which
// take no memory destination.
#pragma once

#include "asmcomp/reloadgen.h"

namespace Reload {

class reload : public Reloadgen::reload_generic {
 public:
  Reg::t* makereg(Reg::t* r) override;
  std::pair<Reloadgen::regs, Reloadgen::regs> reload_operation(const Mach::operation& op, const Reloadgen::regs& arg,
                                                               const Reloadgen::regs& res) override;
  Reloadgen::regs reload_test(const Mach::test& t, const Reloadgen::regs& arg) override;
};

std::pair<Mach::fundecl, bool> fundecl(const Mach::fundecl& f);

}  // namespace Reload
