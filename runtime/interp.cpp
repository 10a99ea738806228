// The bytecode interpreter.
//
// How it works. `dovo_run_bytecode` runs one activation: the registers pc,
// sp and accu live in locals (machine registers), env and extra_args beside
// them. Instructions are dispatched either through a switch or, by default,
// by direct threading: at load time every opcode word is replaced by the
// address of the code that executes it, and each instruction ends with a
// jump through the next word (labels as values). Both forms are built from
// the same instruction bodies by the macros below; -DVIRLA_INTERP_SWITCH=ON
// selects the switch.
//
// Whatever C code runs (primitives, the collector, signal handlers) sees the
// stack through dovo_extern_sp, which the interpreter writes before every
// such call and reads back after it. A raise from C long-jumps to the jump
// buffer of the innermost activation, which resumes at its raise code with
// the exception taken from dovo_exn_bucket.
//
// The code is trusted at run time: dovo_prepare_code checked it once when it
// was loaded (opcodes, operands, jump targets, primitive numbers, global
// slots), so no instruction tests its operands.

#include <math.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include "common/hash.h"
#include "common/opcodes.h"
#include "runtime/dovo/backtrace.h"
#include "runtime/dovo/fail.h"
#include "runtime/dovo/interp.h"
#include "runtime/dovo/major_gc.h"
#include "runtime/dovo/memory.h"
#include "runtime/dovo/minor_gc.h"
#include "runtime/dovo/prims.h"
#include "runtime/dovo/signals.h"
#include "runtime/dovo/stacks.h"
#include "runtime/dovo/sys.h"
#include "runtime/interp_internal.h"
#include "runtime/string_order.h"

using namespace Opcodes;

int dovo_callback_depth = 0;

#if defined(VIRLA_INTERP_SWITCH) || !defined(__GNUC__)
#define INTERP_SWITCH 1
#else
#define INTERP_SWITCH 0
#endif

// The dispatch table of the threaded form, published so that the loader can
// thread code and the backtrace can read opcodes back.
void** dovo_instr_table = nullptr;

namespace {

// Registers saved on the stack around calls that may run the collector.
#define Setup_for_gc \
  { sp -= 2; sp[0] = accu; sp[1] = env; dovo_extern_sp = sp; }
#define Restore_after_gc \
  { accu = sp[0]; env = sp[1]; sp += 2; }
#define Setup_for_c_call \
  { saved_pc = pc; *--sp = env; dovo_extern_sp = sp; }
#define Restore_after_c_call \
  { sp = dovo_extern_sp; env = *sp++; saved_pc = nullptr; }
#define Setup_for_event                                                   \
  {                                                                       \
    sp -= 6;                                                              \
    sp[0] = accu; sp[1] = Val_unit; sp[2] = Val_unit; sp[3] = (Value)pc;  \
    sp[4] = env; sp[5] = Val_long(extra_args);                            \
    dovo_extern_sp = sp;                                                  \
  }
#define Restore_after_event                                               \
  {                                                                       \
    sp = dovo_extern_sp;                                                  \
    accu = sp[0]; pc = (code_t)sp[3]; env = sp[4];                        \
    extra_args = Long_val(sp[5]);                                         \
    sp += 6;                                                              \
  }

// Allocation of a block of wosize words in the minor heap, collecting when
// it is full; `result` is assigned after the registers are restored.
#define Alloc_small(result, wosize, tag)                                  \
  {                                                                       \
    asize_t alloc_bytes_ = Bsize_wsize(Whsize_wosize(wosize));            \
    dovo_young_ptr -= alloc_bytes_;                                       \
    if (dovo_young_ptr < dovo_young_limit) {                              \
      dovo_young_ptr += alloc_bytes_;                                     \
      Setup_for_gc;                                                       \
      dovo_minor_collection();                                            \
      Restore_after_gc;                                                   \
      dovo_young_ptr -= alloc_bytes_;                                     \
    }                                                                     \
    *(BlockHeader*)dovo_young_ptr = Make_header(wosize, tag, Dovo_black); \
    result = Val_hp(dovo_young_ptr);                                      \
  }

// The write barrier of a store into a block field. An immediate value
// needs nothing but the store when it replaces an immediate, or outside the
// mark phase: it makes no old-to-young pointer, and an immediate replaced
// darkens nothing (the test of the old value, at hand, spares the load of
// the phase in arrays and fields of integers).
inline void modify(Value* fp, Value val) {
  Value old = *fp;
  if ((val & old & 1) != 0) {  // both immediate
    *fp = val;
    return;
  }
  if (Is_long(val) && dovo_gc_phase != Phase_mark) {
    *fp = val;
    return;
  }
  *fp = val;
  if (!Is_in_heap(fp)) return;
  if (dovo_gc_phase == Phase_mark) dovo_darken(old, nullptr);
  if (Is_block(val) && Is_young(val) && !(Is_block(old) && Is_young(old)))
    dovo_ref_table_add(fp);
}

// The length of a string block (its last byte counts the padding).
inline mlsize_t string_length(Value s) {
  mlsize_t last = Bosize_val(s) - 1;
  return last - Byte_u(s, last);
}

// Whether two strings hold the same bytes: the same size in words and the
// same words (the padding of the last word follows from the length).
inline bool strings_equal(Value s1, Value s2) {
  if (s1 == s2) return true;
  mlsize_t size = Wosize_val(s1);
  if (size != Wosize_val(s2)) return false;
  for (mlsize_t i = 0; i < size; i++)
    if (Field(s1, i) != Field(s2, i)) return false;
  return true;
}

// Whether both values are strings of the heap, whose headers can be read
// (the polymorphic comparison's own test).
inline bool heap_strings(Value v1, Value v2) {
  return Is_block(v1) && Is_block(v2) && Is_in_heap_or_young(v1) && Is_in_heap_or_young(v2) &&
         Tag_val(v1) == String_tag && Tag_val(v2) == String_tag;
}

typedef Value (*prim1)(Value);
typedef Value (*prim2)(Value, Value);
typedef Value (*prim3)(Value, Value, Value);
typedef Value (*prim4)(Value, Value, Value, Value);
typedef Value (*prim5)(Value, Value, Value, Value, Value);
typedef Value (*primN)(Value*, int);
#define Primitive(n) (dovo_prim_table.contents[n])

}  // namespace

// The public-method search of GETPUBMET and GETDYNMET. The method table of
// an object holds its bound (the tagged method count, which as a raw word is
// the index of the last tag), a cache mask, then (closure, tag) pairs sorted
// by tag. A table without methods has nothing to find: the lookup raises
// Not_found instead of reading past the table.
static Value lookup_method(Value meths, Value tag, Value* cache) {
  intnat lo = 3, hi = Field(meths, 0), mid;
  if (hi < lo) dovo_raise_not_found();
  while (lo < hi) {
    mid = ((lo + hi) >> 1) | 1;
    if (tag < Field(meths, mid))
      hi = mid - 2;
    else
      lo = mid;
  }
  if (cache != nullptr) *cache = (Value)((lo - 3) * sizeof(Value));
  return Field(meths, lo - 1);
}

#if !INTERP_SWITCH && defined(__i386__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define PINNED_REGISTERS 1
// A raise from C resumes at the handler with pc, sp and accu assigned anew,
// so the registers that the long jump restores are never read.
#pragma GCC diagnostic ignored "-Wclobbered"
#else
#define PINNED_REGISTERS 0
#endif

