// The lexing automata of table-driven lexers.
//
// The tables are strings of little-endian 16-bit signed entries. Every
// table entry, buffer byte and memory cell is read through a checked
// accessor: tables that do not match the lexer buffer raise
// Invalid_argument "index out of bounds" instead of reading outside them.
#include "runtime/dovo/alloc.h"
#include "runtime/dovo/fail.h"
#include "runtime/dovo/memory.h"

namespace {

// Field positions of the lexbuf and lex_tables records.
enum { lex_buffer = 1, lex_buffer_len, lex_abs_pos, lex_start_pos, lex_curr_pos, lex_last_pos,
       lex_last_action, lex_eof_reached, lex_mem };
enum { lex_base, lex_backtrk, lex_default, lex_trans, lex_check, lex_base_code, lex_backtrk_code,
       lex_default_code, lex_trans_code, lex_check_code, lex_code };

int short_at(Value tbl, intnat i) {
  if (i < 0 || (uintnat)i >= dovo_string_length(tbl) / 2) dovo_array_bound_error();
  const unsigned char* p = (const unsigned char*)String_val(tbl) + 2 * i;
  return (int16_t)(p[0] | p[1] << 8);
}

int byte_at(Value s, intnat i) {
  if (i < 0 || (uintnat)i >= dovo_string_length(s)) dovo_array_bound_error();
  return Byte_u(s, i);
}

Value* mem_cell(Value lexbuf, intnat i) {
  Value mem = Field(lexbuf, lex_mem);
  if (i < 0 || Is_long(mem) || (uintnat)i >= Wosize_val(mem)) dovo_array_bound_error();
  return &Field(mem, i);
}

// Runs the move list at ofs: pairs (dst, src) ended by 0xFF; src 0xFF
// stands for `fixed`.
void run_moves(Value tbl, Value lexbuf, intnat ofs, Value fixed) {
  Value code = Field(tbl, lex_code);
  for (;;) {
    int dst = byte_at(code, ofs);
    if (dst == 0xFF) return;
    int src = byte_at(code, ofs + 1);
    ofs += 2;
    Value v = src == 0xFF ? fixed : *mem_cell(lexbuf, src);
    *mem_cell(lexbuf, dst) = v;
  }
}

Value run_engine(Value tbl, Value start_state, Value lexbuf, bool with_memory) {
  intnat state = Long_val(start_state);
  if (state >= 0) {
    Field(lexbuf, lex_last_pos) = Field(lexbuf, lex_start_pos) = Field(lexbuf, lex_curr_pos);
    Field(lexbuf, lex_last_action) = Val_int(-1);
  } else {
    state = -state - 1;
  }
  for (;;) {
    int base = short_at(Field(tbl, lex_base), state);
    if (base < 0) {
      if (with_memory)
        run_moves(tbl, lexbuf, short_at(Field(tbl, lex_base_code), state), Val_int(-1));
      return Val_int(-base - 1);
    }
    int backtrk = short_at(Field(tbl, lex_backtrk), state);
    if (backtrk >= 0) {
      if (with_memory)
        run_moves(tbl, lexbuf, short_at(Field(tbl, lex_backtrk_code), state), Val_int(-1));
      Field(lexbuf, lex_last_pos) = Field(lexbuf, lex_curr_pos);
      Field(lexbuf, lex_last_action) = Val_int(backtrk);
    }
    int c;
    if (Field(lexbuf, lex_curr_pos) >= Field(lexbuf, lex_buffer_len)) {
      if (Field(lexbuf, lex_eof_reached) == Val_bool(0)) return Val_int(-state - 1);
      c = 256;
    } else {
      c = byte_at(Field(lexbuf, lex_buffer), Long_val(Field(lexbuf, lex_curr_pos)));
      Field(lexbuf, lex_curr_pos) += 2;
    }
    intnat pstate = state;
    if (short_at(Field(tbl, lex_check), base + c) == state)
      state = short_at(Field(tbl, lex_trans), base + c);
    else
      state = short_at(Field(tbl, lex_default), state);
    if (state < 0) {
      Field(lexbuf, lex_curr_pos) = Field(lexbuf, lex_last_pos);
      if (Field(lexbuf, lex_last_action) == Val_int(-1)) dovo_failwith("lexing: empty token");
      return Field(lexbuf, lex_last_action);
    }
    if (with_memory) {
      int base_code = short_at(Field(tbl, lex_base_code), pstate);
      int ofs = short_at(Field(tbl, lex_check_code), base_code + c) == pstate
                    ? short_at(Field(tbl, lex_trans_code), base_code + c)
                    : short_at(Field(tbl, lex_default_code), pstate);
      if (ofs > 0) run_moves(tbl, lexbuf, ofs, Field(lexbuf, lex_curr_pos));
    }
    if (c == 256) Field(lexbuf, lex_eof_reached) = Val_bool(0);
  }
}

}  // namespace

extern "C" {

Value dovo_lex_engine(Value tbl, Value start_state, Value lexbuf) {
  return run_engine(tbl, start_state, lexbuf, false);
}

Value dovo_new_lex_engine(Value tbl, Value start_state, Value lexbuf) {
  return run_engine(tbl, start_state, lexbuf, true);
}

}  // extern "C"
