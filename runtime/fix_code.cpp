// The load-time check of bytecode and its conversion to threaded code.
//
// The interpreter trusts its code, so code from a file is checked once,
// before it runs: every opcode is in range, every instruction's operands lie
// inside the code, every jump target (branches, return addresses, closure
// code, trap handlers, switch entries) is the start of an instruction,
// the last instruction never falls through to the word after the code (so
// empty code is refused too), primitive numbers name an entry of the
// primitive table, global slots lie inside the global data, and a field read
// of a global that holds a literal lies inside it. The same walk then threads
// the code. Code that passes runs unchanged; code that fails is never run.
//
// The check makes a damaged file fail cleanly where that is cheap; it is no
// verifier of types. Bytecode is trusted input: well-formed code that, say,
// reads a field past the end of a block built at run time, or applies an
// integer, can crash the interpreter, as in every bytecode machine of this
// kind. Run only executables that a trusted compiler wrote.

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "common/opcodes.h"
#include "runtime/dovo/interp.h"
#include "runtime/dovo/prims.h"
#include "runtime/interp_internal.h"

using namespace Opcodes;

namespace {

// The number of words of the instruction at code[i] (opcode included), or 0
// when its operands run past the end.
asize_t instruction_length(const opcode_t* code, asize_t i, asize_t n) {
  int op = code[i];
  asize_t len;
  if (op == SWITCH) {
    if (i + 1 >= n) return 0;
    uint32_t sizes = (uint32_t)code[i + 1];
    len = 2 + (sizes & 0xFFFF) + (sizes >> 16);
  } else if (op == CLOSUREREC) {
    if (i + 1 >= n || code[i + 1] < 1) return 0;
    len = 3 + (asize_t)code[i + 1];
  } else {
    len = 1 + operand_words[op];
  }
  return i + len <= n ? len : 0;
}

// Whether control never goes on to the next word after op: the code must
// end with such an instruction.
bool ends_flow(int op) {
  switch (op) {
    case STOP: case RETURN: case APPTERM: case APPTERM1: case APPTERM2: case APPTERM3:
    case BRANCH: case RAISE: case SWITCH:
      return true;
    default:
      return false;
  }
}

struct Checker {
  const opcode_t* code;
  asize_t n;           // words
  Value global_data;   // the global data, or an integer when unknown
  uintnat globals;     // its size, 0 when unknown
  char* error;
  std::vector<bool> starts;
  std::vector<std::pair<asize_t, intnat>> jumps;  // (operand index, target index)

  bool fail(asize_t i, const char* what) {
    snprintf(error, 160, "%s at code offset %lu", what, (unsigned long)(i * sizeof(opcode_t)));
    return false;
  }

  void jump(asize_t ref, intnat ofs) { jumps.push_back({ref, (intnat)ref + ofs}); }

  bool global_slot_known(intnat slot) const { return slot >= 0 && (globals == 0 || (uintnat)slot < globals); }

  // A slot that already holds a block when the code is loaded holds a
  // literal of the linker, which no code replaces (SETGLOBAL fills only the
  // slots of units, which start as integers), so a field read of it must lie
  // inside the block. Slots filled at run time are not known here.
  bool global_field_possible(intnat slot, intnat field) const {
    if (field < 0) return false;
    if (globals == 0) return true;
    Value g = Field(global_data, slot);
    return !Is_block(g) || (uintnat)field < Wosize_val(g);
  }

