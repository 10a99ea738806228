/*
 * Describes the x86 registers and calling conventions to the passes that allocate registers and
 * emit code. The hard registers are built once into a shared table, and the queries hand out
 * pointers to those same objects. Arguments, parameters and results are all placed by one routine
 * that differs only in its register ranges and slot kind, which keeps caller and callee in step.
 * The queries about destroyed registers and pressure depend on the kind of instruction alone, not
 * on where its operands are.
 */
#include "asmcomp/proc.h"

#include <climits>

#include "utils/ccomp.h"
#include "utils/filename.h"
#include "utils/misc.h"

namespace Proc {

namespace {

using Reg::t;
using mc = Cmm::machtype_component;

// The position in this list is the hard register number. The list has to be defined above
// tables_built, because start-up initialisation within a file runs from top to bottom and the
// table reads it.
const std::vector<std::string> int_names = {"eax", "ebx", "ecx", "edx", "esi", "edi", "ebp"};
const std::vector<std::string> float_names = {"tos"};

struct tables {
  std::vector<t*> int_regs, float_regs, all;
  std::vector<t*> exn_bucket, c_call, raise;
  tables() {
    for (size_t i = 0; i < int_names.size(); i++) int_regs.push_back(Reg::at_location(mc::Int, Reg::location::hard((int)i)));
    float_regs.push_back(Reg::at_location(mc::Float, Reg::location::hard(100)));
    all = int_regs;
    all.push_back(float_regs[0]);
    exn_bucket = {int_regs[0]};
    // Indexes 0, 2 and 3 are eax, ecx and edx, which a C callee may overwrite on x86; ebx, esi,
    // edi and ebp survive the call.
    c_call = {int_regs[0], int_regs[2], int_regs[3]};
    raise = all;
  }
};

// Has to run before the first Reg::reset, which keeps just the registers made up to then; a table
// built later would point at freed registers after the next function starts.
const tables& tbl() {
  static const tables t;
  return t;
}

// The hard registers are made when the program starts, before any function
// resets the register stamps, so that theirs stay below every function's.
const bool tables_built = (tbl(), true);

const std::vector<t*>& regs_of(std::initializer_list<int> ns) {
  // Small fixed sets are built once per distinct list.
  static std::vector<std::pair<std::vector<int>, std::vector<t*>>> memo;
  std::vector<int> key(ns);
  for (auto& [k, v] : memo)
    if (k == key) return v;
  std::vector<t*> v;
  for (int n : ns) v.push_back(hard_register(n));
  // Growing memo can move the vectors inside it, so a returned reference holds only until the next
  // new list is added. destroyed_by_instruction copies the result at once.
  memo.emplace_back(key, v);
  return memo.back().second;
}

using slot_maker = Reg::stack_kind;

// Places the registers: integers in first_int..last_int, floats in
// first_float..last_float, the rest in slots from offset -64 on. An empty
// `make` (nullptr) means no slot is possible: the message is the failure.
std::pair<std::vector<t*>, int> assign_locations(const std::vector<t*>& args, int first_int, int last_int,
                                                 int first_float, int last_float, const Reg::stack_kind* make,
                                                 const char* no_slot) {
  std::vector<t*> loc(args.size());
  // Integers and floats advance through their own register ranges but share one stack offset, so
  // slots follow argument order whatever the types.
  int ireg = first_int, freg = first_float, ofs = -extra_params_size;
  for (size_t i = 0; i < args.size(); i++) {
    bool is_float = args[i]->typ == mc::Float;
    int& cursor = is_float ? freg : ireg;
    int last = is_float ? last_float : last_int;
    // Both ends of the range are inclusive, so a last below its first means no registers: floats
    // given 100..99 go straight to a slot.
    if (cursor <= last) {
      loc[i] = hard_register(cursor++);
      continue;
    }
    if (!make) Misc::fatal_error(no_slot);
    int size = is_float ? 8 : 4;
    // A slot lies wholly inside the extra-parameter area or wholly on the
    // machine stack.
    if (ofs < 0 && ofs + size > 0) ofs = 0;
    loc[i] = stack_slot_register({*make, ofs}, args[i]->typ);
    ofs += size;
  }
  // Slots in the extra-parameter area cost no machine stack. With integer registers 0..5, 23
  // integers take six registers, fill -64 to -1 with sixteen slots and put the last at offset 0,
  // giving 4 bytes; 22 integers end exactly at 0 and give 0.
  return {loc, ofs > 0 ? ofs : 0};
}

}  // namespace

std::array<int, 2> stack_slot_counts = {0, 0};
bool has_calls = false;

int register_class(const Reg::t* r) { return r->typ == mc::Float ? 1 : 0; }

// Numbers below 100 index the integer names and the others the float names after subtracting 100.
// A number in neither list makes at() throw.
const std::string& register_name(int r) { return r < 100 ? int_names.at(r) : float_names.at(r - 100); }

Reg::t* hard_register(int r) { return r < 100 ? tbl().int_regs.at(r) : tbl().float_regs.at(r - 100); }

const std::vector<Reg::t*>& all_hard_registers() { return tbl().all; }

// Made at its location, outside the function's register list, so that the
// allocator never moves it.
Reg::t* stack_slot_register(Reg::stack_location slot, Cmm::machtype_component ty) {
  return Reg::at_location(ty, Reg::location::stack(slot.kind, slot.n));
}

const std::vector<Reg::t*>& loc_exn_bucket() { return tbl().exn_bucket; }
const std::vector<Reg::t*>& destroyed_by_c_call() { return tbl().c_call; }
const std::vector<Reg::t*>& destroyed_by_raise() { return tbl().raise; }

std::pair<std::vector<Reg::t*>, int> loc_arguments(const std::vector<Reg::t*>& args) {
  static const Reg::stack_kind k = Reg::stack_kind::Outgoing;
  return assign_locations(args, 0, 5, 100, 99, &k, "");
}

// Uses the same ranges as loc_arguments, so each parameter is found at the offset where the caller
// put it, under the Incoming kind. A change to one must be made to the other.
std::vector<Reg::t*> loc_parameters(const std::vector<Reg::t*>& args) {
  static const Reg::stack_kind k = Reg::stack_kind::Incoming;
  return assign_locations(args, 0, 5, 100, 99, &k, "").first;
}

// Results have no stack fallback: a seventh integer or a second float is a fatal error.
std::vector<Reg::t*> loc_results(const std::vector<Reg::t*>& res) {
  return assign_locations(res, 0, 5, 100, 100, nullptr, "Proc.loc_results: cannot call").first;
}

void loc_external_arguments(const std::vector<Reg::t*>&) { Misc::fatal_error("Proc.loc_external_arguments"); }

// Leaves room for one integer in eax and one float in tos; a further result of either type is
// fatal.
std::vector<Reg::t*> loc_external_results(const std::vector<Reg::t*>& res) {
  return assign_locations(res, 0, 0, 100, 100, nullptr, "Proc.loc_results: cannot call").first;
}

namespace {

bool is_division_by_register(const Mach::operation& op) {
  return op.tag == Mach::op_tag::Iintop &&
         (op.intop.tag == Mach::intop_tag::Idiv || op.intop.tag == Mach::intop_tag::Imod);
}

bool is_comparison_value(const Mach::operation& op) {
  return (op.tag == Mach::op_tag::Iintop || op.tag == Mach::op_tag::Iintop_imm) &&
         op.intop.tag == Mach::intop_tag::Icomp;
}

}  // namespace

// Lists the registers overwritten besides the instruction's own results, so no value needed
// afterwards may stay in them.
std::vector<Reg::t*> destroyed_by_instruction(const Mach::instruction_desc& d) {
  using Mach::op_tag;
  if (d.tag == Mach::desc_tag::Iifthenelse && d.cond.tag == Mach::test_tag::Ifloattest) return regs_of({0});
  if (d.tag != Mach::desc_tag::Iop) return {};
  const Mach::operation& op = d.op;
  switch (op.tag) {
    case op_tag::Icall_ind:
    case op_tag::Icall_imm:
      return all_hard_registers();
    case op_tag::Iextcall:
      // An external call that may allocate is treated like a call to compiled code and preserves
      // nothing; otherwise the C convention applies.
      return op.alloc ? all_hard_registers() : destroyed_by_c_call();
    case op_tag::Ialloc:
    case op_tag::Iintoffloat:
      return regs_of({0});
    default:
      break;
  }
  // The x86 division instruction takes its dividend in edx:eax and leaves quotient and remainder
  // there, so both are lost. Division by a constant is not caught by this test.
  if (is_division_by_register(op)) return regs_of({0, 3});
  if (op.tag == op_tag::Iintop_imm && op.intop.tag == Mach::intop_tag::Imod) return regs_of({0});
  if (is_comparison_value(op)) return regs_of({0});
  return {};
}

int safe_pressure(const Mach::operation&) { return 4; }

// The integer limits are the seven registers less those the operation takes away: 7 - 3 = 4 for a
// C call, 7 - 2 = 5 for a division, 7 - 1 = 6 where only eax goes. Floats live in slots, so their
// limit never binds.
std::array<int, 2> max_pressure(const Mach::operation& op) {
  constexpr int unlimited = 1073741823;
  if (op.tag == Mach::op_tag::Iextcall) return {4, unlimited};
  if (is_division_by_register(op)) return {5, unlimited};
  if (op.tag == Mach::op_tag::Ialloc || op.tag == Mach::op_tag::Iintoffloat || is_comparison_value(op))
    return {6, unlimited};
  return {7, unlimited};
}

// The object name must follow /Fo without a space. The redirection to NUL discards what the
// assembler prints to standard output.
std::string assemble_command(const std::string& asm_file, const std::string& obj_file) {
  return "ml /nologo /coff /Cp /c /Fo" + Filename::quote(obj_file) + " " + Filename::quote(asm_file) + ">NUL";
}

int assemble(const std::string& asm_file, const std::string& obj_file) {
  return Ccomp::command(assemble_command(asm_file, obj_file));
}

}  // namespace Proc
