// What the interpreter shares with the loader, the callbacks and the
// backtrace printer.
#pragma once

#include "common/opcodes.h"
#include "runtime/dovo/mlvalues.h"

DOVO_BEGIN_DECLS

// The loaded code.
extern code_t dovo_start_code;
extern asize_t dovo_code_size;
extern unsigned char dovo_code_md5[16];

// Converts checked code to the interpreter's internal form (the threaded
// form replaces opcodes by the addresses of their code).
void dovo_thread_code(code_t code, asize_t size);
// The opcode of the instruction at pc, in either form; -1 when unknown.
int dovo_opcode_at(code_t pc);

// The debug events of the running executable, one list per unit with
// absolute positions, or unit when it has none.
Value dovo_read_debug_section(void);

// The dispatch table of the threaded form: the code of each opcode, then the
// code of each fused instruction (below); null in the switch form.
extern void** dovo_instr_table;

// Fused instructions of the threaded form. When the code is checked, runs of
// instructions that loops and calls execute together are rewritten in place
// into one instruction: the first opcode word of the run takes the fused
// instruction's address, and the opcode words of the later members, which no
// jump can reach, hold the stack indices that the fused code needs. Operand
// words stay where they were, so the run keeps its length and every jump
// target its position. The groups:
//   ACC_OFFSETINT_ASSIGN  ACCa; OFFSETINT k; ASSIGN m    (a in word 1)
//   ACC_OFFSETINT         ACCa; OFFSETINT k              (a in word 1)
//   PUSH_ACC              PUSH; ACCa                     (a in word 1)
//   PUSH_OFFSETCLOSURE0   PUSH; OFFSETCLOSURE0
//   ACC_THEN_<op>         ACCa; <op> ...                 (a in word 1, then <op>'s own code)
//   ADDINT_THEN_RETURN    ADDINT; RETURN n
//   CMPBR<IF|IFNOT>_<cmp> ACCa; PUSHACCb; <cmp>; BRANCHIF/BRANCHIFNOT ofs
//                         (the two compared stack indices in words 1 and 2)
//   FLOATFIELD_<op>       GETFLOATFIELD n; C_CALL2 dovo_<op>_float
//   FLOATSTORE_<op>       C_CALL2 dovo_<op>_float; PUSHACCa; SETFLOATFIELD m  (a in word 2)
//   FLOATFIELDSTORE_<op>  GETFLOATFIELD n; C_CALL2 dovo_<op>_float; PUSHACCa;
//                         SETFLOATFIELD m  (a in word 4)
//                         (the float read from the field and the result
//                         stored into one are not boxed; in both store
//                         groups PUSHACCa may be the long form: the word of
//                         a then also counts, in bits 16 and up, the words
//                         beyond the short form, and m moves into the
//                         opcode word of SETFLOATFIELD)
//   FIELDACC_<op1>_<op2>  GETFLOATFIELD n; PUSHACCa; C_CALL2 dovo_<op1>_float;
//                         C_CALL2 dovo_<op2>_float
//                         (a from 1 to 7, in word 2: the stack value times
//                         the field, say, then the product with the next;
//                         neither the field nor the first result is boxed)
//   FLOAT2_<op1>_<op2>    C_CALL2 dovo_<op1>_float; C_CALL2 dovo_<op2>_float
//   FLOATACC_<op1>_<op2>  C_CALL2 dovo_<op1>_float; PUSHACCa; C_CALL2 dovo_<op2>_float
//                         (a from 1 to 7, in word 2; the first result is not boxed)
//   LOAD2_<op>            ACCa; PUSHACCb; <op> ...   (either of the loads in its long form)
//   PUSH_LOAD2_<op>       PUSHACCa; PUSHACCb; <op> ...
//                         (word 1 packs the stack indices of the two operands
//                         and the distance to <op>'s operand word; the fused
//                         code loads them as the two loads would and goes on
//                         with <op>'s own code)
//   ACC_GETFIELD<n>       ACCa; GETFIELDn    (a from 0 to 7, n from 0 to 3)
//   PUSHACC_GETFIELD<n>   PUSHACCa; GETFIELDn  (PUSH included)
//                         (a in word 1)
//   <load>_APPLY<k>       <load>; APPLYk  (k from 1 to 3), the loads:
//                         PUSHOFFSETCLOSURE0, PUSHENVACCn (n from 1 to 4, in
//                         word 1) and PUSHGETGLOBALFIELD (its two operands)
//                         (the return address stays the word after APPLYk)
//   GRAB_ACC              GRAB n; ACCa       (a from 0 to 7, in word 2)
//   ARRAY_<prim>          ACCa; PUSHACCb; C_CALLn <prim>
//   PUSH_ARRAY_<prim>     PUSHACCa; PUSHACCb; C_CALLn <prim>  (a and b from 1 up)
//                         (an element read or write of DOVO_FUSED_ARRAY_ACCESSES:
//                         word 1 as for LOAD2; the element is read or
//                         written in place, the index never pushed; a float
//                         array or an index out of bounds goes on as
//                         LOAD2_<prim> or PUSH_LOAD2_<prim>, which does what
//                         the call does)
//   FLOATOFINT_GLOBAL_<op> C_CALL1 dovo_float_of_int; PUSHGETGLOBAL n;
//                         C_CALL2 dovo_<op>_float
//   FLOATOFINT_ACC_<op>   C_CALL1 dovo_float_of_int; PUSHACCa; C_CALL2 dovo_<op>_float
//                         (a from 1 to 7, in the opcode word of PUSHACCa: the
//                         global or the stack value divided, say, by the
//                         integer in accu; the converted integer is not boxed)
//   FOR_STEP              ACCa; PUSH; OFFSETINT k; ASSIGN m; ACCb; NEQ; BRANCHIF ofs
//                         (the step and test of a for loop; word 1 packs a, m-1
//                         and b-1, word 2 holds k, word 3 the distance to the
//                         branch's offset)
#define DOVO_FUSED_ACC_THEN(F) \
  F(RETURN) F(BEQ) F(BNEQ) F(BLTINT) F(BLEINT) F(BGTINT) F(BGEINT) F(BULTINT) F(BUGEINT)