  bool check_operands(asize_t i) {
    int op = code[i];
    const opcode_t* a = code + i + 1;
    switch (op) {
      case PUSH_RETADDR: case BRANCH: case BRANCHIF: case BRANCHIFNOT: case PUSHTRAP:
        jump(i + 1, a[0]);
        break;
      case CLOSURE:
        if (a[0] < 0) return fail(i, "negative closure size");
        jump(i + 2, a[1]);
        break;
      case BEQ: case BNEQ: case BLTINT: case BLEINT: case BGTINT: case BGEINT:
      case BULTINT: case BUGEINT:
        jump(i + 2, a[1]);
        break;
      case SWITCH: {
        asize_t entries = ((uint32_t)a[0] & 0xFFFF) + ((uint32_t)a[0] >> 16);
        for (asize_t k = 0; k < entries; k++) jump(i + 2, a[1 + k]);
        break;
      }
      case CLOSUREREC:
        if (a[1] < 0) return fail(i, "negative closure size");
        for (int k = 0; k < a[0]; k++) jump(i + 3, a[2 + k]);
        break;
      case C_CALL1: case C_CALL2: case C_CALL3: case C_CALL4: case C_CALL5:
        if (a[0] < 0 || a[0] >= dovo_prim_table.size) return fail(i, "unknown primitive number");
        break;
      case C_CALLN:
        if (a[0] < 1) return fail(i, "bad argument count");
        if (a[1] < 0 || a[1] >= dovo_prim_table.size) return fail(i, "unknown primitive number");
        break;
      case GETGLOBAL: case PUSHGETGLOBAL: case SETGLOBAL:
        if (!global_slot_known(a[0])) return fail(i, "global slot outside the global data");
        break;
      case GETGLOBALFIELD: case PUSHGETGLOBALFIELD:
        if (!global_slot_known(a[0])) return fail(i, "global slot outside the global data");
        if (!global_field_possible(a[0], a[1])) return fail(i, "field outside its global");
        break;
      case ATOM: case PUSHATOM:
        if (a[0] < 0 || a[0] > 255) return fail(i, "bad tag");
        break;
      case MAKEBLOCK:
        if (a[0] < 1 || (uintnat)a[0] > Max_wosize) return fail(i, "bad block size");
        if (a[1] < 0 || a[1] > 255) return fail(i, "bad tag");
        break;
      case MAKEBLOCK1: case MAKEBLOCK2: case MAKEBLOCK3:
        if (a[0] < 0 || a[0] > 255) return fail(i, "bad tag");
        break;
      case MAKEFLOATBLOCK:
        if (a[0] < 1 || (uintnat)a[0] > Max_wosize / 2) return fail(i, "bad block size");
        break;
      case EVENT: case BREAK:
        return fail(i, "debugger instruction");
      default:
        break;
    }
    return true;
  }

  bool run() {
    starts.assign(n + 1, false);
    asize_t i = 0, last = 0;
    while (i < n) {
      if (code[i] < 0 || code[i] >= opcode_count) return fail(i, "bad opcode");
      asize_t len = instruction_length(code, i, n);
      if (len == 0) return fail(i, "truncated instruction");
      starts[i] = true;
      if (!check_operands(i)) return false;
      last = i;
      i += len;
    }
    if (n == 0 || !ends_flow(code[last])) return fail(last, "code runs past its end");
    for (auto [ref, target] : jumps)
      if (target < 0 || (asize_t)target >= n || !starts[target])
        return fail(ref - 1, "jump target outside the code");
    return true;
  }
};

}  // namespace

// The primitives that the threaded form runs inline, as the fuser compares
// the primitive table's entries with them.
#define PRIM_PARAMS_1 (Value)
#define PRIM_PARAMS_2 (Value, Value)
#define PRIM_PARAMS_3 (Value, Value, Value)
#define PRIM_PARAMS_5 (Value, Value, Value, Value, Value)
#define DECLARE_INLINE_PRIM(name, n) Value name PRIM_PARAMS_##n;
extern "C" {
DOVO_INLINE_PRIMITIVES(DECLARE_INLINE_PRIM)
}
#undef DECLARE_INLINE_PRIM

namespace {

// Fusion of instruction runs in threaded code (the groups are described in
// interp_internal.h). It works on the instruction starts that the check
// found, with their opcodes as they were before threading, and fuses a run
// only when no jump lands on any of its later members.
struct Fuser {
  code_t code;
  const std::vector<asize_t>& at;   // instruction starts, in order
  const std::vector<int>& op;       // their original opcodes
  const std::vector<bool>& target;  // code index -> some jump lands there

