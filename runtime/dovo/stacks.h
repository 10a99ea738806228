// The interpreter's stack: one block that grows toward lower addresses and
// is replaced by a block twice as large when a call finds it nearly full.
// The collectors scan it from dovo_extern_sp up to dovo_stack_high.
#pragma once

#include "runtime/dovo/mlvalues.h"

DOVO_BEGIN_DECLS

extern Value* dovo_stack_low;        // lowest word of the block
extern Value* dovo_stack_high;       // one past the highest word
extern Value* dovo_stack_threshold;  // dovo_stack_low + Stack_threshold words
extern Value* dovo_extern_sp;        // the stack pointer as C code sees it
extern Value* dovo_trapsp;           // innermost trap frame, or dovo_stack_high
extern Value* dovo_trap_barrier;
extern uintnat dovo_max_stack_size;  // in words

// A function body may use this many words beyond its entry between calls.
#define Stack_threshold 256
#define Initial_stack_words 4096

// Trap frames: handler address, link to the previous frame, env, extra_args.
#define Trap_pc(tp) (((code_t*)(tp))[0])
#define Trap_link(tp) (((Value**)(tp))[1])

void dovo_init_stack(uintnat max_words);
void dovo_grow_stack(uintnat required_words);
void dovo_change_max_stack_size(uintnat new_max_words);
Value dovo_ensure_stack_capacity(Value required_words);
uintnat dovo_stack_usage(void);

DOVO_END_DECLS
