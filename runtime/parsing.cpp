// The LALR(1) automaton of generated parsers, run as a coroutine of the
// library's parser driver: it returns to the driver whenever it needs a
// token, bigger stacks, a semantic action or the error function, and keeps
// sp, state and errflag in the environment record between calls.
//
// Every table entry and stack slot goes through a checked accessor, so
// tables that do not fit the stacks raise Invalid_argument "index out of
// bounds" instead of reading or writing outside them.
#include <stdio.h>

#include "runtime/dovo/alloc.h"
#include "runtime/dovo/fail.h"
#include "runtime/dovo/gc_ctrl.h"
#include "runtime/dovo/memory.h"

namespace {

// Field positions of parse_tables and parser_env.
enum { actions, transl_const, transl_block, tbl_lhs, tbl_len, tbl_defred, tbl_dgoto, tbl_sindex,
       // Both enums are block field indexes, so their order must match the layout of the records
       // that the generated parser and the driver pass in.
       tbl_rindex, tbl_gindex, tbl_tablesize, tbl_table, tbl_check, error_function, names_const,
       names_block };
enum { s_stack, v_stack, symb_start_stack, symb_end_stack, stacksize, stackbase, curr_char, lval,
       symb_start, symb_end, env_asp, rule_len, rule_number, env_sp, env_state, env_errflag };

// Commands and results.
enum { START, TOKEN_READ, STACKS_GROWN_1, STACKS_GROWN_2, SEMANTIC_ACTION_COMPUTED, ERROR_DETECTED };
// Results pair with the commands that resume them: after GROW_STACKS_1 the engine expects
// STACKS_GROWN_1, which goes on at push, and after GROW_STACKS_2 it expects STACKS_GROWN_2, which
// goes on at the semantic action.
enum { READ_TOKEN, RAISE_PARSE_ERROR, GROW_STACKS_1, GROW_STACKS_2, COMPUTE_SEMANTIC_ACTION,
       CALL_ERROR_FUNCTION };

// The symbol number of the grammar's error token, looked up like a token during recovery.
constexpr int error_code = 256;

// Tables are strings of signed 16-bit little-endian entries, so a string of 10 bytes holds indexes
// 0 to 4. The bytes FF FF read as -1.
int short_at(Value tables, int field, intnat i) {
  Value s = Field(tables, field);
  if (i < 0 || (uintnat)i >= dovo_string_length(s) / 2) dovo_array_bound_error();
  const unsigned char* p = (const unsigned char*)String_val(s) + 2 * i;
  return (int16_t)(p[0] | p[1] << 8);
}

// The stack is fetched from env on each call, so a stack replaced while the driver had control is
// picked up on the next access.
Value* slot(Value env, int stack, intnat i) {
  Value a = Field(env, stack);
  if (i < 0 || Is_long(a) || (uintnat)i >= Wosize_val(a)) dovo_array_bound_error();
  return &Field(a, i);
}

Value array_get(Value tables, int field, intnat i) {
  Value a = Field(tables, field);
  if (i < 0 || Is_long(a) || (uintnat)i >= Wosize_val(a)) dovo_array_bound_error();
  return Field(a, i);
}

// The table index for base b and symbol x, or -1 when the row has no entry.
intnat lookup(Value tables, int index_field, intnat s, intnat x) {
  // Base 0 marks an empty row, so no real row can have that base.
  int b = short_at(tables, index_field, s);
  if (b == 0) return -1;
  intnat k = b + x;
  // The bound is inclusive: k equal to tbl_tablesize is still looked up.
  if (k < 0 || k > Long_val(Field(tables, tbl_tablesize))) return -1;
  // Rows overlap in one shared table, so the check entry must name x itself. With b = 5 and x = 3,
  // slot 8 belongs to this row only if its check entry is 3.
  return short_at(tables, tbl_check, k) == x ? k : -1;
}

// Walks a list of NUL-terminated names, skipping one per count: in "A\0B\0", number 1 gives "B"
// and number 2 the unknown text.
const char* token_name(Value names, intnat number) {
  const char* p = String_val(names);
  const char* end = p + dovo_string_length(names);
  for (; number > 0; number--) {
    while (p < end && *p != 0) p++;
    if (p >= end) return "<unknown token>";
    p++;
  }
  if (p >= end || *p == 0) return "<unknown token>";
  return p;
}

// A constant token is an immediate and carries its own index; a token with a value is a block
// whose tag is the index into the second name list.
void trace_token(Value tables, intnat state, Value tok) {
  if (Is_long(tok)) {
    fprintf(stderr, "State %d: read token %s\n", (int)state, token_name(Field(tables, names_const), Int_val(tok)));
    return;
  }
  fprintf(stderr, "State %d: read token %s(", (int)state, token_name(Field(tables, names_block), Tag_val(tok)));
  Value v = Field(tok, 0);
  if (Is_long(v))
    fprintf(stderr, "%ld", (long)Long_val(v));
  else if (Tag_val(v) == String_tag)
    fprintf(stderr, "%s", String_val(v));
  else if (Tag_val(v) == Double_tag)
    fprintf(stderr, "%g", Double_val(v));
  else
    fprintf(stderr, "_");
  fprintf(stderr, ")\n");
}

}  // namespace