  static int acc_index(int o) { return o >= ACC0 && o <= ACC7 ? o - ACC0 : -1; }
  static int pushacc_index(int o) { return o == PUSH ? 0 : o >= PUSHACC0 && o <= PUSHACC7 ? o - PUSHACC0 : -1; }

  // Whether instructions k+1 .. k+count-1 exist and none is a jump target.
  bool free_run(size_t k, size_t count) const {
    if (k + count > at.size()) return false;
    for (size_t j = k + 1; j < k + count; j++)
      if (target[at[j]]) return false;
    return true;
  }

  void set(size_t k, int fused) { code[at[k]] = (opcode_t)(intptr_t)dovo_instr_table[fused]; }

  static int acc_then(int o) {
    switch (o) {
#define FUSED_CASE_ACC(name) case name: return FUSED_ACC_THEN_##name;
      DOVO_FUSED_ACC_THEN(FUSED_CASE_ACC)
#undef FUSED_CASE_ACC
      default: return -1;
    }
  }

  static int compare_branch(int cmp, int branch) {
    if (branch != BRANCHIF && branch != BRANCHIFNOT) return -1;
    bool when_true = branch == BRANCHIF;
    switch (cmp) {
#define FUSED_CASE_CMP(name) \
      case name: return when_true ? FUSED_CMPBRIF_##name : FUSED_CMPBRIFNOT_##name;
      DOVO_FUSED_COMPARISONS(FUSED_CASE_CMP)
#undef FUSED_CASE_CMP
      default: return -1;
    }
  }

  // The inline form of the primitive call at instruction k, or -1.
  int inline_primitive(size_t k) const {
    if (op[k] < C_CALL1 || op[k] > C_CALL5) return -1;
    int arity = op[k] - C_CALL1 + 1;
    void* fn = dovo_prim_table.contents[code[at[k] + 1]];
#define FUSED_CASE_PRIM(name, n) \
    if (fn == (void*)&name && arity == n) return FUSED_PRIM_##name;
    DOVO_INLINE_PRIMITIVES(FUSED_CASE_PRIM)
#undef FUSED_CASE_PRIM
    return -1;
  }

  // Which of add, sub, mul, div (0 to 3) the instruction k calls, or -1.
  int float_op(size_t k) const {
    int prim = inline_primitive(k);
    if (op[k] != C_CALL2) return -1;
    if (prim == FUSED_PRIM_dovo_add_float) return 0;
    if (prim == FUSED_PRIM_dovo_sub_float) return 1;
    if (prim == FUSED_PRIM_dovo_mul_float) return 2;
    if (prim == FUSED_PRIM_dovo_div_float) return 3;
    return -1;
  }

  // Whether instructions k, k+1 are PUSHACCa (a at least 1, below 0x10000);
  // SETFLOATFIELD.
  bool float_store_at(size_t k) const {
    if (k + 1 >= op.size() || op[k + 1] != SETFLOATFIELD) return false;
    int a = pushacc_slot(k);
    return a >= 1 && a < 0x10000;
  }

  // Points the fused float store whose PUSHACCa is instruction k at its
  // block: the opcode word of the PUSHACC takes a and, for the long form,
  // the extra word in its upper half, and m is then copied into the
  // opcode word of SETFLOATFIELD, where the short form has it.
  void set_float_store(size_t k) {
    if (op[k] == PUSHACC) {
      code[at[k]] = (opcode_t)(code[at[k] + 1] | 1 << 16);
      code[at[k + 1]] = code[at[k + 1] + 1];
    } else {
      code[at[k]] = op[k] - PUSHACC0;
    }
  }

  // The branch whose offset is at code[operand] belongs to a fused
  // instruction that checks for pending work when it jumps: a CHECK_SIGNALS
  // at its target, the head of a loop, is skipped.
  void skip_signal_check(asize_t operand) {
    asize_t target = operand + code[operand];
    auto j = std::lower_bound(at.begin(), at.end(), target) - at.begin();
    if ((size_t)j < at.size() && at[j] == target && op[j] == CHECK_SIGNALS) code[operand] += 1;
  }

