// The x86 machine description: the hardware registers and their classes,
// where arguments and results of calls live, which registers an instruction
// destroys, how much register pressure an operation tolerates, the
// per-function stack-slot counters and the assembler command.
//
// Hard registers 0-6 are eax, ebx, ecx, edx, esi, edi, ebp (class 0, all
// allocatable); 100 is the top of the x87 stack (class 1, never allocated:
// every float pseudo-register lives in a stack slot).
//
// Stack offsets -64 to -1 of Incoming and Outgoing slots name the runtime's
// extra-parameter area (byte n + 64); offsets from 0 the machine stack. A
// slot never straddles the end of the area: a float that would start at -4
// goes to the machine stack at offset 0 instead, for caller and callee
// alike, since both place arguments with the same rule.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "asmcomp/mach.h"
#include "asmcomp/reg.h"

namespace Proc {

inline constexpr int register_class_count = 2;
inline constexpr std::array<int, 2> available_register_counts = {7, 0};
inline constexpr std::array<int, 2> first_available_registers = {0, 100};
inline constexpr int tos = 100;
// The size of the runtime's extra-parameter area in bytes.
inline constexpr int extra_params_size = 64;

int register_class(const Reg::t* r);
const std::string& register_name(int r);
Reg::t* hard_register(int r);
// The eight hard registers, 0-6 then tos.
const std::vector<Reg::t*>& all_hard_registers();
Reg::t* stack_slot_register(Reg::stack_location slot, Cmm::machtype_component ty);

const std::vector<Reg::t*>& loc_exn_bucket();
const std::vector<Reg::t*>& destroyed_by_c_call();
const std::vector<Reg::t*>& destroyed_by_raise();

// Counters of the current function, rewritten by the selector and the
// colourer, read by the linearizer and the emitter.
extern std::array<int, 2> stack_slot_counts;
extern bool has_calls;

// Locations of the arguments of a call to compiled code and the bytes of
// machine stack they need.
std::pair<std::vector<Reg::t*>, int> loc_arguments(const std::vector<Reg::t*>& args);
std::vector<Reg::t*> loc_parameters(const std::vector<Reg::t*>& args);
std::vector<Reg::t*> loc_results(const std::vector<Reg::t*>& res);
[[noreturn]] void loc_external_arguments(const std::vector<Reg::t*>& args);
std::vector<Reg::t*> loc_external_results(const std::vector<Reg::t*>& res);

std::vector<Reg::t*> destroyed_by_instruction(const Mach::instruction_desc& d);
int safe_pressure(const Mach::operation& op);
std::array<int, 2> max_pressure(const Mach::operation& op);

// The assembler command line for one file.
std::string assemble_command(const std::string& asm_file, const std::string& obj_file);
int assemble(const std::string& asm_file, const std::string& obj_file);

}  // namespace Proc