#define DOVO_FUSED_COMPARISONS(F) \
  F(EQ) F(NEQ) F(LTINT) F(LEINT) F(GTINT) F(GEINT) F(ULTINT) F(UGEINT)

// Primitives that the threaded form runs inline, with their arities: a
// C_CALL1 to C_CALL5 of one of them has its opcode word replaced by the inline
// code, which does what the C function does (bounds checks included) without
// the call; the primitive number stays in the next word, so a failing check
// raises from where the call would have. The polymorphic comparisons are
// inline on two immediates and on two strings, and the hash of an integer
// or a string runs inline; other values go to the primitive.
#define DOVO_INLINE_PRIMITIVES(F)                                                    \
  F(dovo_array_get_addr, 2) F(dovo_array_set_addr, 3) F(dovo_array_unsafe_set_addr, 3) \
  F(dovo_array_get, 2) F(dovo_array_set, 3) F(dovo_array_unsafe_get, 2)              \
  F(dovo_array_unsafe_set, 3) F(dovo_array_get_float, 2) F(dovo_array_set_float, 3)  \
  F(dovo_array_unsafe_get_float, 2) F(dovo_array_unsafe_set_float, 3)                \
  F(dovo_string_get, 2) F(dovo_string_set, 3) F(dovo_ml_string_length, 1)            \
  F(dovo_add_float, 2) F(dovo_sub_float, 2) F(dovo_mul_float, 2) F(dovo_div_float, 2) \
  F(dovo_neg_float, 1) F(dovo_float_of_int, 1) F(dovo_sqrt_float, 1)                 \
  F(dovo_create_string, 1) F(dovo_blit_string, 5)                                    \
  F(dovo_eq_float, 2) F(dovo_neq_float, 2) F(dovo_lt_float, 2) F(dovo_le_float, 2)   \
  F(dovo_gt_float, 2) F(dovo_ge_float, 2)                                            \
  F(dovo_int_compare, 2) F(dovo_string_equal, 2) F(dovo_string_notequal, 2)          \
  F(dovo_compare, 2) F(dovo_equal, 2) F(dovo_notequal, 2) F(dovo_lessthan, 2)        \
  F(dovo_lessequal, 2) F(dovo_greaterthan, 2) F(dovo_greaterequal, 2)                 \
  F(dovo_string_compare, 2) F(dovo_string_lessthan, 2) F(dovo_string_lessequal, 2)    \
  F(dovo_string_greaterthan, 2) F(dovo_string_greaterequal, 2)                       \
  F(dovo_hash_univ_param, 3)

