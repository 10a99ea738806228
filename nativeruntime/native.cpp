// The part of the runtime that only native programs carry: the program's
// entry, the roots that compiled code keeps on the machine stack and in its
// global blocks, raising through the trap chain, callbacks into compiled
// code, and the conversion of a stack overflow in compiled code into the
// exception Stack_overflow. The collector, the primitives and the rest are
// the shared runtime's; this file plugs into it through its hooks
// (dovo_raise_hook, dovo_scan_roots_hook) and replaces the entries that
// differ in a native program (the callbacks and the static-bucket raises).
#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <ucontext.h>

#include "common/md5.h"
#include "platform/rt_signal.h"
#include "runtime/dovo/alloc.h"
#include "runtime/dovo/backtrace.h"
#include "runtime/dovo/callback.h"
#include "runtime/dovo/custom.h"
#include "runtime/dovo/fail.h"
#include "runtime/dovo/gc_ctrl.h"
#include "runtime/dovo/interp.h"
#include "runtime/dovo/major_gc.h"
#include "runtime/dovo/memory.h"
#include "runtime/dovo/minor_gc.h"
#include "runtime/dovo/roots.h"
#include "runtime/dovo/signals.h"
#include "runtime/dovo/startup.h"
#include "runtime/dovo/sys.h"

extern "C" {

// ---- What the start-up unit defines ----------------------------------------

void dovo_program(void);
extern Value* dovo_globals[];
extern int32_t dovo_globals_inited;
extern char* dovo_data_segments[];
extern char* dovo_code_segments[];
extern char* dovo_frametable[];
extern char dovo_exn_Out_of_memory[], dovo_exn_Sys_error[], dovo_exn_Failure[], dovo_exn_Invalid_argument[],
    dovo_exn_End_of_file[], dovo_exn_Division_by_zero[], dovo_exn_Not_found[], dovo_exn_Match_failure[],
    dovo_exn_Stack_overflow[], dovo_exn_Sys_blocked_io[], dovo_exn_Assert_failure[],
    dovo_exn_Undefined_recursive_module[], dovo_exn_Assert_exception[];
extern char dovo_bucket_Stack_overflow[];

// ---- The entry points of i386.S --------------------------------------------

Value dovo_start_program(void);
DOVO_NORETURN void dovo_raise_exception(Value exn);
void dovo_stack_overflow_resume(void);

// ---- Cells shared with compiled code and the entry points ------------------

char* dovo_exception_pointer = nullptr;  // innermost trap frame
char* dovo_bottom_of_stack = nullptr;    // stack pointer above the last return into C
uintnat dovo_last_return_address = 1;    // return address into compiled code
Value* dovo_gc_regs = nullptr;           // eax, ebx, ecx, edx, esi, edi, ebp of the GC entries
Value dovo_extra_params[16];             // arguments beyond the argument registers
char* dovo_code_area_start = nullptr;
char* dovo_code_area_end = nullptr;

}  // extern "C"