extern "C" Value dovo_parse_engine(Value tables, Value env, Value cmd, Value arg) {
  intnat sp, asp, state, errflag, n, m, state1, k;
// These fields hold tagged integers, never heap pointers, so plain stores do without dovo_modify.
#define SAVE                                      \
  Field(env, env_sp) = Val_long(sp);               \
  Field(env, env_state) = Val_long(state);         \
  Field(env, env_errflag) = Val_long(errflag)
#define RESTORE                                   \
  sp = Long_val(Field(env, env_sp));               \
  state = Long_val(Field(env, env_state));         \
  errflag = Long_val(Field(env, env_errflag))
#define TRACE(...) \
  if (dovo_parser_trace) fprintf(stderr, __VA_ARGS__)

  // A command that is not an immediate integer becomes -1 and falls to the default case.
  switch (Is_long(cmd) ? Int_val(cmd) : -1) {
    case START:
      state = 0;
      // Only state and errflag are reset: the driver chooses the starting sp, and curr_char stays
      // as it is in env.
      sp = Long_val(Field(env, env_sp));
      errflag = 0;
      goto loop;
    case TOKEN_READ:
      RESTORE;
      if (Is_block(arg)) {
        Field(env, curr_char) = array_get(tables, transl_block, Tag_val(arg));
        dovo_modify(&Field(env, lval), Field(arg, 0));
      } else {
        Field(env, curr_char) = array_get(tables, transl_const, Int_val(arg));
        dovo_modify(&Field(env, lval), Val_long(0));
      }
      if (dovo_parser_trace) trace_token(tables, state, arg);
      goto testshift;
    case STACKS_GROWN_1:
      RESTORE;
      goto push;
    case STACKS_GROWN_2:
      RESTORE;
      goto semantic_action;
    case SEMANTIC_ACTION_COMPUTED:
      RESTORE;
      goto semantic_action_computed;
    case ERROR_DETECTED:
      RESTORE;
      goto recover;
    default:
      return Val_int(RAISE_PARSE_ERROR);
  }

loop:
  // A default reduction needs no lookahead, so it is taken before any token is asked for.
  n = short_at(tables, tbl_defred, state);
  if (n != 0) goto reduce;
  // A negative curr_char means that no token is pending.
  if (Long_val(Field(env, curr_char)) >= 0) goto testshift;
  SAVE;
  return Val_int(READ_TOKEN);

testshift:
  // Shifts are tried before reductions; for a reduction the table entry is a rule number, for a
  // shift it is the next state.
  k = lookup(tables, tbl_sindex, state, Long_val(Field(env, curr_char)));
  if (k >= 0) goto shift;
  k = lookup(tables, tbl_rindex, state, Long_val(Field(env, curr_char)));
  if (k >= 0) {
    n = short_at(tables, tbl_table, k);
    goto reduce;
  }
  // While errflag is above 0 an earlier error is still being recovered from, so the error function
  // is not called again.
  if (errflag > 0) goto recover;
  SAVE;
  return Val_int(CALL_ERROR_FUNCTION);

recover:
  // A fresh recovery pops states until one can shift the error token. With errflag already at 3,
  // nothing has been shifted since the last recovery, so the pending token is dropped instead.
  if (errflag < 3) {
    errflag = 3;
    for (;;) {
      state1 = Long_val(*slot(env, s_stack, sp));
      k = lookup(tables, tbl_sindex, state1, error_code);
      if (k >= 0) {
        TRACE("Recovering in state %d\n", (int)state1);
        goto shift_recover;
      }
      TRACE("Discarding state %d\n", (int)state1);
      // States at or below stackbase are not popped, so a nested parse leaves the entries under
      // its base alone.
      if (sp <= Long_val(Field(env, stackbase))) {
        TRACE("No more states to discard\n");
        return Val_int(RAISE_PARSE_ERROR);
      }
      sp--;
    }
  }
  // Token code 0 is the end of input in yacc tables; it cannot be discarded, as nothing follows
  // it.
  if (Field(env, curr_char) == Val_int(0)) return Val_int(RAISE_PARSE_ERROR);
  TRACE("Discarding last token read\n");
  Field(env, curr_char) = Val_int(-1);
  goto loop;

shift:
  Field(env, curr_char) = Val_int(-1);
  // It takes three shifted tokens after a recovery to bring errflag from 3 back to 0 and have
  // errors reported again.
  if (errflag > 0) errflag--;
// Entering here skips the two steps above: the error token is not an input token, so the pending
// lookahead must survive and errflag stays at 3.
shift_recover:
  TRACE("State %d: shift to state %d\n", (int)state, short_at(tables, tbl_table, k));
  state = short_at(tables, tbl_table, k);
  sp++;
  // The new state and sp are saved before the request, so resuming at push only has to write the
  // slots.
  if (sp < Long_val(Field(env, stacksize))) goto push;
  SAVE;
  return Val_int(GROW_STACKS_1);

push:
  dovo_modify(slot(env, s_stack, sp), Val_long(state));
  dovo_modify(slot(env, v_stack, sp), Field(env, lval));
  dovo_modify(slot(env, symb_start_stack, sp), Field(env, symb_start));
  dovo_modify(slot(env, symb_end_stack, sp), Field(env, symb_end));
  goto loop;

reduce:
  TRACE("State %d: reduce by rule %d\n", (int)state, (int)n);
  m = short_at(tables, tbl_len, n);
  // env_asp keeps the old top of the stack, which the positions set after the action depend on.
  Field(env, env_asp) = Val_long(sp);
  Field(env, rule_number) = Val_long(n);
  Field(env, rule_len) = Val_long(m);
  // The result takes the slot of the rule's first symbol. With sp = 10 and length 3, slots 8 to 10
  // collapse into 8 and the state below is read from 7; an empty rule gives 11, a new slot.
  sp = sp - m + 1;
  // From here m is the rule's left-hand symbol, no longer its length.
  m = short_at(tables, tbl_lhs, n);
  state1 = Long_val(*slot(env, s_stack, sp - 1));
  k = lookup(tables, tbl_gindex, m, state1);
  // The goto row is indexed by symbol and searched by the uncovered state; states without an entry
  // share the symbol's default in tbl_dgoto.
  state = k >= 0 ? short_at(tables, tbl_table, k) : short_at(tables, tbl_dgoto, m);
  // Only an empty rule raises sp, so only then can a reduction need bigger stacks.
  if (sp < Long_val(Field(env, stacksize))) goto semantic_action;
  SAVE;
  return Val_int(GROW_STACKS_2);

semantic_action:
  SAVE;
  return Val_int(COMPUTE_SEMANTIC_ACTION);

// arg is the value the action returned. The slots are written only now, since until then they
// still hold the values of the rule's symbols.
semantic_action_computed:
  dovo_modify(slot(env, s_stack, sp), Val_long(state));
  dovo_modify(slot(env, v_stack, sp), arg);
  asp = Long_val(Field(env, env_asp));
  dovo_modify(slot(env, symb_end_stack, sp), *slot(env, symb_end_stack, asp));
  // True only for an empty rule, which has no first symbol to give a start: it starts and ends
  // where the preceding symbol ended. Otherwise the start is already in slot sp.
  if (sp > asp) dovo_modify(slot(env, symb_start_stack, sp), *slot(env, symb_end_stack, asp));
  goto loop;
#undef SAVE
#undef RESTORE
#undef TRACE
}
