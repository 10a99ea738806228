// Instruction selection for 32-bit x86 with the x87 floating-point stack:
// x86 addressing modes, address computations (Ilea), stores of constants,
// in-place additions to memory, memory operands of float arithmetic, the
// inline mathematical functions of -ffast-math, the fixed registers of
// two-address and special instructions, and C-call arguments pushed on the
// machine stack.
//
// Intermediate float results live on the x87 register stack, which has 8
// slots. The selector keeps every evaluation within them: an operand whose
// evaluation would need more slots than remain is evaluated first, on its
// own, and parked in a temporary (a stack slot).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "asmcomp/selectgen.h"

namespace Selection {

enum class addressing_tag { Asymbol, Alinear, Aadd, Ascale, Ascaledadd };

struct addressing_expr {
  addressing_tag tag = addressing_tag::Alinear;
  std::string sym;
  Cmm::expr e1 = nullptr, e2 = nullptr;
  int scale = 1;
};

struct Use_default : std::exception {
  const char* what() const noexcept override { return "Selection.Use_default"; }
};

extern const std::vector<std::string> inline_float_functions;
// The number of x87 stack slots.
inline constexpr int x87_stack_slots = 8;

std::pair<addressing_expr, int> decompose_address(Cmm::expr e);
int float_stack_need(Cmm::expr e);
struct fixed {
  Selectgen::regs arg, res;
  bool move_results;
};
fixed fixed_registers_for_operation(const Mach::operation& op, const Selectgen::regs& arg, const Selectgen::regs& res);
bool is_double_chunk(Cmm::memory_chunk c);

class selector : public Selectgen::selector_generic {
 public:
  std::unique_ptr<Selectgen::selector_generic> clone() const override { return std::make_unique<selector>(); }
  bool is_immediate(int32_t) override { return true; }
  std::pair<Arch::addressing_mode, Cmm::expr> select_addressing(Cmm::expr e) override;
  bool is_simple_expr(Cmm::expr e) override;
  std::pair<Mach::operation, Cmm::expr> select_store(const Arch::addressing_mode& mode, Cmm::expr e) override;
  std::pair<Mach::operation, std::vector<Cmm::expr>> select_operation(const Cmm::operation& op,
                                                                      const std::vector<Cmm::expr>& args) override;
  Selectgen::regs insert_op(const Mach::operation& op, const Selectgen::regs& rs, const Selectgen::regs& rd) override;
  Selectgen::regs insert_op_debug(const Mach::operation& op, const Debuginfo::t* dbg, const Selectgen::regs& rs,
                                  const Selectgen::regs& rd) override;
  std::pair<Selectgen::regs, int> emit_extcall_args(const Selectgen::environment& env,
                                                    const std::vector<Cmm::expr>& args) override;
  std::optional<std::pair<std::vector<Cmm::expr>, Selectgen::environment>> emit_parts_list(
      const Selectgen::environment& env, const std::vector<Cmm::expr>& l) override;

  std::pair<Mach::operation, std::vector<Cmm::expr>> select_floatarith(const Mach::operation& regular,
                                                                       const Mach::operation& reversed,
                                                                       Arch::float_operation mem,
                                                                       Arch::float_operation revmem,
                                                                       const std::vector<Cmm::expr>& args);
  std::pair<Mach::operation, Cmm::expr> select_push(Cmm::expr e);
};

Mach::fundecl select_function(const Cmm::fundecl& f);

}  // namespace Selection