namespace {

// ---- Frame descriptors -----------------------------------------------------

struct frame_descr {
  uintnat retaddr;
  unsigned short frame_size;  // bytes; bit 0: debug words follow; 0xFFFF: a callback frame
  unsigned short num_live;
  unsigned short live_ofs[1];
};

constexpr unsigned short callback_frame = 0xFFFF;

frame_descr** frame_hash = nullptr;
uintnat frame_hash_mask = 0;

uintnat hash_retaddr(uintnat addr) { return (addr >> 3) & frame_hash_mask; }

// The descriptor after d: the live entries, padding to 4 bytes, the debug
// words when bit 0 of the size says so.
frame_descr* next_descr(frame_descr* d) {
  uintptr_t p = (uintptr_t)&d->live_ofs[d->num_live];
  p = (p + 3) & ~(uintptr_t)3;
  if (d->frame_size != callback_frame && (d->frame_size & 1)) p += 8;
  return (frame_descr*)p;
}

void init_frame_descriptors() {
  uintnat count = 0;
  for (char** t = dovo_frametable; *t != nullptr; t++) count += *(int32_t*)*t;
  uintnat size = 4;
  while (size < 2 * count) size *= 2;
  frame_hash = (frame_descr**)calloc(size, sizeof(frame_descr*));
  if (frame_hash == nullptr) dovo_fatal_error("Fatal error: out of memory for the frame descriptors\n");
  frame_hash_mask = size - 1;
  for (char** t = dovo_frametable; *t != nullptr; t++) {
    int32_t n = *(int32_t*)*t;
    frame_descr* d = (frame_descr*)(*t + 4);
    for (int32_t i = 0; i < n; i++) {
      uintnat h = hash_retaddr(d->retaddr);
      while (frame_hash[h] != nullptr) h = (h + 1) & frame_hash_mask;
      frame_hash[h] = d;
      d = next_descr(d);
    }
  }
}

frame_descr* find_descr(uintnat retaddr) {
  uintnat h = hash_retaddr(retaddr);
  for (;;) {
    frame_descr* d = frame_hash[h];
    if (d == nullptr) return nullptr;
    if (d->retaddr == retaddr) return d;
    h = (h + 1) & frame_hash_mask;
  }
}

// Applies f to every live slot of the compiled frames, from the innermost
// one (the stack context of the last entry into C) outwards, through the
// callback frames to the frames below them.
void walk_stack(scanning_action f, char* sp, uintnat retaddr, Value* regs) {
  if (sp == nullptr) return;
  if (frame_hash == nullptr) init_frame_descriptors();
  for (;;) {
    frame_descr* d = find_descr(retaddr);
    if (d == nullptr) dovo_fatal_error("Fatal error: no frame descriptor for a return address\n");
    if (d->frame_size != callback_frame) {
      for (unsigned short i = 0; i < d->num_live; i++) {
        unsigned short ofs = d->live_ofs[i];
        Value* root = (ofs & 1) ? &regs[ofs >> 1] : (Value*)(sp + ofs);
        f(*root, root);
      }
      sp += d->frame_size & 0xFFFC;
      retaddr = ((uintnat*)sp)[-1];
    } else {
      // The context that the callback saved: bottom of stack, return
      // address and registers of the compiled code that called C.
      char* saved_sp = *(char**)(sp + 8);
      retaddr = *(uintnat*)(sp + 12);
      regs = *(Value**)(sp + 16);
      sp = saved_sp;
      if (sp == nullptr) return;
    }
  }
}

// The minor collector scans the globals of the modules initialised since
// its last run and of the module being initialised (whose fields compiled
// code stores without the write barrier); the fields of earlier ones hold
// no young value any more.
int32_t globals_scanned = 0;

void scan_global_block(scanning_action f, Value* blockp) {
  Value block = (Value)blockp;
  for (mlsize_t i = 0; i < Wosize_val(block); i++) f(Field(block, i), &Field(block, i));
}

// The roots of native code, called by the shared collector after its own
// (local roots, global roots, finalisers).
void scan_native_roots(scanning_action f) {
  if (f == dovo_oldify_one) {
    for (int32_t i = globals_scanned; i <= dovo_globals_inited && dovo_globals[i] != nullptr; i++)
      scan_global_block(f, dovo_globals[i]);
    globals_scanned = dovo_globals_inited;
  } else {
    for (int32_t i = 0; dovo_globals[i] != nullptr; i++) scan_global_block(f, dovo_globals[i]);
  }
  walk_stack(f, dovo_bottom_of_stack, dovo_last_return_address, dovo_gc_regs);
}

// ---- Raising ---------------------------------------------------------------

// The C frames between the raise and the trap are discarded: so are their
// local-root records.
DOVO_NORETURN void native_raise(Value exn) {
  if (dovo_exception_pointer == nullptr) {
    dovo_uncaught_exception_hook(exn);
    exit(2);
  }
  while (dovo_local_roots != nullptr && (char*)dovo_local_roots < dovo_exception_pointer)
    dovo_local_roots = dovo_local_roots->next;
  dovo_raise_exception(exn);
}

// "index out of bounds" as a static string (5 words: 19 bytes, a NUL and
// the padding count 0) and the static bucket that holds it.
struct {
  BlockHeader hd;
  char text[20];
} bound_error_msg = {Make_header(5, String_tag, Dovo_white), "index out of bounds"};

struct {
  BlockHeader hd;
  Value exn, arg;
} bound_error_bucket = {Make_header(2, 0, Dovo_white), 0, 0};

// The identities of the predefined exceptions, in the slots the shared
// runtime reads them from.
void init_predefined_exceptions() {
  char* ids[] = {dovo_exn_Out_of_memory, dovo_exn_Sys_error,          dovo_exn_Failure,
                 dovo_exn_Invalid_argument, dovo_exn_End_of_file,     dovo_exn_Division_by_zero,
                 dovo_exn_Not_found,     dovo_exn_Match_failure,       dovo_exn_Stack_overflow,
                 dovo_exn_Sys_blocked_io, dovo_exn_Assert_failure, dovo_exn_Undefined_recursive_module,
                 dovo_exn_Assert_exception};
  constexpr mlsize_t n = sizeof ids / sizeof ids[0];
  dovo_global_data = dovo_alloc_shr(n, 0);
  for (mlsize_t i = 0; i < n; i++) Field(dovo_global_data, i) = (Value)ids[i];
  bound_error_bucket.exn = (Value)dovo_exn_Invalid_argument;
  bound_error_bucket.arg = (Value)bound_error_msg.text;
}

// ---- Stack overflow --------------------------------------------------------

char* main_stack_top = nullptr;

bool in_code_area(uintnat pc) {
  return pc >= (uintnat)dovo_code_area_start && pc <= (uintnat)dovo_code_area_end;
}

// A fault of compiled code at an address just below its stack pointer is
// the main stack running out: the code resumes at a routine that raises
// Stack_overflow from the innermost trap. Anything else gets the system's
// handling (the default action, when the fault repeats).
void segv_handler(int, siginfo_t* info, void* context) {
  ucontext_t* uc = (ucontext_t*)context;
  uintnat pc = (uintnat)uc->uc_mcontext.gregs[REG_EIP];
  char* sp = (char*)uc->uc_mcontext.gregs[REG_ESP];
  char* fault = (char*)info->si_addr;
  if (in_code_area(pc) && dovo_exception_pointer != nullptr && fault < main_stack_top &&
      fault >= sp - 4096) {
    uc->uc_mcontext.gregs[REG_EIP] = (greg_t)(uintptr_t)dovo_stack_overflow_resume;
    return;
  }
  signal(SIGSEGV, SIG_DFL);
}

void init_overflow_detection() {
  constexpr size_t alt_size = 1 << 16;
  static char* alt_stack = (char*)malloc(alt_size);
  if (alt_stack == nullptr) return;
  stack_t ss{};
  ss.ss_sp = alt_stack;
  ss.ss_size = alt_size;
  if (sigaltstack(&ss, nullptr) != 0) return;
  struct sigaction sa {};
  sa.sa_sigaction = segv_handler;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGSEGV, &sa, nullptr);
}

