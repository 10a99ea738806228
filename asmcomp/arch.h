// What the back end knows of the 32-bit x86 target beyond the machine
// description (Proc): the addressing modes that loads, stores and specific
// operations carry, the x86-specific operations, the scalar sizes and the
// one architecture option, -ffast-math.
//
// An addressing mode names the registers it uses only by count: an
// operation using it supplies them, in order, after its other arguments
// (addressing_arg_count).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "utils/arg.h"
#include "utils/format.h"

namespace Reg {
struct t;
}

namespace Arch {

enum class addressing_tag { Ibased, Iindexed, Iindexed2, Iscaled, Iindexed2scaled };

struct addressing_mode {
  addressing_tag tag = addressing_tag::Iindexed;
  std::string sym;  // Ibased
  int scale = 1;    // Iscaled, Iindexed2scaled
  int disp = 0;
};

addressing_mode Ibased(std::string s, int d);
addressing_mode Iindexed(int d);
addressing_mode Iindexed2(int d);
addressing_mode Iscaled(int scale, int d);
addressing_mode Iindexed2scaled(int scale, int d);

enum class float_operation { Ifloatadd, Ifloatsub, Ifloatsubrev, Ifloatmul, Ifloatdiv, Ifloatdivrev };

enum class specific_tag {
  Ilea, Istore_int, Istore_symbol, Ioffset_loc, Ipush, Ipush_int, Ipush_symbol, Ipush_load,
  Ipush_load_float, Isubfrev, Idivfrev, Ifloatarithmem, Ifloatspecial
};

struct specific_operation {
  specific_tag tag = specific_tag::Ipush;
  addressing_mode addr;    // Ilea, Istore_int, Istore_symbol, Ioffset_loc, Ipush_load(_float), Ifloatarithmem
  int32_t n = 0;           // Istore_int, Ioffset_loc, Ipush_int
  std::string s;           // Istore_symbol, Ipush_symbol, Ifloatspecial
  bool dbl = true;         // Ifloatarithmem: 8-byte float
  float_operation fop = float_operation::Ifloatadd;  // Ifloatarithmem
};

inline constexpr bool big_endian = false;
inline constexpr int address_size = 4;
inline constexpr int int_size = 4;
inline constexpr int float_size = 8;
inline constexpr int stack_alignment = 4;

extern const addressing_mode identity_addressing;  // Iindexed 0
extern bool fast_math;

// "-ffast-math", placed in front of the driver's options.
Arg::options command_line_options();

addressing_mode offset_addressing(const addressing_mode& a, int delta);
int addressing_arg_count(const addressing_mode& a);

using reg_printer = void (*)(Format::formatter&, Reg::t* const&);

const char* float_operation_name(float_operation op);
// Prints the address of A whose registers are regs[from..].
void print_addressing(reg_printer pr, const addressing_mode& a, Format::formatter& ppf,
                      const std::vector<Reg::t*>& regs, size_t from = 0);
void print_specific_operation(reg_printer pr, const specific_operation& op, Format::formatter& ppf,
                              const std::vector<Reg::t*>& regs);

}  // namespace Arch