  // The stack index that an ACC of either form loads, or -1.
  int acc_slot(size_t k) const {
    if (op[k] == ACC) return code[at[k] + 1];
    return acc_index(op[k]);
  }
  // The stack index that a PUSHACC of either form (PUSH included) loads
  // after its push, or -1.
  int pushacc_slot(size_t k) const {
    if (op[k] == PUSHACC) return code[at[k] + 1];
    return pushacc_index(op[k]);
  }

  // The LOAD2 instruction that feeds instruction k its two operands, or -1.
  int load2_of(size_t k, bool push_first) const {
    int target = inline_primitive(k);
    if (target < 0) target = op[k];
    switch (target) {
#define FUSED_CASE_LOAD2(name) \
      case name: return push_first ? FUSED_PUSH_LOAD2_##name : FUSED_LOAD2_##name;
      DOVO_FUSED_LOAD2_OPS(FUSED_CASE_LOAD2)
#undef FUSED_CASE_LOAD2
      default: return -1;
    }
  }

  // C_CALL1 dovo_float_of_int; PUSHGETGLOBAL n or PUSHACCa (a from 1 to 7);
  // a float operation, unless the operation's result goes on to another
  // float group.
  size_t fuse_float_of_int(size_t k) {
    if (!free_run(k, 3) || inline_primitive(k) != FUSED_PRIM_dovo_float_of_int) return 0;
    int f = float_op(k + 2);
    if (f < 0 || float_store_at(k + 3) || (k + 3 < op.size() && float_op(k + 3) >= 0)) return 0;
#define FUSED_FLOATOFINT_GLOBAL(op, sign) FUSED_FLOATOFINT_GLOBAL_##op,
#define FUSED_FLOATOFINT_ACC(op, sign) FUSED_FLOATOFINT_ACC_##op,
    static const int global[] = {DOVO_FUSED_FLOAT_OPS(FUSED_FLOATOFINT_GLOBAL)};
    static const int acc[] = {DOVO_FUSED_FLOAT_OPS(FUSED_FLOATOFINT_ACC)};
#undef FUSED_FLOATOFINT_GLOBAL
#undef FUSED_FLOATOFINT_ACC
    if (op[k + 1] == PUSHGETGLOBAL) {
      set(k, global[f]);
    } else if (op[k + 1] >= PUSHACC1 && op[k + 1] <= PUSHACC7) {
      set(k, acc[f]);
      code[at[k + 1]] = op[k + 1] - PUSHACC0;
    } else {
      return 0;
    }
    return 3;
  }

  // The forms of a fused element access: ARRAY, PUSH_ARRAY.
  enum class Element_form { loads, push_loads };

  // The fused instruction of the given form for the element access at
  // instruction k, or -1.
  int element_access(size_t k, Element_form form) const {
    switch (inline_primitive(k)) {
#define FUSED_CASE_ARRAY(name)                                              \
      case FUSED_PRIM_##name:                                               \
        return form == Element_form::loads ? FUSED_ARRAY_##name : FUSED_PUSH_ARRAY_##name;
      DOVO_FUSED_ARRAY_ACCESSES(FUSED_CASE_ARRAY)
#undef FUSED_CASE_ARRAY
      default: return -1;
    }
  }

  // ACCa or PUSHACCa; PUSHACCb; a two-operand instruction. A float
  // operation whose result is stored into a field is left to the float
  // groups, which do not box it.
  size_t fuse_load2(size_t k) {
    bool push_first = op[k] == PUSH || (op[k] >= PUSHACC0 && op[k] <= PUSHACC);
    int a = push_first ? pushacc_slot(k) : acc_slot(k);
    if (a < 0 || !free_run(k, 3)) return 0;
    int b = pushacc_slot(k + 1);
    int fused = load2_of(k + 2, push_first);
    if (b < 0 || fused < 0) return 0;
    if (float_op(k + 2) >= 0 && float_store_at(k + 3)) return 0;
    int left = b == 0 ? a : b - 1;  // the second load's index before its push
    if (a > 0xFF || left > 0xFF) return 0;
    // An element access reads both loads in place; the PUSH form reads
    // below the value it pushes, so neither load may be that value.
    auto form = push_first ? Element_form::push_loads : Element_form::loads;
    if (int access = element_access(k + 2, form); access >= 0 && (!push_first || (a >= 1 && left >= 1)))
      fused = access;
    set(k, fused);
    code[at[k] + 1] = (opcode_t)(a | left << 8 | (at[k + 2] - at[k]) << 16);
    return 3;
  }