// ---- Start-up ----------------------------------------------------------------

void segment_bounds(char** table, char** start, char** end) {
  *start = table[0];
  *end = table[1];
  for (int i = 2; table[i] != nullptr; i += 2) {
    if (table[i] < *start) *start = table[i];
    if (table[i + 1] > *end) *end = table[i + 1];
  }
}

void parse_runparam() {
  dovo_read_gc_params_env();
  const char* opt = getenv("VIRLARUNPARAM");
  if (opt == nullptr) opt = getenv("DOVORUNPARAM");
  if (opt == nullptr) return;
  for (; *opt != '\0'; opt++)
    if (*opt == 'b') dovo_init_backtrace();
}

// ---- Backtraces --------------------------------------------------------

// One recorded frame: "Raised at" for the first, "Re-raised at" for a raise
// point, "Called from" otherwise; a frame without debugging information
// prints nothing.
void print_location(int index, frame_descr* d) {
  if (!(d->frame_size & 1)) return;
  uintptr_t p = ((uintptr_t)&d->live_ofs[d->num_live] + 3) & ~(uintptr_t)3;
  uint32_t info1 = ((uint32_t*)p)[0], info2 = ((uint32_t*)p)[1];
  const char* file = (const char*)p + (info1 & 0x3FFFFFC);
  int line = (int)(info2 >> 12);
  int first = (int)((info2 >> 4) & 0xFF);
  int last = (int)(((info2 & 0xF) << 6) | (info1 >> 26));
  const char* label = index == 0 ? "Raised at" : (info1 & 3) == 1 ? "Re-raised at" : "Called from";
  fprintf(stderr, "%s file \"%s\", line %d, characters %d-%d\n", label, file, line, first, last);
}

}  // namespace