#define DOVO_FUSED_GETFIELDS(F) F(0) F(1) F(2) F(3)
#define DOVO_FUSED_APPLIES(F) F(1) F(2) F(3)
#define DOVO_FUSED_FLOAT_OPS(F) F(add, +) F(sub, -) F(mul, *) F(div, /)
#define DOVO_FUSED_FLOAT_PAIRS(F)                                                      \
  F(add, +, add, +) F(add, +, sub, -) F(add, +, mul, *) F(add, +, div, /)              \
  F(sub, -, add, +) F(sub, -, sub, -) F(sub, -, mul, *) F(sub, -, div, /)              \
  F(mul, *, add, +) F(mul, *, sub, -) F(mul, *, mul, *) F(mul, *, div, /)              \
  F(div, /, add, +) F(div, /, sub, -) F(div, /, mul, *) F(div, /, div, /)

// The operations that LOAD2 and PUSH_LOAD2 feed: instructions that take
// their first two operands from accu and sp[0] (a store takes its value
// from sp[1]), and inline primitives.
#define DOVO_FUSED_LOAD2_OPS(F)                                                        \
  F(ADDINT) F(SUBINT) F(MULINT) F(DIVINT) F(MODINT) F(ANDINT) F(ORINT) F(XORINT)       \
  F(LSLINT) F(LSRINT) F(ASRINT)                                                        \
  F(EQ) F(NEQ) F(LTINT) F(LEINT) F(GTINT) F(GEINT) F(ULTINT) F(UGEINT)                 \
  F(GETVECTITEM) F(SETVECTITEM) F(GETSTRINGCHAR) F(SETSTRINGCHAR)                      \
  F(FUSED_PRIM_dovo_array_get_addr) F(FUSED_PRIM_dovo_array_get)                       \
  F(FUSED_PRIM_dovo_array_unsafe_get) F(FUSED_PRIM_dovo_string_get)                    \
  F(FUSED_PRIM_dovo_array_set_addr) F(FUSED_PRIM_dovo_array_set)                       \
  F(FUSED_PRIM_dovo_array_unsafe_set_addr) F(FUSED_PRIM_dovo_array_unsafe_set)         \
  F(FUSED_PRIM_dovo_string_set)                                                        \
  F(FUSED_PRIM_dovo_add_float) F(FUSED_PRIM_dovo_sub_float)                            \
  F(FUSED_PRIM_dovo_mul_float) F(FUSED_PRIM_dovo_div_float)                            \
  F(FUSED_PRIM_dovo_lt_float) F(FUSED_PRIM_dovo_le_float)                              \
  F(FUSED_PRIM_dovo_gt_float) F(FUSED_PRIM_dovo_ge_float)                              \
  F(FUSED_PRIM_dovo_int_compare) F(FUSED_PRIM_dovo_compare) F(FUSED_PRIM_dovo_equal)   \
  F(FUSED_PRIM_dovo_notequal) F(FUSED_PRIM_dovo_string_equal)                          \
  F(FUSED_PRIM_dovo_string_notequal) F(FUSED_PRIM_dovo_string_compare)

// The element reads and writes that ARRAY and PUSH_ARRAY run in place.
#define DOVO_FUSED_ARRAY_ACCESSES(F)                                               \
  F(dovo_array_get_addr) F(dovo_array_get) F(dovo_array_unsafe_get) F(dovo_string_get) \
  F(dovo_array_set_addr) F(dovo_array_set) F(dovo_array_unsafe_set_addr)            \
  F(dovo_array_unsafe_set) F(dovo_string_set)