  // The step and test of a for loop: ACCa; PUSH; OFFSETINT k; ASSIGN m;
  // ACCb; NEQ; BRANCHIF.
  size_t fuse_for_step(size_t k) {
    if (!free_run(k, 7) || op[k + 1] != PUSH || op[k + 2] != OFFSETINT || op[k + 3] != ASSIGN ||
        op[k + 5] != NEQ || op[k + 6] != BRANCHIF)
      return 0;
    int a = acc_slot(k), m = code[at[k + 3] + 1], b = acc_slot(k + 4);
    if (a < 0 || a > 0x3FF || m < 1 || m > 0x400 || b < 1 || b > 0x400) return 0;
    opcode_t step = code[at[k + 2] + 1];
    set(k, FUSED_FOR_STEP);
    code[at[k] + 1] = (opcode_t)(a | (m - 1) << 10 | (b - 1) << 20);
    code[at[k] + 2] = step;
    code[at[k] + 3] = (opcode_t)(at[k + 6] - at[k]);
    skip_signal_check(at[k + 6] + 1);
    return 7;
  }

  // Fuses the run that starts at instruction k, if any; returns how many
  // instructions it covers (1 when nothing was fused).
  size_t fuse_at(size_t k) {
    int o0 = op[k];
    static const int field_store[] = {FUSED_FLOATFIELDSTORE_add, FUSED_FLOATFIELDSTORE_sub,
                                      FUSED_FLOATFIELDSTORE_mul, FUSED_FLOATFIELDSTORE_div};
    static const int field[] = {FUSED_FLOATFIELD_add, FUSED_FLOATFIELD_sub, FUSED_FLOATFIELD_mul,
                                FUSED_FLOATFIELD_div};
    static const int store[] = {FUSED_FLOATSTORE_add, FUSED_FLOATSTORE_sub, FUSED_FLOATSTORE_mul,
                                FUSED_FLOATSTORE_div};
#define FUSED_PAIR_FIELDACC(op1, sign1, op2, sign2) FUSED_FIELDACC_##op1##_##op2,
    static const int fieldacc[] = {DOVO_FUSED_FLOAT_PAIRS(FUSED_PAIR_FIELDACC)};
#undef FUSED_PAIR_FIELDACC
    if (o0 == GETFLOATFIELD && free_run(k, 4) && op[k + 1] >= PUSHACC1 && op[k + 1] <= PUSHACC7 &&
        float_op(k + 2) >= 0 && float_op(k + 3) >= 0) {
      set(k, fieldacc[float_op(k + 2) * 4 + float_op(k + 3)]);
      code[at[k] + 2] = op[k + 1] - PUSHACC0;
      return 4;
    }
    if (o0 == GETFLOATFIELD && free_run(k, 2) && float_op(k + 1) >= 0) {
      int f = float_op(k + 1);
      if (free_run(k, 4) && float_store_at(k + 2)) {
        set(k, field_store[f]);
        set_float_store(k + 2);
        return 4;
      }
      set(k, field[f]);
      return 2;
    }
    if (float_op(k) >= 0 && free_run(k, 3) && float_store_at(k + 1)) {
      set(k, store[float_op(k)]);
      set_float_store(k + 1);
      return 3;
    }
    // The pairs of float operations, by float_op of the first times four
    // plus float_op of the second.
#define FUSED_PAIR_FLOAT2(op1, sign1, op2, sign2) FUSED_FLOAT2_##op1##_##op2,
#define FUSED_PAIR_FLOATACC(op1, sign1, op2, sign2) FUSED_FLOATACC_##op1##_##op2,
    static const int float2[] = {DOVO_FUSED_FLOAT_PAIRS(FUSED_PAIR_FLOAT2)};
    static const int floatacc[] = {DOVO_FUSED_FLOAT_PAIRS(FUSED_PAIR_FLOATACC)};
#undef FUSED_PAIR_FLOAT2
#undef FUSED_PAIR_FLOATACC
    if (float_op(k) >= 0 && free_run(k, 2) && float_op(k + 1) >= 0 && !float_store_at(k + 2)) {
      set(k, float2[float_op(k) * 4 + float_op(k + 1)]);
      return 2;
    }
    if (float_op(k) >= 0 && free_run(k, 3) && op[k + 1] >= PUSHACC1 && op[k + 1] <= PUSHACC7 &&
        float_op(k + 2) >= 0 && !float_store_at(k + 3)) {
      set(k, floatacc[float_op(k) * 4 + float_op(k + 2)]);
      code[at[k] + 2] = op[k + 1] - PUSHACC0;
      return 3;
    }
    if (size_t n = fuse_float_of_int(k)) return n;
    if (int prim = inline_primitive(k); prim >= 0) {
      set(k, prim);
      return 1;
    }
    int o1 = k + 1 < op.size() ? op[k + 1] : -1;
    int a = acc_index(o0);
    if (a >= 0 && free_run(k, 4) && pushacc_index(o1) >= 0 && compare_branch(op[k + 2], op[k + 3]) >= 0) {
      int b = pushacc_index(o1);
      set(k, compare_branch(op[k + 2], op[k + 3]));
      code[at[k] + 1] = b == 0 ? a : b - 1;  // the left operand: accu after PUSHACCb
      code[at[k] + 2] = a;                   // the right operand: the pushed value
      skip_signal_check(at[k + 3] + 1);
      return 4;
    }
    if (size_t n = fuse_for_step(k)) return n;
    if (size_t n = fuse_load2(k)) return n;
    if (a >= 0 && free_run(k, 3) && o1 == OFFSETINT && op[k + 2] == ASSIGN) {
      set(k, FUSED_ACC_OFFSETINT_ASSIGN);
      code[at[k] + 1] = a;
      return 3;
    }
    if (a >= 0 && free_run(k, 2) && o1 == OFFSETINT) {
      set(k, FUSED_ACC_OFFSETINT);
      code[at[k] + 1] = a;
      return 2;
    }
    if (a >= 0 && free_run(k, 2) && acc_then(o1) >= 0) {
      set(k, acc_then(o1));
      code[at[k] + 1] = a;
      return 2;
    }
    if (o0 == PUSH && free_run(k, 2) && acc_index(o1) >= 0) {
      set(k, FUSED_PUSH_ACC);
      code[at[k] + 1] = acc_index(o1);
      return 2;
    }
    if (o0 == PUSH && free_run(k, 2) && o1 == OFFSETCLOSURE0) {
      set(k, FUSED_PUSH_OFFSETCLOSURE0);
      return 2;
    }
    if (o0 == ADDINT && free_run(k, 2) && o1 == RETURN) {
      set(k, FUSED_ADDINT_THEN_RETURN);
      return 2;
    }
    if (size_t n = fuse_getfield(k)) return n;
    if (size_t n = fuse_apply(k)) return n;
    if (o0 == GRAB && free_run(k, 2) && acc_index(o1) >= 0) {
      set(k, FUSED_GRAB_ACC);
      code[at[k] + 2] = acc_index(o1);
      return 2;
    }
    return 1;
  }

