// What the interpreter shares with the loader, the callbacks and the
// backtrace printer.
#pragma once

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

extern void** dovo_instr_table;

DOVO_END_DECLS
