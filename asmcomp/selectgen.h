// Instruction selection, the generic part: a C-- function becomes
// machine-level code over fresh pseudo-registers. The class
// `selector_generic` holds the walk over expressions and the generic choice
// of operations; a target derives from it (Selection::selector for x86),
// answers `is_immediate` and `select_addressing` and overrides what it
// selects differently. Every method calls the others through the object, so
// an override is seen by the generic walk too.
//
// Instructions are gathered newest first in `instr_seq` and put in order by
// `extract`, which hands them over. A branch or a handled body is selected on a fresh object of the
// same class (`clone`), whose sequence starts empty. Operands of an
// operation are evaluated from the last to the first.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "asmcomp/cmm.h"
#include "asmcomp/mach.h"

namespace Selectgen {

using regs = std::vector<Reg::t*>;
// Absent when control never reaches the end of the expression.
using result = std::optional<regs>;

// Where each C-- variable lives: an immutable chain of bindings, newest
// first; a new binding shares the rest.
struct env_node;
using environment = std::shared_ptr<const env_node>;
struct env_node {
  const Ident::t* id;
  regs r;
  environment next;
};
environment env_add(const Ident::t* id, regs r, environment e);
const regs* env_find(const Ident::t* id, const environment& e);

extern std::string current_function;

Cmm::machtype result_type_of_operation(const Cmm::operation& op);
int size_expr(const environment& env, Cmm::expr e);
Mach::integer_comparison swap_integer_comparison(Mach::integer_comparison c);
bool all_anonymous(const regs& r);
void name_registers(const Ident::t* id, const regs& r);
const Debuginfo::t* operation_debuginfo(const Cmm::operation& op);

class selector_generic {
 public:
  virtual ~selector_generic() = default;

  // A new selector of the same class with an empty sequence.
  virtual std::unique_ptr<selector_generic> clone() const = 0;

  // Target questions.
  virtual bool is_immediate(int32_t n) = 0;
  virtual std::pair<Arch::addressing_mode, Cmm::expr> select_addressing(Cmm::expr e) = 0;

  // Choice of operations.
  virtual bool is_simple_expr(Cmm::expr e);
  virtual std::pair<Mach::operation, std::vector<Cmm::expr>> select_operation(const Cmm::operation& op,
                                                                              const std::vector<Cmm::expr>& args);
  virtual std::pair<Mach::operation, std::vector<Cmm::expr>> select_arith_comm(Mach::intop_tag op,
                                                                               const std::vector<Cmm::expr>& args);
  virtual std::pair<Mach::operation, std::vector<Cmm::expr>> select_arith(Mach::intop_tag op,
                                                                          const std::vector<Cmm::expr>& args);
  virtual std::pair<Mach::operation, std::vector<Cmm::expr>> select_shift(Mach::intop_tag op,
                                                                          const std::vector<Cmm::expr>& args);
  virtual std::pair<Mach::operation, std::vector<Cmm::expr>> select_arith_comp(Mach::integer_comparison cmp,
                                                                               const std::vector<Cmm::expr>& args);
  virtual std::pair<Mach::test, Cmm::expr> select_condition(Cmm::expr e);
  virtual std::pair<Mach::operation, Cmm::expr> select_store(const Arch::addressing_mode& mode, Cmm::expr e);

  // Building the sequence.
  void insert(Mach::instruction_desc d, regs arg, regs res);
  void insert_debug(Mach::instruction_desc d, const Debuginfo::t* dbg, regs arg, regs res);
  // The sequence in order; the selector's own sequence is empty after.
  Mach::instruction* extract();
  void insert_move(Reg::t* src, Reg::t* dst);
  void insert_moves(const regs& src, const regs& dst);
  void insert_move_args(const regs& args, const regs& locs, int stack);
  void insert_move_results(const regs& locs, const regs& res, int stack);
  virtual regs insert_op(const Mach::operation& op, const regs& rs, const regs& rd);
  virtual regs insert_op_debug(const Mach::operation& op, const Debuginfo::t* dbg, const regs& rs, const regs& rd);

  // The walk.
  virtual result emit_expr(const environment& env, Cmm::expr e);
  std::pair<result, std::unique_ptr<selector_generic>> emit_sequence(const environment& env, Cmm::expr e);
  virtual void emit_tail(const environment& env, Cmm::expr e);
  Mach::instruction* emit_tail_sequence(const environment& env, Cmm::expr e);
  virtual void emit_return(const environment& env, Cmm::expr e);
  environment bind_let(const environment& env, const Ident::t* v, const regs& r);
  std::optional<std::pair<Cmm::expr, environment>> emit_parts(const environment& env, Cmm::expr e);
  virtual std::optional<std::pair<std::vector<Cmm::expr>, environment>> emit_parts_list(
      const environment& env, const std::vector<Cmm::expr>& l);
  regs emit_tuple(const environment& env, const std::vector<Cmm::expr>& l);
  virtual std::pair<regs, int> emit_extcall_args(const environment& env, const std::vector<Cmm::expr>& args);
  void emit_stores(const environment& env, const std::vector<Cmm::expr>& data, const regs& addr);
  Mach::fundecl emit_fundecl(const Cmm::fundecl& f);

 protected:
  Mach::instruction* instr_seq = Mach::dummy_instr;

 private:
  // False while the inline form of a write barrier is emitted.
  bool inline_barrier = true;
  // The bound checks this sequence made, valid while no assignment or call
  // followed them (`checks_generation`).
  std::vector<Cmm::expr> checks_made;
  unsigned checks_generation = 0;

  bool check_is_redundant(Cmm::expr e);

  result emit_op(const environment& env, Cmm::expr e);
  result emit_barrier_store(const environment& env, Cmm::expr e);
  void emit_tail_apply(const environment& env, Cmm::expr e);
};

result join_results(const result& r1, selector_generic& s1, const result& r2, selector_generic& s2);
result join_result_array(const std::vector<std::pair<result, selector_generic*>>& rs);

}  // namespace Selectgen