  // A closure loaded for a call, then APPLY1 to APPLY3.
  size_t fuse_apply(size_t k) {
    if (!free_run(k, 2) || op[k + 1] < APPLY1 || op[k + 1] > APPLY3) return 0;
    int arity = op[k + 1] - APPLY1;
    static const int closure0[] = {FUSED_PUSHOFFSETCLOSURE0_APPLY1, FUSED_PUSHOFFSETCLOSURE0_APPLY2,
                                   FUSED_PUSHOFFSETCLOSURE0_APPLY3};
    static const int envacc[] = {FUSED_PUSHENVACC_APPLY1, FUSED_PUSHENVACC_APPLY2,
                                 FUSED_PUSHENVACC_APPLY3};
    static const int globalfield[] = {FUSED_PUSHGETGLOBALFIELD_APPLY1,
                                      FUSED_PUSHGETGLOBALFIELD_APPLY2,
                                      FUSED_PUSHGETGLOBALFIELD_APPLY3};
    if (op[k] == PUSHOFFSETCLOSURE0) {
      set(k, closure0[arity]);
    } else if (op[k] >= PUSHENVACC1 && op[k] <= PUSHENVACC4) {
      set(k, envacc[arity]);
      code[at[k] + 1] = op[k] - PUSHENVACC1 + 1;
    } else if (op[k] == PUSHGETGLOBALFIELD) {
      set(k, globalfield[arity]);
    } else {
      return 0;
    }
    return 2;
  }

