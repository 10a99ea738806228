// Reloading, the generic part. After colouring some registers live in stack
// slots where the machine needs registers: such an operand is replaced by a
// fresh temporary, with moves between the temporary and the slot before
// (arguments) or after (results) the instruction. A rewrite that made any
// temporary asks for another allocation iteration. The x86 rules
// (Reload::reload) relax the generic ones where the instruction set takes a
// memory operand; every call goes through the object, so they apply inside
// the inherited walk too.
#pragma once

#include <utility>

#include "asmcomp/mach.h"

namespace Reloadgen {

using regs = std::vector<Reg::t*>;

class reload_generic {
 public:
  virtual ~reload_generic() = default;
  std::pair<Mach::fundecl, bool> fundecl(const Mach::fundecl& f);
  virtual Reg::t* makereg(Reg::t* r);
  virtual std::pair<regs, regs> reload_operation(const Mach::operation& op, const regs& arg, const regs& res);
  virtual regs reload_test(const Mach::test& t, const regs& arg);

 protected:
  regs makeregs(const regs& v);
  regs makereg1(const regs& v);
  Mach::instruction* reload(Mach::instruction* i);
  bool redo_regalloc = false;

 private:
  // An instruction of a sequence with its rewritten operands, waiting for
  // its successor to be rewritten.
  struct rewritten {
    Mach::instruction* i;
    regs arg;
    regs res;
  };
  rewritten operands(Mach::instruction* i);
  Mach::instruction* relink(const rewritten& w, Mach::instruction* rest);
};

bool on_stack(const Reg::t* r);

}  // namespace Reloadgen