Value dovo_run_bytecode(code_t prog, asize_t prog_size) {
#if !INTERP_SWITCH
  static void* jumptable[] = {
#define OPCODE(name, operands) &&lbl_##name,
#include "common/opcodes.def"
#undef OPCODE
      &&lbl_FUSED_ACC_OFFSETINT_ASSIGN, &&lbl_FUSED_ACC_OFFSETINT, &&lbl_FUSED_PUSH_ACC,
      &&lbl_FUSED_PUSH_OFFSETCLOSURE0, &&lbl_FUSED_ADDINT_THEN_RETURN,
#define FUSED_LABEL_ACC(op) &&lbl_FUSED_ACC_THEN_##op,
      DOVO_FUSED_ACC_THEN(FUSED_LABEL_ACC)
#undef FUSED_LABEL_ACC
#define FUSED_LABEL_CMP(op) &&lbl_FUSED_CMPBRIF_##op, &&lbl_FUSED_CMPBRIFNOT_##op,
      DOVO_FUSED_COMPARISONS(FUSED_LABEL_CMP)
#undef FUSED_LABEL_CMP
#define FUSED_LABEL_FLOAT(op, sign) \
      &&lbl_FUSED_FLOATFIELD_##op, &&lbl_FUSED_FLOATSTORE_##op, &&lbl_FUSED_FLOATFIELDSTORE_##op,
      DOVO_FUSED_FLOAT_OPS(FUSED_LABEL_FLOAT)
#undef FUSED_LABEL_FLOAT
#define FUSED_LABEL_PRIM(name, arity) &&lbl_FUSED_PRIM_##name,
      DOVO_INLINE_PRIMITIVES(FUSED_LABEL_PRIM)
#undef FUSED_LABEL_PRIM
#define FUSED_LABEL_FLOAT2(op1, sign1, op2, sign2) &&lbl_FUSED_FLOAT2_##op1##_##op2,
      DOVO_FUSED_FLOAT_PAIRS(FUSED_LABEL_FLOAT2)
#undef FUSED_LABEL_FLOAT2
#define FUSED_LABEL_FLOATACC(op1, sign1, op2, sign2) &&lbl_FUSED_FLOATACC_##op1##_##op2,
      DOVO_FUSED_FLOAT_PAIRS(FUSED_LABEL_FLOATACC)
#undef FUSED_LABEL_FLOATACC
#define FUSED_LABEL_LOAD2(op) &&lbl_FUSED_LOAD2_##op, &&lbl_FUSED_PUSH_LOAD2_##op,
      DOVO_FUSED_LOAD2_OPS(FUSED_LABEL_LOAD2)
#undef FUSED_LABEL_LOAD2
      &&lbl_FUSED_FOR_STEP,
#define FUSED_LABEL_FIELDACC(op1, sign1, op2, sign2) &&lbl_FUSED_FIELDACC_##op1##_##op2,
      DOVO_FUSED_FLOAT_PAIRS(FUSED_LABEL_FIELDACC)
#undef FUSED_LABEL_FIELDACC
#define FUSED_LABEL_GETFIELD(n) &&lbl_FUSED_ACC_GETFIELD##n, &&lbl_FUSED_PUSHACC_GETFIELD##n,
      DOVO_FUSED_GETFIELDS(FUSED_LABEL_GETFIELD)
#undef FUSED_LABEL_GETFIELD
#define FUSED_LABEL_APPLY(k)                                                \
      &&lbl_FUSED_PUSHOFFSETCLOSURE0_APPLY##k, &&lbl_FUSED_PUSHENVACC_APPLY##k, \
      &&lbl_FUSED_PUSHGETGLOBALFIELD_APPLY##k,
      DOVO_FUSED_APPLIES(FUSED_LABEL_APPLY)
#undef FUSED_LABEL_APPLY
      &&lbl_FUSED_GRAB_ACC,
#define FUSED_LABEL_ARRAY(name) &&lbl_FUSED_ARRAY_##name, &&lbl_FUSED_PUSH_ARRAY_##name,
      DOVO_FUSED_ARRAY_ACCESSES(FUSED_LABEL_ARRAY)
#undef FUSED_LABEL_ARRAY
#define FUSED_LABEL_FLOATOFINT(op, sign) &&lbl_FUSED_FLOATOFINT_GLOBAL_##op, &&lbl_FUSED_FLOATOFINT_ACC_##op,
      DOVO_FUSED_FLOAT_OPS(FUSED_LABEL_FLOATOFINT)
#undef FUSED_LABEL_FLOATOFINT
  };
  static_assert(sizeof jumptable / sizeof jumptable[0] == dovo_instruction_count);
#endif
  if (prog == nullptr) {
#if !INTERP_SWITCH
    dovo_instr_table = jumptable;
#endif
    return Val_unit;
  }

#if PINNED_REGISTERS
  // The threaded interpreter's three registers stay in machine registers:
  // left to the allocator, the large body of the loop spills some of them.
  register code_t pc asm("esi");
  register Value* sp asm("edi");
  register Value accu asm("ebp");
#else
  code_t pc;
  Value accu;
  Value* sp;
#endif
  Value env;
  intnat extra_args;
  volatile code_t saved_pc = nullptr;
  LocalRootsFrame* const initial_local_roots = dovo_local_roots;
  const asize_t initial_sp_offset = (char*)dovo_stack_high - (char*)dovo_extern_sp;
  struct longjmp_buffer* const initial_external_raise = dovo_external_raise;
  struct longjmp_buffer raise_buf;

  dovo_callback_depth++;
  if (sigsetjmp(raise_buf.buf, 0)) {
    // A raise from C: drop the root frames of the C code, resume at the
    // handler with the exception.
    dovo_local_roots = initial_local_roots;
    sp = dovo_extern_sp;
    accu = dovo_exn_bucket;
    pc = saved_pc == nullptr ? nullptr : saved_pc + 2;
    saved_pc = nullptr;
    goto raise_exception;
  }
  dovo_external_raise = &raise_buf;

  sp = dovo_extern_sp;
  pc = prog;
  extra_args = 0;
  env = Atom(0);
  accu = Val_unit;

#if INTERP_SWITCH
#define Instruct(name) case name
#define Next break
#define Resume continue
  for (;;) {
    switch (*pc++) {
#else
#define Instruct(name) lbl_##name
#define Next goto **(void**)(pc++)
#define Resume Next
  for (;;) {
    Next;
    {
#endif

    // ---- Stack and accumulator -------------------------------------------
    Instruct(ACC0) : accu = sp[0]; Next;
    Instruct(ACC1) : accu = sp[1]; Next;
    Instruct(ACC2) : accu = sp[2]; Next;
    Instruct(ACC3) : accu = sp[3]; Next;
    Instruct(ACC4) : accu = sp[4]; Next;
    Instruct(ACC5) : accu = sp[5]; Next;
    Instruct(ACC6) : accu = sp[6]; Next;
    Instruct(ACC7) : accu = sp[7]; Next;
    Instruct(ACC) : accu = sp[*pc++]; Next;

    Instruct(PUSH) : Instruct(PUSHACC0) : *--sp = accu; Next;
    Instruct(PUSHACC1) : *--sp = accu; accu = sp[1]; Next;
    Instruct(PUSHACC2) : *--sp = accu; accu = sp[2]; Next;
    Instruct(PUSHACC3) : *--sp = accu; accu = sp[3]; Next;
    Instruct(PUSHACC4) : *--sp = accu; accu = sp[4]; Next;
    Instruct(PUSHACC5) : *--sp = accu; accu = sp[5]; Next;
    Instruct(PUSHACC6) : *--sp = accu; accu = sp[6]; Next;
    Instruct(PUSHACC7) : *--sp = accu; accu = sp[7]; Next;
    Instruct(PUSHACC) : *--sp = accu; accu = sp[*pc++]; Next;

    Instruct(POP) : sp += *pc++; Next;
    Instruct(ASSIGN) : sp[*pc++] = accu; accu = Val_unit; Next;

    Instruct(ENVACC1) : accu = Field(env, 1); Next;
    Instruct(ENVACC2) : accu = Field(env, 2); Next;
    Instruct(ENVACC3) : accu = Field(env, 3); Next;
    Instruct(ENVACC4) : accu = Field(env, 4); Next;
    Instruct(ENVACC) : accu = Field(env, *pc++); Next;
    Instruct(PUSHENVACC1) : *--sp = accu; accu = Field(env, 1); Next;
    Instruct(PUSHENVACC2) : *--sp = accu; accu = Field(env, 2); Next;
    Instruct(PUSHENVACC3) : *--sp = accu; accu = Field(env, 3); Next;
    Instruct(PUSHENVACC4) : *--sp = accu; accu = Field(env, 4); Next;
    Instruct(PUSHENVACC) : *--sp = accu; accu = Field(env, *pc++); Next;

    // ---- Function calls --------------------------------------------------
    Instruct(PUSH_RETADDR) : {
      sp -= 3;
      sp[0] = (Value)(pc + *pc);
      sp[1] = env;
      sp[2] = Val_long(extra_args);
      pc++;
      Next;
    }
    Instruct(APPLY) : {
      extra_args = *pc - 1;
      pc = Code_val(accu);
      env = accu;
      goto check_stacks;
    }
    Instruct(APPLY1) : {
      Value arg1 = sp[0];
      sp -= 3;
      sp[0] = arg1;
      sp[1] = (Value)pc;
      sp[2] = env;
      sp[3] = Val_long(extra_args);
      pc = Code_val(accu);
      env = accu;
      extra_args = 0;
      goto check_stacks;
    }
    Instruct(APPLY2) : {
      Value arg1 = sp[0], arg2 = sp[1];
      sp -= 3;
      sp[0] = arg1;
      sp[1] = arg2;
      sp[2] = (Value)pc;
      sp[3] = env;
      sp[4] = Val_long(extra_args);
      pc = Code_val(accu);
      env = accu;
      extra_args = 1;
      goto check_stacks;
    }
    Instruct(APPLY3) : {
      Value arg1 = sp[0], arg2 = sp[1], arg3 = sp[2];
      sp -= 3;
      sp[0] = arg1;
      sp[1] = arg2;
      sp[2] = arg3;
      sp[3] = (Value)pc;
      sp[4] = env;
      sp[5] = Val_long(extra_args);
      pc = Code_val(accu);
      env = accu;
      extra_args = 2;
      goto check_stacks;
    }
    Instruct(APPTERM) : {
      int nargs = *pc++;
      int slotsize = *pc;
      Value* newsp = sp + slotsize - nargs;
      for (int i = nargs - 1; i >= 0; i--) newsp[i] = sp[i];
      sp = newsp;
      pc = Code_val(accu);
      env = accu;
      extra_args += nargs - 1;
      goto check_stacks;
    }
    Instruct(APPTERM1) : {
      Value arg1 = sp[0];
      sp = sp + *pc - 1;
      sp[0] = arg1;
      pc = Code_val(accu);
      env = accu;
      goto check_stacks;
    }
    Instruct(APPTERM2) : {
      Value arg1 = sp[0], arg2 = sp[1];
      sp = sp + *pc - 2;
      sp[0] = arg1;
      sp[1] = arg2;
      pc = Code_val(accu);
      env = accu;
      extra_args += 1;
      goto check_stacks;
    }
    Instruct(APPTERM3) : {
      Value arg1 = sp[0], arg2 = sp[1], arg3 = sp[2];
      sp = sp + *pc - 3;
      sp[0] = arg1;
      sp[1] = arg2;
      sp[2] = arg3;
      pc = Code_val(accu);
      env = accu;
      extra_args += 2;
      goto check_stacks;
    }
    Instruct(RETURN) : {
      sp += *pc++;
      if (extra_args > 0) {
        extra_args--;
        pc = Code_val(accu);
        env = accu;
      } else {
        pc = (code_t)sp[0];
        env = sp[1];
        extra_args = Long_val(sp[2]);
        sp += 3;
      }
      Next;
    }
    Instruct(RESTART) : {
      int num_args = Wosize_val(env) - 2;
      sp -= num_args;
      for (int i = 0; i < num_args; i++) sp[i] = Field(env, i + 2);
      env = Field(env, 1);
      extra_args += num_args;
      Next;
    }
    Instruct(GRAB) : {
      int required = *pc++;
      if (extra_args >= required) {
        extra_args -= required;
        Next;
      }
      mlsize_t num_args = 1 + extra_args;
      Alloc_small(accu, num_args + 2, Closure_tag);
      Field(accu, 1) = env;
      for (mlsize_t i = 0; i < num_args; i++) Field(accu, i + 2) = sp[i];
      Code_val(accu) = pc - 3;  // the RESTART in front of this GRAB
      sp += num_args;
      pc = (code_t)sp[0];
      env = sp[1];
      extra_args = Long_val(sp[2]);
      sp += 3;
      Next;
    }
    Instruct(CLOSURE) : {
      int nvars = *pc++;
      if (nvars > 0) *--sp = accu;
      Alloc_small(accu, 1 + nvars, Closure_tag);
      Code_val(accu) = pc + *pc;
      pc++;
      for (int i = 0; i < nvars; i++) Field(accu, i + 1) = sp[i];
      sp += nvars;
      Next;
    }
    Instruct(CLOSUREREC) : {
      int nfuncs = *pc++;
      int nvars = *pc++;
      mlsize_t blksize = nfuncs * 2 - 1 + nvars;
      if (nvars > 0) *--sp = accu;
      Alloc_small(accu, blksize, Closure_tag);
      Value* p = &Field(accu, nfuncs * 2 - 1);
      for (int i = 0; i < nvars; i++) p[i] = sp[i];
      sp += nvars;
      p = &Field(accu, 0);
      *p = (Value)(pc + pc[0]);
      *--sp = accu;
      p++;
      for (int i = 1; i < nfuncs; i++) {
        *p = (Value)Make_header(i * 2, Infix_tag, Dovo_white);
        p++;
        *p = (Value)(pc + pc[i]);
        *--sp = (Value)p;
        p++;
      }
      pc += nfuncs;
      Next;
    }
    Instruct(PUSHOFFSETCLOSUREM2) : *--sp = accu; /* fallthrough */
    Instruct(OFFSETCLOSUREM2) : accu = env - 2 * sizeof(Value); Next;
    Instruct(PUSHOFFSETCLOSURE0) : *--sp = accu; /* fallthrough */
    Instruct(OFFSETCLOSURE0) : accu = env; Next;
    Instruct(PUSHOFFSETCLOSURE2) : *--sp = accu; /* fallthrough */
    Instruct(OFFSETCLOSURE2) : accu = env + 2 * sizeof(Value); Next;
    Instruct(PUSHOFFSETCLOSURE) : *--sp = accu; /* fallthrough */
    Instruct(OFFSETCLOSURE) : accu = env + *pc++ * sizeof(Value); Next;

    // ---- Globals, atoms and blocks ----------------------------------------
    Instruct(PUSHGETGLOBAL) : *--sp = accu; /* fallthrough */
    Instruct(GETGLOBAL) : accu = Field(dovo_global_data, *pc++); Next;
    Instruct(PUSHGETGLOBALFIELD) : *--sp = accu; /* fallthrough */
    Instruct(GETGLOBALFIELD) : {
      accu = Field(dovo_global_data, *pc++);
      accu = Field(accu, *pc++);
      Next;
    }
    Instruct(SETGLOBAL) : {
      dovo_modify(&Field(dovo_global_data, *pc++), accu);
      accu = Val_unit;
      Next;
    }
    Instruct(PUSHATOM0) : *--sp = accu; /* fallthrough */
    Instruct(ATOM0) : accu = Atom(0); Next;
    Instruct(PUSHATOM) : *--sp = accu; /* fallthrough */
    Instruct(ATOM) : accu = Atom(*pc++); Next;

    Instruct(MAKEBLOCK) : {
      mlsize_t wosize = *pc++;
      tag_t tag = *pc++;
      Value block;
      if (wosize <= Max_young_wosize) {
        Alloc_small(block, wosize, tag);
        Field(block, 0) = accu;
        for (mlsize_t i = 1; i < wosize; i++) Field(block, i) = *sp++;
      } else {
        dovo_extern_sp = sp;
        block = dovo_alloc_shr(wosize, tag);
        dovo_initialize(&Field(block, 0), accu);
        for (mlsize_t i = 1; i < wosize; i++) dovo_initialize(&Field(block, i), *sp++);
      }
      accu = block;
      Next;
    }
    Instruct(MAKEBLOCK1) : {
      tag_t tag = *pc++;
      Value block;
      Alloc_small(block, 1, tag);
      Field(block, 0) = accu;
      accu = block;
      Next;
    }
    Instruct(MAKEBLOCK2) : {
      tag_t tag = *pc++;
      Value block;
      Alloc_small(block, 2, tag);
      Field(block, 0) = accu;
      Field(block, 1) = sp[0];
      sp += 1;
      accu = block;
      Next;
    }
    Instruct(MAKEBLOCK3) : {
      tag_t tag = *pc++;
      Value block;
      Alloc_small(block, 3, tag);
      Field(block, 0) = accu;
      Field(block, 1) = sp[0];
      Field(block, 2) = sp[1];
      sp += 2;
      accu = block;
      Next;
    }
    Instruct(MAKEFLOATBLOCK) : {
      mlsize_t size = *pc++;
      Value block;
      if (size <= Max_young_wosize / Double_wosize) {
        Alloc_small(block, size * Double_wosize, Double_array_tag);
      } else {
        dovo_extern_sp = sp;
        block = dovo_alloc_shr(size * Double_wosize, Double_array_tag);
      }
      Store_double_field(block, 0, Double_val(accu));
      for (mlsize_t i = 1; i < size; i++) Store_double_field(block, i, Double_val(*sp++));
      accu = block;
      Next;
    }

    Instruct(GETFIELD0) : accu = Field(accu, 0); Next;
    Instruct(GETFIELD1) : accu = Field(accu, 1); Next;
    Instruct(GETFIELD2) : accu = Field(accu, 2); Next;
    Instruct(GETFIELD3) : accu = Field(accu, 3); Next;
    Instruct(GETFIELD) : accu = Field(accu, *pc++); Next;
    Instruct(GETFLOATFIELD) : {
      Value box;
      Alloc_small(box, Double_wosize, Double_tag);
      Store_double_val(box, Double_field(accu, *pc++));
      accu = box;
      Next;
    }
    Instruct(SETFIELD0) : modify(&Field(accu, 0), *sp++); accu = Val_unit; Next;
    Instruct(SETFIELD1) : modify(&Field(accu, 1), *sp++); accu = Val_unit; Next;
    Instruct(SETFIELD2) : modify(&Field(accu, 2), *sp++); accu = Val_unit; Next;
    Instruct(SETFIELD3) : modify(&Field(accu, 3), *sp++); accu = Val_unit; Next;
    Instruct(SETFIELD) : modify(&Field(accu, *pc++), *sp++); accu = Val_unit; Next;
    Instruct(SETFLOATFIELD) : {
      Store_double_field(accu, *pc++, Double_val(*sp++));
      accu = Val_unit;
      Next;
    }

    Instruct(VECTLENGTH) : {
      mlsize_t size = Wosize_val(accu);
      if (Tag_val(accu) == Double_array_tag) size = size / Double_wosize;
      accu = Val_long(size);
      Next;
    }
    Instruct(GETVECTITEM) : accu = Field(accu, Long_val(sp[0])); sp += 1; Next;
    Instruct(SETVECTITEM) : {
      modify(&Field(accu, Long_val(sp[0])), sp[1]);
      accu = Val_unit;
      sp += 2;
      Next;
    }
    Instruct(GETSTRINGCHAR) : accu = Val_int(Byte_u(accu, Long_val(sp[0]))); sp += 1; Next;
    Instruct(SETSTRINGCHAR) : {
      Byte_u(accu, Long_val(sp[0])) = (unsigned char)Int_val(sp[1]);
      sp += 2;
      accu = Val_unit;
      Next;
    }

    // ---- Branches ----------------------------------------------------------
    Instruct(BRANCH) : pc += *pc; Next;
    Instruct(BRANCHIF) : if (accu != Val_false) pc += *pc; else pc++; Next;
    Instruct(BRANCHIFNOT) : if (accu == Val_false) pc += *pc; else pc++; Next;
    Instruct(SWITCH) : {
      uint32_t sizes = *pc++;
      if (Is_block(accu))
        pc += pc[(sizes & 0xFFFF) + Tag_val(accu)];
      else
        pc += pc[Long_val(accu)];
      Next;
    }
    Instruct(BOOLNOT) : accu = Val_not(accu); Next;

    // ---- Exceptions and pending work ---------------------------------------
    Instruct(PUSHTRAP) : {
      sp -= 4;
      Trap_pc(sp) = pc + *pc;
      Trap_link(sp) = dovo_trapsp;
      sp[2] = env;
      sp[3] = Val_long(extra_args);
      dovo_trapsp = sp;
      pc++;
      Next;
    }
    Instruct(POPTRAP) : {
      if (dovo_something_to_do) {
        // Process the pending work first, so that an exception raised by a
        // signal handler is caught by this trap.
        pc--;
        goto process_event;
      }
      dovo_trapsp = Trap_link(sp);
      sp += 4;
      Next;
    }
    Instruct(RAISE) : goto raise_exception;
    Instruct(CHECK_SIGNALS) : if (dovo_something_to_do) goto process_event; Next;

    // ---- C calls -----------------------------------------------------------
    Instruct(C_CALL1) : {
      Setup_for_c_call;
      accu = ((prim1)Primitive(*pc))(accu);
      Restore_after_c_call;
      pc++;
      Next;
    }
    Instruct(C_CALL2) : {
      Setup_for_c_call;
      accu = ((prim2)Primitive(*pc))(accu, sp[1]);
      Restore_after_c_call;
      sp += 1;
      pc++;
      Next;
    }
    Instruct(C_CALL3) : {
      Setup_for_c_call;
      accu = ((prim3)Primitive(*pc))(accu, sp[1], sp[2]);
      Restore_after_c_call;
      sp += 2;
      pc++;
      Next;
    }
    Instruct(C_CALL4) : {
      Setup_for_c_call;
      accu = ((prim4)Primitive(*pc))(accu, sp[1], sp[2], sp[3]);
      Restore_after_c_call;
      sp += 3;
      pc++;
      Next;
    }
    Instruct(C_CALL5) : {
      Setup_for_c_call;
      accu = ((prim5)Primitive(*pc))(accu, sp[1], sp[2], sp[3], sp[4]);
      Restore_after_c_call;
      sp += 4;
      pc++;
      Next;
    }
    Instruct(C_CALLN) : {
      int nargs = *pc++;
      *--sp = accu;
      Setup_for_c_call;
      accu = ((primN)Primitive(*pc))(sp + 1, nargs);
      Restore_after_c_call;
      sp += nargs;
      pc++;
      Next;
    }

    // ---- Integer constants and arithmetic ---------------------------------
    Instruct(CONST0) : accu = Val_int(0); Next;
    Instruct(CONST1) : accu = Val_int(1); Next;
    Instruct(CONST2) : accu = Val_int(2); Next;
    Instruct(CONST3) : accu = Val_int(3); Next;
    Instruct(PUSHCONST0) : *--sp = accu; accu = Val_int(0); Next;
    Instruct(PUSHCONST1) : *--sp = accu; accu = Val_int(1); Next;
    Instruct(PUSHCONST2) : *--sp = accu; accu = Val_int(2); Next;
    Instruct(PUSHCONST3) : *--sp = accu; accu = Val_int(3); Next;
    Instruct(PUSHCONSTINT) : *--sp = accu; /* fallthrough */
    Instruct(CONSTINT) : accu = Val_int(*pc++); Next;

    // Tagged arithmetic wraps modulo 2^32, so it runs on unsigned words.
#define Uword(v) ((uintptr_t)(v))
    Instruct(NEGINT) : accu = (Value)(2 - Uword(accu)); Next;
    Instruct(ADDINT) : accu = (Value)(Uword(accu) + Uword(*sp++) - 1); Next;
    Instruct(SUBINT) : accu = (Value)(Uword(accu) - Uword(*sp++) + 1); Next;
    Instruct(MULINT) : accu = (Value)((Uword(accu) - 1) * (uintptr_t)Long_val(*sp++) + 1); Next;
    Instruct(DIVINT) : {
      intnat divisor = Long_val(*sp++);
      if (divisor == 0) {
        Setup_for_c_call;
        dovo_raise_zero_divide();
      }
      intnat dividend = Long_val(accu);
      // The only overflowing quotient, min_int / -1, wraps to min_int.
      accu = divisor == -1 ? (Value)(2 - Uword(accu)) : Val_long(dividend / divisor);
      Next;
    }
    Instruct(MODINT) : {
      intnat divisor = Long_val(*sp++);
      if (divisor == 0) {
        Setup_for_c_call;
        dovo_raise_zero_divide();
      }
      accu = divisor == -1 ? Val_long(0) : Val_long(Long_val(accu) % divisor);
      Next;
    }
    Instruct(ANDINT) : accu = accu & *sp++; Next;
    Instruct(ORINT) : accu = accu | *sp++; Next;
    Instruct(XORINT) : accu = (accu ^ *sp++) | 1; Next;
    Instruct(LSLINT) : accu = (Value)(((Uword(accu) - 1) << (Long_val(*sp++) & 31)) + 1); Next;
    Instruct(LSRINT) : accu = (Value)(((Uword(accu) - 1) >> (Long_val(*sp++) & 31)) | 1); Next;
    Instruct(ASRINT) : accu = (Value)(((accu - 1) >> (Long_val(*sp++) & 31)) | 1); Next;

#define Integer_comparison(opname, tst) \
    Instruct(opname) : accu = Val_int(tst); sp++; Next;
    Integer_comparison(EQ, accu == sp[0])
    Integer_comparison(NEQ, accu != sp[0])
    Integer_comparison(LTINT, accu < sp[0])
    Integer_comparison(LEINT, accu <= sp[0])
    Integer_comparison(GTINT, accu > sp[0])
    Integer_comparison(GEINT, accu >= sp[0])
    Integer_comparison(ULTINT, Uword(accu) < Uword(sp[0]))
    Integer_comparison(UGEINT, Uword(accu) >= Uword(sp[0]))

#define Integer_branch_comparison(opname, tst)  \
    Instruct(opname) : {                        \
      intnat n = *pc++;                         \
      intnat a = Long_val(accu);                \
      if (tst) pc += *pc; else pc++;            \
      Next;                                     \
    }
    Integer_branch_comparison(BEQ, n == a)
    Integer_branch_comparison(BNEQ, n != a)
    Integer_branch_comparison(BLTINT, n < a)
    Integer_branch_comparison(BLEINT, n <= a)
    Integer_branch_comparison(BGTINT, n > a)
    Integer_branch_comparison(BGEINT, n >= a)
    Integer_branch_comparison(BULTINT, (uintnat)n < (uintnat)a)
    Integer_branch_comparison(BUGEINT, (uintnat)n >= (uintnat)a)

    Instruct(OFFSETINT) : accu = (Value)(Uword(accu) + (uintptr_t)(*pc++ << 1)); Next;
    Instruct(OFFSETREF) : {
      Field(accu, 0) = (Value)(Uword(Field(accu, 0)) + (uintptr_t)(*pc++ << 1));
      accu = Val_unit;
      Next;
    }
    Instruct(ISINT) : accu = Val_long(accu & 1); Next;

    // ---- Objects -----------------------------------------------------------
    Instruct(GETMETHOD) : accu = Field(Field(sp[0], 0), Int_val(accu)); Next;
    Instruct(GETPUBMET) : {
      *--sp = accu;
      accu = Val_int(*pc++);
      Value meths = Field(sp[0], 0);
      uintnat ofs = (uintnat)*pc & (uintnat)Field(meths, 1);
      if (Field(meths, 0) >= 3 && *(Value*)((char*)&Field(meths, 3) + ofs) == accu) {
        accu = *(Value*)((char*)&Field(meths, 2) + ofs);
      } else {
        Setup_for_c_call;
        Value found = lookup_method(meths, accu, (Value*)pc);
        Restore_after_c_call;
        accu = found;
      }
      pc++;
      Next;
    }
    Instruct(GETDYNMET) : {
      Value meths = Field(sp[0], 0);
      Setup_for_c_call;
      Value found = lookup_method(meths, accu, nullptr);
      Restore_after_c_call;
      accu = found;
      Next;
    }

    // ---- Control -----------------------------------------------------------
    Instruct(STOP) : {
      dovo_external_raise = initial_external_raise;
      dovo_extern_sp = sp;
      dovo_callback_depth--;
      return accu;
    }
    Instruct(EVENT) : Instruct(BREAK) : {
      // Only a debugger puts these in code, and the loader refuses them.
      dovo_fatal_error("Fatal error: debugger instruction in code without a debugger\n");
    }

#if !INTERP_SWITCH
    // ---- Fused instructions (threaded form only) -------------------------
    // pc points at the second word of the run; see interp_internal.h for the
    // layout of each. Comparisons take the same operands as the instructions
    // they replace: accu (the second load) on the left. A taken branch of a
    // compare and branch or of a loop step checks for pending work itself:
    // the loader points such a branch past the CHECK_SIGNALS at the head of
    // the loop.
    Instruct(FUSED_ACC_OFFSETINT_ASSIGN) :
      sp[pc[3]] = (Value)(Uword(sp[pc[0]]) + (uintptr_t)(pc[1] << 1));
      accu = Val_unit;
      pc += 4;
      Next;
    Instruct(FUSED_ACC_OFFSETINT) :
      accu = (Value)(Uword(sp[pc[0]]) + (uintptr_t)(pc[1] << 1));
      pc += 2;
      Next;
    Instruct(FUSED_PUSH_ACC) : *--sp = accu; accu = sp[*pc++]; Next;
    // A field of a stack value, the stack index in word 1.
#define Fused_getfield(n)                                                        \
    Instruct(FUSED_ACC_GETFIELD##n) : accu = Field(sp[*pc++], n); Next;         \
    Instruct(FUSED_PUSHACC_GETFIELD##n) : *--sp = accu; accu = Field(sp[*pc++], n); Next;
    DOVO_FUSED_GETFIELDS(Fused_getfield)
#undef Fused_getfield
    // The closure of a call loaded, then the call itself, with pc left on
    // the word after APPLYk, the return address.
#define Fused_apply(k)                                                         \
    Instruct(FUSED_PUSHOFFSETCLOSURE0_APPLY##k) :                              \
      *--sp = accu; accu = env; pc++; goto lbl_APPLY##k;                       \
    Instruct(FUSED_PUSHENVACC_APPLY##k) :                                      \
      *--sp = accu; accu = Field(env, *pc++); goto lbl_APPLY##k;               \
    Instruct(FUSED_PUSHGETGLOBALFIELD_APPLY##k) :                              \
      *--sp = accu;                                                            \
      accu = Field(Field(dovo_global_data, pc[0]), pc[1]);                     \
      pc += 3;                                                                 \
      goto lbl_APPLY##k;
    DOVO_FUSED_APPLIES(Fused_apply)
#undef Fused_apply
    // A function's entry with all its arguments there, then a stack load;
    // otherwise the GRAB itself, at its operand.
    Instruct(FUSED_GRAB_ACC) : {
      int required = pc[0];
      if (extra_args < required) goto lbl_GRAB;
      extra_args -= required;
      accu = sp[pc[1]];
      pc += 2;
      Next;
    }
    Instruct(FUSED_PUSH_OFFSETCLOSURE0) : *--sp = accu; accu = env; pc++; Next;
    Instruct(FUSED_ADDINT_THEN_RETURN) :
      accu = (Value)(Uword(accu) + Uword(*sp++) - 1);
      pc++;
      goto lbl_RETURN;
#define Fused_acc_then(op) \
    Instruct(FUSED_ACC_THEN_##op) : accu = sp[*pc++]; goto lbl_##op;
    DOVO_FUSED_ACC_THEN(Fused_acc_then)
    // The operands of a two-operand instruction loaded at once: word 1
    // holds the index of the value the first load takes (bits 0-7), of the
    // value the second takes (bits 8-15) and the distance to the word after
    // <op>'s opcode (bits 16 and up), where <op>'s code goes on.
#define Fused_load2_body(op)                   \
    {                                          \
      uintnat operands = (uintnat)pc[0];       \
      Value right = sp[operands & 0xFF];       \
      accu = sp[(operands >> 8) & 0xFF];       \
      *--sp = right;                           \
      pc += operands >> 16;                    \
      goto lbl_##op;                           \
    }
#define Fused_load2(op)                                                  \
    Instruct(FUSED_LOAD2_##op) : Fused_load2_body(op)                    \
    Instruct(FUSED_PUSH_LOAD2_##op) : *--sp = accu; Fused_load2_body(op)
    DOVO_FUSED_LOAD2_OPS(Fused_load2)
#undef Fused_load2
#undef Fused_load2_body
    // An element read or write with its two loads: the block and the
    // index come from the stack as the loads would leave it (pushed counts
    // the value of accu that the PUSH form pushes first). Nothing changes
    // before the fallback test, so that a float array or an index out of
    // bounds can go on as the LOAD2 form, which does what the call does.
#define Element_operands(pushed)                       \
      uintnat operands = (uintnat)pc[0];               \
      Value* loads = sp - (pushed);                    \
      Value block = loads[(operands >> 8) & 0xFF];     \
      uintnat i = (uintnat)Long_val(loads[operands & 0xFF]);
#define Element_done { pc += (operands >> 16) + 1; Next; }
#define Fused_element_read(name, fallback, read)                            \
    Instruct(FUSED_ARRAY_##name) : {                                        \
      Element_operands(0);                                                  \
      if (fallback) goto lbl_FUSED_LOAD2_FUSED_PRIM_##name;                 \
      accu = read;                                                          \
      Element_done;                                                         \
    }                                                                       \
    Instruct(FUSED_PUSH_ARRAY_##name) : {                                   \
      Element_operands(1);                                                  \
      if (fallback) goto lbl_FUSED_PUSH_LOAD2_FUSED_PRIM_##name;            \
      *--sp = accu;                                                         \
      accu = read;                                                          \
      Element_done;                                                         \
    }
#define Fused_element_write(name, fallback, write)                          \
    Instruct(FUSED_ARRAY_##name) : {                                        \
      Element_operands(0);                                                  \
      if (fallback) goto lbl_FUSED_LOAD2_FUSED_PRIM_##name;                 \
      Value v = *sp++;                                                      \
      write;                                                                \
      accu = Val_unit;                                                      \
      Element_done;                                                         \
    }                                                                       \
    Instruct(FUSED_PUSH_ARRAY_##name) : {                                   \
      Element_operands(1);                                                  \
      if (fallback) goto lbl_FUSED_PUSH_LOAD2_FUSED_PRIM_##name;            \
      Value v = accu;                                                       \
      write;                                                                \
      accu = Val_unit;                                                      \
      Element_done;                                                         \
    }
#define Float_array(b) (Tag_val(b) == Double_array_tag)
    Fused_element_read(dovo_array_get_addr, i >= Wosize_val(block), Field(block, i))
    Fused_element_read(dovo_array_get, Float_array(block) || i >= Wosize_val(block),
                       Field(block, i))
    Fused_element_read(dovo_array_unsafe_get, Float_array(block), Field(block, i))
    Fused_element_read(dovo_string_get, i >= string_length(block), Val_int(Byte_u(block, i)))
    Fused_element_write(dovo_array_set_addr, i >= Wosize_val(block), modify(&Field(block, i), v))
    Fused_element_write(dovo_array_set, Float_array(block) || i >= Wosize_val(block),
                        modify(&Field(block, i), v))
    Fused_element_write(dovo_array_unsafe_set_addr, false, modify(&Field(block, i), v))
    Fused_element_write(dovo_array_unsafe_set, Float_array(block), modify(&Field(block, i), v))
    Fused_element_write(dovo_string_set, i >= string_length(block),
                        Byte_u(block, i) = (unsigned char)Int_val(v))
#undef Float_array
#undef Fused_element_read
#undef Fused_element_write
#undef Element_operands
#undef Element_done
    Instruct(FUSED_FOR_STEP) : {
      uintnat slots = (uintnat)pc[0];
      Value counter = sp[slots & 0x3FF];
      sp[(slots >> 10) & 0x3FF] = (Value)(Uword(counter) + (uintptr_t)(pc[1] << 1));
      bool more = sp[slots >> 20] != counter;
      accu = Val_bool(more);
      pc += pc[2];
      if (more) {
        pc += *pc;
        if (dovo_something_to_do) goto process_event;
      } else {
        pc++;
      }
      Next;
    }
#define Fused_compare_branch_when(label, tst, taken)           \
    Instruct(label) : {                                        \
      Value left = sp[pc[0]], right = sp[pc[1]];               \
      bool holds = tst;                                        \
      accu = Val_int(holds);                                   \
      if (holds == (taken)) {                                  \
        pc += 3 + pc[3];                                       \
        if (dovo_something_to_do) goto process_event;          \
      } else {                                                 \
        pc += 4;                                               \
      }                                                        \
      Next;                                                    \
    }
#define Fused_compare_branch(op, tst)                          \
    Fused_compare_branch_when(FUSED_CMPBRIF_##op, tst, true)   \
    Fused_compare_branch_when(FUSED_CMPBRIFNOT_##op, tst, false)
    Fused_compare_branch(EQ, left == right)
    Fused_compare_branch(NEQ, left != right)
    Fused_compare_branch(LTINT, left < right)
    Fused_compare_branch(LEINT, left <= right)
    Fused_compare_branch(GTINT, left > right)
    Fused_compare_branch(GEINT, left >= right)
    Fused_compare_branch(ULTINT, Uword(left) < Uword(right))
    Fused_compare_branch(UGEINT, Uword(left) >= Uword(right))

    // Inline primitives: the arguments are accu, sp[0], sp[1] as for
    // C_CALLn; pc points at the primitive number. An index out of bounds
    // goes to bound_error, which raises as the C primitive does.
#define Checked_index(i, size) \
    uintnat i = (uintnat)Long_val(sp[0]); \
    if (i >= (size)) goto bound_error;
#define Prim_done(popped) { sp += (popped); pc++; Next; }
#define Box_float_result(expr, popped)          \
    {                                           \
      double d = (expr);                        \
      sp += (popped);                           \
      Alloc_small(accu, Double_wosize, Double_tag); \
      Store_double_val(accu, d);                \
      pc++;                                     \
      Next;                                     \
    }
#define Float_count(a) (Wosize_val(a) / Double_wosize)
    Instruct(FUSED_PRIM_dovo_array_get_addr) : {
      Checked_index(i, Wosize_val(accu));
      accu = Field(accu, i);
      Prim_done(1);
    }
    Instruct(FUSED_PRIM_dovo_array_set_addr) : {
      Checked_index(i, Wosize_val(accu));
      modify(&Field(accu, i), sp[1]);
      accu = Val_unit;
      Prim_done(2);
    }
    Instruct(FUSED_PRIM_dovo_array_unsafe_set_addr) : {
      modify(&Field(accu, Long_val(sp[0])), sp[1]);
      accu = Val_unit;
      Prim_done(2);
    }
    Instruct(FUSED_PRIM_dovo_array_get) : {
      if (Tag_val(accu) == Double_array_tag) goto lbl_FUSED_PRIM_dovo_array_get_float;
      goto lbl_FUSED_PRIM_dovo_array_get_addr;
    }
    Instruct(FUSED_PRIM_dovo_array_set) : {
      if (Tag_val(accu) == Double_array_tag) goto lbl_FUSED_PRIM_dovo_array_set_float;
      goto lbl_FUSED_PRIM_dovo_array_set_addr;
    }
    Instruct(FUSED_PRIM_dovo_array_unsafe_get) : {
      if (Tag_val(accu) == Double_array_tag) goto lbl_FUSED_PRIM_dovo_array_unsafe_get_float;
      accu = Field(accu, Long_val(sp[0]));
      Prim_done(1);
    }
    Instruct(FUSED_PRIM_dovo_array_unsafe_set) : {
      if (Tag_val(accu) == Double_array_tag) goto lbl_FUSED_PRIM_dovo_array_unsafe_set_float;
      goto lbl_FUSED_PRIM_dovo_array_unsafe_set_addr;
    }
    Instruct(FUSED_PRIM_dovo_array_get_float) : {
      Checked_index(i, Float_count(accu));
      Box_float_result(Double_field(accu, i), 1);
    }
    Instruct(FUSED_PRIM_dovo_array_unsafe_get_float) :
      Box_float_result(Double_field(accu, Long_val(sp[0])), 1);
    Instruct(FUSED_PRIM_dovo_array_set_float) : {
      Checked_index(i, Float_count(accu));
      Store_double_field(accu, i, Double_val(sp[1]));
      accu = Val_unit;
      Prim_done(2);
    }
    Instruct(FUSED_PRIM_dovo_array_unsafe_set_float) :
      Store_double_field(accu, Long_val(sp[0]), Double_val(sp[1]));
      accu = Val_unit;
      Prim_done(2);
    Instruct(FUSED_PRIM_dovo_string_get) : {
      Checked_index(i, string_length(accu));
      accu = Val_int(Byte_u(accu, i));
      Prim_done(1);
    }
    Instruct(FUSED_PRIM_dovo_string_set) : {
      Checked_index(i, string_length(accu));
      Byte_u(accu, i) = (unsigned char)Int_val(sp[1]);
      accu = Val_unit;
      Prim_done(2);
    }
    Instruct(FUSED_PRIM_dovo_ml_string_length) :
      accu = Val_long(string_length(accu));
      Prim_done(0);
    Instruct(FUSED_PRIM_dovo_add_float) : Box_float_result(Double_val(accu) + Double_val(sp[0]), 1);
    Instruct(FUSED_PRIM_dovo_sub_float) : Box_float_result(Double_val(accu) - Double_val(sp[0]), 1);
    Instruct(FUSED_PRIM_dovo_mul_float) : Box_float_result(Double_val(accu) * Double_val(sp[0]), 1);
    Instruct(FUSED_PRIM_dovo_div_float) : Box_float_result(Double_val(accu) / Double_val(sp[0]), 1);
    Instruct(FUSED_PRIM_dovo_neg_float) : Box_float_result(-Double_val(accu), 0);
    Instruct(FUSED_PRIM_dovo_float_of_int) : Box_float_result((double)Long_val(accu), 0);
    Instruct(FUSED_PRIM_dovo_sqrt_float) : Box_float_result(sqrt(Double_val(accu)), 0);
    // An integer converted and taken at once as the right operand of a
    // float operation whose left operand is a global or a stack value
    // (sp[a - 1] before the push); pc points at the conversion's primitive.
#define Fused_floatofint(op, sign)                                               \
    Instruct(FUSED_FLOATOFINT_GLOBAL_##op) : {                                   \
      double result = Double_val(Field(dovo_global_data, pc[2])) sign (double)Long_val(accu); \
      pc += 4;                                                                   \
      Box_float_result(result, 0);                                               \
    }                                                                            \
    Instruct(FUSED_FLOATOFINT_ACC_##op) : {                                      \
      double result = Double_val(sp[pc[1] - 1]) sign (double)Long_val(accu);     \
      pc += 3;                                                                   \
      Box_float_result(result, 0);                                               \
    }
    DOVO_FUSED_FLOAT_OPS(Fused_floatofint)
#undef Fused_floatofint
    // A string of the minor heap, laid out as the allocator lays it out; a
    // bad or large length goes to the primitive.
    Instruct(FUSED_PRIM_dovo_create_string) : {
      intnat len = Long_val(accu);
      if (len < 0) goto lbl_C_CALL1;
      mlsize_t wosize = ((mlsize_t)len + sizeof(Value)) / sizeof(Value);
      if (wosize > Max_young_wosize) goto lbl_C_CALL1;
      mlsize_t last = Bsize_wsize(wosize) - 1;
      Alloc_small(accu, wosize, String_tag);
      Field(accu, wosize - 1) = 0;
      Byte(accu, last) = (char)(last - len);
      Prim_done(0);
    }
    // The copy of String.blit (s1, ofs1, s2, ofs2, len): the caller checked
    // the ranges. A short copy between two strings runs here, bytewise.
    Instruct(FUSED_PRIM_dovo_blit_string) : {
      const char* from = String_val(accu) + Long_val(sp[0]);
      char* to = String_val(sp[1]) + Long_val(sp[2]);
      intnat len = Long_val(sp[3]);
      if (len <= 16 && accu != sp[1])
        for (intnat i = 0; i < len; i++) to[i] = from[i];
      else
        memmove(to, from, (size_t)len);
      accu = Val_unit;
      Prim_done(4);
    }
    // Two float operations in a row: the first result goes straight into
    // the second, unboxed. pc points at the first primitive's number.
#define Fused_float2(op1, sign1, op2, sign2)                                         \
    Instruct(FUSED_FLOAT2_##op1##_##op2) : {                                         \
      double result = (Double_val(accu) sign1 Double_val(sp[0])) sign2 Double_val(sp[1]); \
      pc += 2;                                                                       \
      Box_float_result(result, 2);                                                   \
    }
    DOVO_FUSED_FLOAT_PAIRS(Fused_float2)
#undef Fused_float2
    // The same with a stack value loaded between them, the second
    // operation's left operand: s +. x *. y with s in sp[a].
#define Fused_floatacc(op1, sign1, op2, sign2)                                 \
    Instruct(FUSED_FLOATACC_##op1##_##op2) : {                                 \
      double first = Double_val(accu) sign1 Double_val(sp[0]);                 \
      double result = Double_val(sp[pc[1]]) sign2 first;                       \
      pc += 3;                                                                 \
      Box_float_result(result, 1);                                             \
    }
    DOVO_FUSED_FLOAT_PAIRS(Fused_floatacc)
#undef Fused_floatacc
#define Float_comparison(name, op)                                \
    Instruct(FUSED_PRIM_##name) :                                 \
      accu = Val_bool(Double_val(accu) op Double_val(sp[0]));     \
      Prim_done(1);
    Float_comparison(dovo_eq_float, ==)
    Float_comparison(dovo_neq_float, !=)
    Float_comparison(dovo_lt_float, <)
    Float_comparison(dovo_le_float, <=)
    Float_comparison(dovo_gt_float, >)
    Float_comparison(dovo_ge_float, >=)
    // Float arithmetic on a field read and a field written: a stored
    // result goes to the block that PUSHACCa would have loaded, sp[a]
    // before the operation's argument is popped. The word of a counts in
    // its upper half the words of a long PUSHACC beyond the short form.
#define Fused_float(op, sign)                                                  \
    Instruct(FUSED_FLOATFIELD_##op) : {                                        \
      double result = Double_field(accu, pc[0]) sign Double_val(sp[0]);        \
      pc += 2;                                                                 \
      Box_float_result(result, 1);                                             \
    }                                                                          \
    Instruct(FUSED_FLOATSTORE_##op) : {                                        \
      uintnat target = (uintnat)pc[1];                                         \
      Store_double_field(sp[target & 0xFFFF], pc[3], Double_val(accu) sign Double_val(sp[0])); \
      accu = Val_unit;                                                         \
      sp += 1;                                                                 \
      pc += 4 + (target >> 16);                                                \
      Next;                                                                    \
    }                                                                          \
    Instruct(FUSED_FLOATFIELDSTORE_##op) : {                                   \
      uintnat target = (uintnat)pc[3];                                         \
      Store_double_field(sp[target & 0xFFFF], pc[5],                           \
                         Double_field(accu, pc[0]) sign Double_val(sp[0]));    \
      accu = Val_unit;                                                         \
      sp += 1;                                                                 \
      pc += 6 + (target >> 16);                                                \
      Next;                                                                    \
    }
    DOVO_FUSED_FLOAT_OPS(Fused_float)
#undef Fused_float
    // A field read, a stack value loaded, two float operations: the stack
    // value (sp[a - 1] before the push) with the field, then the result
    // with sp[0]; only the second result is boxed.
#define Fused_fieldacc(op1, sign1, op2, sign2)                                 \
    Instruct(FUSED_FIELDACC_##op1##_##op2) : {                                 \
      double first = Double_val(sp[pc[1] - 1]) sign1 Double_field(accu, pc[0]); \
      double result = first sign2 Double_val(sp[0]);                           \
      pc += 5;                                                                 \
      Box_float_result(result, 1);                                             \
    }
    DOVO_FUSED_FLOAT_PAIRS(Fused_fieldacc)
#undef Fused_fieldacc
    Instruct(FUSED_PRIM_dovo_int_compare) :
      accu = Val_int((accu > sp[0]) - (accu < sp[0]));
      Prim_done(1);
    // Two immediates compare as integers and two strings by their bytes
    // (the commonest keys); anything else goes to the C primitive. `order`
    // is negative, zero or positive.
#define Polymorphic_comparison(name, result)                         \
    Instruct(FUSED_PRIM_##name) : {                                   \
      Value left = accu, right = sp[0];                               \
      intnat order;                                                   \
      if (Is_long(left) && Is_long(right))                            \
        order = (left > right) - (left < right);                      \
      else if (heap_strings(left, right))                             \
        order = dovo_strings::order(left, right);                     \
      else                                                            \
        goto lbl_C_CALL2;                                             \
      accu = result;                                                  \
      Prim_done(1);                                                   \
    }
    Polymorphic_comparison(dovo_compare, Val_int((order > 0) - (order < 0)))
    Polymorphic_comparison(dovo_equal, Val_bool(order == 0))
    Polymorphic_comparison(dovo_notequal, Val_bool(order != 0))
    Polymorphic_comparison(dovo_lessthan, Val_bool(order < 0))
    Polymorphic_comparison(dovo_lessequal, Val_bool(order <= 0))
    Polymorphic_comparison(dovo_greaterthan, Val_bool(order > 0))
    Polymorphic_comparison(dovo_greaterequal, Val_bool(order >= 0))
    Instruct(FUSED_PRIM_dovo_string_equal) :
      accu = Val_bool(strings_equal(accu, sp[0]));
      Prim_done(1);
    Instruct(FUSED_PRIM_dovo_string_notequal) :
      accu = Val_bool(!strings_equal(accu, sp[0]));
      Prim_done(1);
#define String_comparison(name, result)                   \
    Instruct(FUSED_PRIM_##name) : {                        \
      intnat order = dovo_strings::order(accu, sp[0]);     \
      accu = result;                                       \
      Prim_done(1);                                        \
    }
    String_comparison(dovo_string_compare, Val_int((order > 0) - (order < 0)))
    String_comparison(dovo_string_lessthan, Val_bool(order < 0))
    String_comparison(dovo_string_lessequal, Val_bool(order <= 0))
    String_comparison(dovo_string_greaterthan, Val_bool(order > 0))
    String_comparison(dovo_string_greaterequal, Val_bool(order >= 0))
    // The hash of a hash-table key (count, limit, key): an integer or a
    // string is the whole walk of the primitive, its only value mixed.
    Instruct(FUSED_PRIM_dovo_hash_univ_param) : {
      Value key = sp[1];
      if (Long_val(accu) < 0 || Long_val(sp[0]) < 1) goto lbl_C_CALL3;
      if (Is_long(key))
        accu = Val_long(Hash::finish(Hash::mix_word(0, (uint32_t)Long_val(key))));
      else if (heap_strings(key, key))
        accu = Val_long(Hash::finish(
            Hash::mix_bytes(0, (const unsigned char*)String_val(key), dovo_strings::length(key))));
      else
        goto lbl_C_CALL3;
      Prim_done(2);
    }
#endif

#if INTERP_SWITCH
    default:
      dovo_fatal_error("Fatal error: bad opcode\n");
#endif
    }
#if INTERP_SWITCH
    continue;
#endif

  check_stacks:
    if (sp < dovo_stack_threshold) {
      dovo_extern_sp = sp;
      dovo_grow_stack(Stack_threshold);
      sp = dovo_extern_sp;
    }
    if (!dovo_something_to_do) Resume;
    // fallthrough

  process_event:
    Setup_for_event;
    dovo_something_to_do = 0;
    dovo_process_event();
    Restore_after_event;
    Resume;

#if !INTERP_SWITCH
  bound_error:
    Setup_for_c_call;
    dovo_array_bound_error();
#endif

  raise_exception:
    if (dovo_trapsp >= dovo_trap_barrier) dovo_debugger(DOVO_TRAP_BARRIER);
    if (dovo_backtrace_active) dovo_record_raise_point(accu, pc, sp);
    if ((char*)dovo_trapsp >= (char*)dovo_stack_high - initial_sp_offset) {
      dovo_external_raise = initial_external_raise;
      dovo_extern_sp = (Value*)((char*)dovo_stack_high - initial_sp_offset);
      dovo_callback_depth--;
      return Make_exception_result(accu);
    }
    sp = dovo_trapsp;
    pc = Trap_pc(sp);
    dovo_trapsp = Trap_link(sp);
    env = sp[2];
    extra_args = Long_val(sp[3]);
    sp += 4;
    Resume;
  }
}
