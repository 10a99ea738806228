// Machine-level code: a function between instruction selection and
// linearisation, as a tree of instructions over pseudo-registers. Each
// instruction is an operation or a control construct linked to its
// successor; every sequence ends with an Iend instruction.
//
// Instructions are carved from a pool and are never freed one by one; the
// passes build new sequences rather than edit old ones (only the live sets
// are filled in place), and the back end keeps only the newest function
// once a pass is done (keep_only).
// Debugging information is referred to by pointer: null is the absence of
// information, so a dump compares it by identity as it should.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "asmcomp/arch.h"
#include "asmcomp/cmm.h"
#include "asmcomp/debuginfo.h"
#include "asmcomp/reg.h"

namespace Mach {

struct integer_comparison {
  bool is_signed = true;  // Isigned, else Iunsigned
  Cmm::comparison cmp = Cmm::comparison::Ceq;
};

inline integer_comparison Isigned(Cmm::comparison c) { return {true, c}; }
inline integer_comparison Iunsigned(Cmm::comparison c) { return {false, c}; }

enum class intop_tag { Iadd, Isub, Imul, Idiv, Imod, Iand, Ior, Ixor, Ilsl, Ilsr, Iasr, Icomp, Icheckbound };

struct integer_operation {
  intop_tag tag = intop_tag::Iadd;
  integer_comparison cmp;  // Icomp
};

inline integer_operation intop(intop_tag t) { return {t, {}}; }
inline integer_operation Icomp(integer_comparison c) { return {intop_tag::Icomp, c}; }

enum class test_tag { Itruetest, Ifalsetest, Iinttest, Iinttest_imm, Ifloattest, Ioddtest, Ieventest };

struct test {
  test_tag tag = test_tag::Itruetest;
  integer_comparison icmp;                    // Iinttest, Iinttest_imm
  int32_t imm = 0;                            // Iinttest_imm
  Cmm::comparison fcmp = Cmm::comparison::Ceq;  // Ifloattest
  bool negated = false;                       // Ifloattest
};

enum class op_tag {
  Imove, Ispill, Ireload, Iconst_int, Iconst_float, Iconst_symbol, Icall_ind, Icall_imm, Itailcall_ind,
  Itailcall_imm, Iextcall, Istackoffset, Iload, Istore, Ialloc, Iintop, Iintop_imm, Inegf, Iabsf, Iaddf,
  Isubf, Imulf, Idivf, Ifloatofint, Iintoffloat, Ispecific
};

struct operation {
  op_tag tag = op_tag::Imove;
  int32_t n = 0;      // Iconst_int, Istackoffset, Ialloc, Iintop_imm
  std::string s;      // Iconst_float, Iconst_symbol, Icall_imm, Itailcall_imm, Iextcall
  bool alloc = false; // Iextcall
  Cmm::memory_chunk chunk = Cmm::memory_chunk::Word;  // Iload, Istore
  Arch::addressing_mode addr;                         // Iload, Istore
  integer_operation intop;                            // Iintop, Iintop_imm
  Arch::specific_operation spec;                      // Ispecific
};

operation op(op_tag t);
operation Iconst_int(int32_t n);
operation Iconst_float(std::string s);
operation Iconst_symbol(std::string s);
operation Icall_imm(std::string s);
operation Itailcall_imm(std::string s);
operation Iextcall(std::string s, bool alloc);
operation Istackoffset(int n);
operation Iload(Cmm::memory_chunk c, Arch::addressing_mode a);
operation Istore(Cmm::memory_chunk c, Arch::addressing_mode a);
operation Ialloc(int n);
operation Iintop(integer_operation o);
operation Iintop_imm(integer_operation o, int32_t n);
operation Ispecific(Arch::specific_operation s);

enum class desc_tag { Iend, Iop, Ireturn, Iifthenelse, Iswitch, Iloop, Icatch, Iexit, Itrywith, Iraise };

struct instruction;

struct instruction_desc {
  desc_tag tag = desc_tag::Iend;
  operation op;                          // Iop
  test cond;                             // Iifthenelse
  instruction* ifso = nullptr;           // Iifthenelse
  instruction* ifnot = nullptr;          // Iifthenelse
  std::vector<int> index;                // Iswitch
  std::vector<instruction*> cases;       // Iswitch
  instruction* body = nullptr;           // Iloop, Icatch, Itrywith
  instruction* handler = nullptr;        // Icatch, Itrywith
  int nfail = 0;                         // Icatch, Iexit
};

struct instruction {
  instruction_desc desc;
  instruction* next = nullptr;
  std::vector<Reg::t*> arg;
  std::vector<Reg::t*> res;
  const Debuginfo::t* dbg = nullptr;
  Reg::Set live;
};

struct fundecl {
  std::string fun_name;
  std::vector<Reg::t*> fun_args;
  instruction* fun_body = nullptr;
  bool fun_fast = true;
};

// Descriptions of the constructors.
instruction_desc Iop(operation o);
instruction_desc Iifthenelse(test t, instruction* ifso, instruction* ifnot);
instruction_desc Iswitch(std::vector<int> index, std::vector<instruction*> cases);
instruction_desc Iloop(instruction* body);
instruction_desc Icatch(int n, instruction* body, instruction* handler);
instruction_desc Iexit(int n);
instruction_desc Itrywith(instruction* body, instruction* handler);
instruction_desc simple(desc_tag t);  // Iend, Ireturn, Iraise

extern instruction* const dummy_instr;
instruction* end_instr();
instruction* instr_cons(instruction_desc d, std::vector<Reg::t*> arg, std::vector<Reg::t*> res, instruction* next);
instruction* instr_cons_debug(instruction_desc d, std::vector<Reg::t*> arg, std::vector<Reg::t*> res,
                              const Debuginfo::t* dbg, instruction* next);
// A copy of I with another successor (and the same registers, debugging
// information and live set).
instruction* copy_with_next(const instruction* i, instruction* next);
void instr_iter(const std::function<void(instruction*)>& f, instruction* i);

// Frees every instruction made so far (dummy_instr stays): the back end
// calls it once a function has been emitted, when no instruction of it is
// referred to any more.
void release_instructions();
// Frees every instruction made so far but those of F, keeping what they
// share: a pass rebuilds the whole function, and its input, with what it
// made on the way, is dead once it is done. Nothing but F may refer to an
// instruction of the pool. The instructions made after the last keep_only
// (what the pass made) are held apart from the others (the function the
// pass read), so that F is never held in more than the two copies a pass
// needs: the instructions of F made before are moved among those made
// after, and the function read is freed. Under `compact`, when the pass
// made much more than F, F then moves to storage of its own; under
// `in_place` the instructions made since the last keep_only stay where they
// are, so that pointers to them stay valid. A pool of a few thousand
// instructions is left as it is.
enum class keeping { compact, in_place };
void keep_only(fundecl& f, keeping k = keeping::compact);

// Whether the instruction ends its sequence (nothing after it runs).
bool is_tail(const instruction* i);

bool is_tailcall(const operation& op);

// Whether I is an operation other than a tail call or a control construct:
// the instructions after which a pass that walks a sequence in a loop goes
// on with `next` (a sequence's last instruction is any other).
bool continues_to_next(const instruction* i);

}  // namespace Mach