  // ACCa or PUSHACCa (a from 0 to 7, PUSH included); GETFIELDn (n from 0
  // to 3).
  size_t fuse_getfield(size_t k) {
    if (!free_run(k, 2) || op[k + 1] < GETFIELD0 || op[k + 1] > GETFIELD3) return 0;
    static const int acc_field[] = {FUSED_ACC_GETFIELD0, FUSED_ACC_GETFIELD1, FUSED_ACC_GETFIELD2,
                                    FUSED_ACC_GETFIELD3};
    static const int pushacc_field[] = {FUSED_PUSHACC_GETFIELD0, FUSED_PUSHACC_GETFIELD1,
                                        FUSED_PUSHACC_GETFIELD2, FUSED_PUSHACC_GETFIELD3};
    int n = op[k + 1] - GETFIELD0;
    if (int a = acc_index(op[k]); a >= 0) {
      set(k, acc_field[n]);
      code[at[k] + 1] = a;
      return 2;
    }
    if (int a = pushacc_index(op[k]); a >= 0) {
      set(k, pushacc_field[n]);
      code[at[k] + 1] = a;
      return 2;
    }
    return 0;
  }

  void run() {
    for (size_t k = 0; k < at.size();) k += fuse_at(k);
  }
};

}  // namespace

int dovo_prepare_code(code_t code, asize_t size, Value global_data, char* error) {
  if (size % sizeof(opcode_t) != 0) {
    snprintf(error, 160, "code size %lu is not a whole number of words", (unsigned long)size);
    return 0;
  }
  uintnat globals = Is_block(global_data) ? Wosize_val(global_data) : 0;
  Checker checker{code, size / sizeof(opcode_t), global_data, globals, error, {}, {}};
  if (!checker.run()) return 0;
  if (dovo_instr_table == nullptr) return 1;  // the switch form runs code as it is
  std::vector<asize_t> at;
  std::vector<int> op;
  for (asize_t i = 0; i < checker.n; i++)
    if (checker.starts[i]) {
      at.push_back(i);
      op.push_back(code[i]);
    }
  std::vector<bool> target(checker.n + 1, false);
  for (auto [ref, t] : checker.jumps) target[t] = true;
  dovo_thread_code(code, size);
  Fuser{code, at, op, target}.run();
  return 1;
}

// Replaces each opcode word by the address of its code in the interpreter.
// Only checked code reaches here, so the walk by instruction lengths stays
// in bounds.
void dovo_thread_code(code_t code, asize_t size) {
  if (dovo_instr_table == nullptr) return;  // the switch form runs code as it is
  asize_t n = size / sizeof(opcode_t);
  for (asize_t i = 0; i < n;) {
    int op = code[i];
    asize_t len = instruction_length(code, i, n);
    code[i] = (opcode_t)(intptr_t)dovo_instr_table[op];
    i += len;
  }
}

int dovo_opcode_at(code_t pc) {
  opcode_t word = *pc;
  if (dovo_instr_table == nullptr) return word;
  for (int op = 0; op < opcode_count; op++)  // a fused instruction gives -1
    if ((opcode_t)(intptr_t)dovo_instr_table[op] == word) return op;
  return -1;
}
