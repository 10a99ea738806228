// Printing of machine-level code and pseudo-registers for the back end's
// dumps (-dsel, -dcombine, -dlive, -dspill, -dsplit, -dalloc, -dreload,
// -dinterf, -dprefer). The linear-code printer reuses the register, set and
// test printers.
#pragma once

#include <string>
#include <vector>

#include "asmcomp/mach.h"
#include "utils/format.h"

namespace Printmach {

// When on, every instruction is preceded by its live set and arguments.
extern bool print_live;

void print_reg(Format::formatter& ppf, Reg::t* const& r);
void print_regs(Format::formatter& ppf, const std::vector<Reg::t*>& v);
void print_regset(Format::formatter& ppf, const Reg::Set& s);
void print_regsetaddr(Format::formatter& ppf, const Reg::Set& s);
std::string intcomp(const Mach::integer_comparison& c);
std::string floatcomp(Cmm::comparison c);
std::string intop(const Mach::integer_operation& op);
void print_test(const Mach::test& t, Format::formatter& ppf, const std::vector<Reg::t*>& arg);
void print_operation(const Mach::operation& op, const std::vector<Reg::t*>& arg, Format::formatter& ppf,
                     const std::vector<Reg::t*>& res);
void print_instr(Format::formatter& ppf, Mach::instruction* const& i);
void print_fundecl(Format::formatter& ppf, const Mach::fundecl& f);
void print_phase(const std::string& msg, Format::formatter& ppf, const Mach::fundecl& f);
void print_interferences(Format::formatter& ppf);
void print_preferences(Format::formatter& ppf);

}  // namespace Printmach