enum dovo_fused_instruction {
  FUSED_ACC_OFFSETINT_ASSIGN = Opcodes::opcode_count,
  FUSED_ACC_OFFSETINT,
  FUSED_PUSH_ACC,
  FUSED_PUSH_OFFSETCLOSURE0,
  FUSED_ADDINT_THEN_RETURN,
#define DOVO_FUSED_ENUM_ACC(op) FUSED_ACC_THEN_##op,
  DOVO_FUSED_ACC_THEN(DOVO_FUSED_ENUM_ACC)
#undef DOVO_FUSED_ENUM_ACC
#define DOVO_FUSED_ENUM_CMP(op) FUSED_CMPBRIF_##op, FUSED_CMPBRIFNOT_##op,
  DOVO_FUSED_COMPARISONS(DOVO_FUSED_ENUM_CMP)
#undef DOVO_FUSED_ENUM_CMP
#define DOVO_FUSED_ENUM_FLOAT(op, sign) \
  FUSED_FLOATFIELD_##op, FUSED_FLOATSTORE_##op, FUSED_FLOATFIELDSTORE_##op,
  DOVO_FUSED_FLOAT_OPS(DOVO_FUSED_ENUM_FLOAT)
#undef DOVO_FUSED_ENUM_FLOAT
#define DOVO_FUSED_ENUM_PRIM(name, arity) FUSED_PRIM_##name,
  DOVO_INLINE_PRIMITIVES(DOVO_FUSED_ENUM_PRIM)
#undef DOVO_FUSED_ENUM_PRIM
#define DOVO_FUSED_ENUM_FLOAT2(op1, sign1, op2, sign2) FUSED_FLOAT2_##op1##_##op2,
  DOVO_FUSED_FLOAT_PAIRS(DOVO_FUSED_ENUM_FLOAT2)
#undef DOVO_FUSED_ENUM_FLOAT2
#define DOVO_FUSED_ENUM_FLOATACC(op1, sign1, op2, sign2) FUSED_FLOATACC_##op1##_##op2,
  DOVO_FUSED_FLOAT_PAIRS(DOVO_FUSED_ENUM_FLOATACC)
#undef DOVO_FUSED_ENUM_FLOATACC
#define DOVO_FUSED_ENUM_LOAD2(op) FUSED_LOAD2_##op, FUSED_PUSH_LOAD2_##op,
  DOVO_FUSED_LOAD2_OPS(DOVO_FUSED_ENUM_LOAD2)
#undef DOVO_FUSED_ENUM_LOAD2
  FUSED_FOR_STEP,
#define DOVO_FUSED_ENUM_FIELDACC(op1, sign1, op2, sign2) FUSED_FIELDACC_##op1##_##op2,
  DOVO_FUSED_FLOAT_PAIRS(DOVO_FUSED_ENUM_FIELDACC)
#undef DOVO_FUSED_ENUM_FIELDACC
#define DOVO_FUSED_ENUM_GETFIELD(n) FUSED_ACC_GETFIELD##n, FUSED_PUSHACC_GETFIELD##n,
  DOVO_FUSED_GETFIELDS(DOVO_FUSED_ENUM_GETFIELD)
#undef DOVO_FUSED_ENUM_GETFIELD
#define DOVO_FUSED_ENUM_APPLY(k)                                              \
  FUSED_PUSHOFFSETCLOSURE0_APPLY##k, FUSED_PUSHENVACC_APPLY##k,                \
      FUSED_PUSHGETGLOBALFIELD_APPLY##k,
  DOVO_FUSED_APPLIES(DOVO_FUSED_ENUM_APPLY)
#undef DOVO_FUSED_ENUM_APPLY
  FUSED_GRAB_ACC,
#define DOVO_FUSED_ENUM_ARRAY(name) FUSED_ARRAY_##name, FUSED_PUSH_ARRAY_##name,
  DOVO_FUSED_ARRAY_ACCESSES(DOVO_FUSED_ENUM_ARRAY)
#undef DOVO_FUSED_ENUM_ARRAY
#define DOVO_FUSED_ENUM_FLOATOFINT(op, sign) FUSED_FLOATOFINT_GLOBAL_##op, FUSED_FLOATOFINT_ACC_##op,
  DOVO_FUSED_FLOAT_OPS(DOVO_FUSED_ENUM_FLOATOFINT)
#undef DOVO_FUSED_ENUM_FLOATOFINT
  dovo_instruction_count
};

DOVO_END_DECLS