extern "C" {

// Records the descriptors of the frames from the raise point (pc, with sp
// just above its return address) up to the frame of the handler (trapsp).
// A raise of the same exception value again appends to the record.
void dovo_stash_backtrace(Value exn, uintnat pc, char* sp, char* trapsp) {
  if (exn != dovo_backtrace_last_exn) {
    dovo_backtrace_pos = 0;
    dovo_backtrace_last_exn = exn;
  }
  if (dovo_backtrace_buffer == nullptr) {
    dovo_backtrace_buffer = (code_t*)malloc(BACKTRACE_BUFFER_SIZE * sizeof(code_t));
    if (dovo_backtrace_buffer == nullptr) return;
  }
  if (frame_hash == nullptr) init_frame_descriptors();
  for (;;) {
    frame_descr* d = find_descr(pc);
    if (d == nullptr) return;
    if (d->frame_size != callback_frame) {
      if (dovo_backtrace_pos >= BACKTRACE_BUFFER_SIZE) return;
      dovo_backtrace_buffer[dovo_backtrace_pos++] = (code_t)d;
      sp += d->frame_size & 0xFFFC;
      pc = ((uintnat*)sp)[-1];
    } else {
      char* saved_sp = *(char**)(sp + 8);
      pc = *(uintnat*)(sp + 12);
      sp = saved_sp;
      if (sp == nullptr) return;
    }
    if (sp > trapsp) return;
  }
}

void dovo_print_exception_backtrace(void) {
  for (int i = 0; i < dovo_backtrace_pos; i++) print_location(i, (frame_descr*)dovo_backtrace_buffer[i]);
}


DOVO_NORETURN void dovo_raise_stack_overflow(void) { dovo_raise((Value)dovo_bucket_Stack_overflow); }
DOVO_NORETURN void dovo_array_bound_error(void) { dovo_raise((Value)&bound_error_bucket.exn); }

// A signal is handled at the next allocation of compiled code: the young
// limit moved to the top of the minor heap makes it fail its limit test and
// enter dovo_garbage_collection. Plain word stores, safe in a signal handler.
void dovo_record_signal(int s) {
  if (s < 0 || s >= DOVO_NSIG) return;
  dovo_pending_signals[s] = 1;
  dovo_signals_are_pending = 1;
  dovo_something_to_do = 1;
  dovo_young_limit = dovo_young_end;
}

void dovo_signal_catcher(int s) {
  int saved = errno;
  dovo_record_signal(s);
  errno = saved;
}

void dovo_urge_major_slice(void) {
  dovo_force_major_slice = 1;
  dovo_something_to_do = 1;
  dovo_young_limit = dovo_young_end;
}

// The collector's entry from compiled code: a minor collection when the
// minor heap is exhausted or a major slice was asked for, then the pending
// signals.
void dovo_garbage_collection(void) {
  dovo_young_limit = dovo_young_start;
  if (dovo_young_ptr < dovo_young_start || dovo_force_major_slice) dovo_minor_collection();
  dovo_process_pending_signals();
}

// The return of a C function called from compiled code with a signal
// pending: the collector's entry, with the function's result as a root.
Value dovo_garbage_collection_after_c_call(Value result) {
  DOVOparam1(result);
  dovo_garbage_collection();
  DOVOreturn(result);
}

Value dovo_callbackN_exn(Value closure, int narg, Value args[]) {
  DOVOparam1(closure);
  DOVOxparamN(args, narg);
  DOVOlocal1(res);
  res = closure;
  for (int i = 0; i < narg;) {
    switch (narg - i) {
      case 1:
        res = dovo_callback_exn(res, args[i]);
        i += 1;
        break;
      case 2:
        res = dovo_callback2_exn(res, args[i], args[i + 1]);
        i += 2;
        break;
      default:
        res = dovo_callback3_exn(res, args[i], args[i + 1], args[i + 2]);
        i += 3;
        break;
    }
    if (Is_exception_result(res)) break;
  }
  dovo_local_roots = dovo__frame_head;
  return res;
}

static Value reraise(Value res) {
  if (Is_exception_result(res)) dovo_raise(Extract_exception(res));
  return res;
}

Value dovo_callback(Value closure, Value arg) { return reraise(dovo_callback_exn(closure, arg)); }
Value dovo_callback2(Value closure, Value a1, Value a2) { return reraise(dovo_callback2_exn(closure, a1, a2)); }
Value dovo_callback3(Value closure, Value a1, Value a2, Value a3) {
  return reraise(dovo_callback3_exn(closure, a1, a2, a3));
}
Value dovo_callbackN(Value closure, int narg, Value args[]) {
  return reraise(dovo_callbackN_exn(closure, narg, args));
}

Value dovo_static_release_bytecode(Value blk, Value size) {
  dovo_failwith("Meta.static_release_bytecode impossible with native code");
}

void dovo_init_static(void) {
  dovo_init_atom_table();
  segment_bounds(dovo_data_segments, &dovo_static_data_start, &dovo_static_data_end);
  dovo_static_data_segments = dovo_data_segments;
  segment_bounds(dovo_code_segments, &dovo_code_area_start, &dovo_code_area_end);
}

void dovo_native_main(char** argv) {
  // A little above this frame: the main stack's top, for the overflow test.
  char here;
  main_stack_top = (char*)((uintptr_t)&here + 4096);
  Rt_signal::set_double_precision();
  dovo_init_custom_operations();
  parse_runparam();
  dovo_init_gc(dovo_init_minor_heap_wsz, dovo_init_heap_wsz, dovo_init_heap_chunk_sz, dovo_init_percent_free,
               dovo_init_max_percent_free);
  dovo_init_static();
  init_predefined_exceptions();
  dovo_raise_hook = native_raise;
  dovo_uncaught_exception_hook = dovo_report_uncaught_exception;
  dovo_scan_roots_hook = scan_native_roots;
  init_overflow_detection();
  char* exe_name = dovo_search_exe_in_path(argv[0] != nullptr ? argv[0] : "");
  dovo_sys_init(exe_name, argv);
  Value res = dovo_start_program();
  if (Is_exception_result(res)) {
    dovo_exception_pointer = nullptr;
    dovo_report_uncaught_exception(Extract_exception(res));
  }
}


}  // extern "C"
