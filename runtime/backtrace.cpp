// Recording and printing of exception backtraces and the text of an
// exception (uncaught.cpp reports an uncaught one).
//
// At each raise, when recording is on, the interpreter hands over the
// raising pc and its stack; the return addresses found between sp and the
// innermost trap frame are the calls the exception unwinds through. They are
// printed with the source locations of the debug events of the executable's
// "DBUG" section, read anew for each printing.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common/opcodes.h"
#include "runtime/dovo/alloc.h"
#include "runtime/dovo/backtrace.h"
#include "runtime/dovo/callback.h"
#include "runtime/dovo/fail.h"
#include "runtime/dovo/interp.h"
#include "runtime/dovo/memory.h"
#include "runtime/dovo/stacks.h"
#include "runtime/interp_internal.h"

int dovo_backtrace_active = 0;
int dovo_backtrace_pos = 0;
code_t* dovo_backtrace_buffer = nullptr;
Value dovo_backtrace_last_exn = Val_unit;

void dovo_debugger(int event) {}

void dovo_init_backtrace(void) {
  dovo_backtrace_active = 1;
  dovo_register_global_root(&dovo_backtrace_last_exn);
}

static bool in_code(code_t pc) {
  return pc >= dovo_start_code && (char*)pc < (char*)dovo_start_code + dovo_code_size;
}

void dovo_record_raise_point(Value exn, code_t pc, Value* sp) {
  if (pc != nullptr) pc = pc - 1;
  if (exn != dovo_backtrace_last_exn) {
    dovo_backtrace_pos = 0;
    dovo_backtrace_last_exn = exn;
  }
  if (dovo_backtrace_buffer == nullptr) {
    dovo_backtrace_buffer = (code_t*)malloc(BACKTRACE_BUFFER_SIZE * sizeof(code_t));
    if (dovo_backtrace_buffer == nullptr) return;
  }
  if (dovo_backtrace_pos >= BACKTRACE_BUFFER_SIZE) return;
  if (in_code(pc)) dovo_backtrace_buffer[dovo_backtrace_pos++] = pc;
  for (; sp < dovo_trapsp; sp++) {
    code_t p = (code_t)*sp;
    if (!in_code(p)) continue;
    if (dovo_backtrace_pos >= BACKTRACE_BUFFER_SIZE) break;
    dovo_backtrace_buffer[dovo_backtrace_pos++] = p;
  }
}

// ---- Printing -------------------------------------------------------------

namespace {

struct Location {
  bool known;
  const char* file;
  intnat line, start, end;
};

// The event at pos wins; else one a word further, where an event may have
// been moved past a following PUSH.
Location find_location(Value events, code_t pc) {
  intnat pos = (char*)pc - (char*)dovo_start_code;
  Value next_event = 0;
  for (mlsize_t unit = 0; unit < Wosize_val(events); unit++) {
    for (Value l = Field(events, unit); l != Val_emptylist; l = Field(l, 1)) {
      Value ev = Field(l, 0);
      intnat evpos = Long_val(Field(ev, 0));
      if (evpos == pos) {
        next_event = ev;
        goto found;
      }
      if (evpos == pos + 4 && next_event == 0) next_event = ev;
    }
  }
  if (next_event == 0) return {false, nullptr, 0, 0, 0};
found:
  Value loc = Field(next_event, 2);
  Value start = Field(loc, 0), end = Field(loc, 1);
  intnat bol = Long_val(Field(start, 2));
  return {true, String_val(Field(start, 0)), Long_val(Field(start, 1)),
          Long_val(Field(start, 3)) - bol, Long_val(Field(end, 3)) - bol};
}

void print_location(Value events, int index) {
  code_t pc = dovo_backtrace_buffer[index];
  Location loc = find_location(events, pc);
  const char* label;
  if (dovo_opcode_at(pc) == Opcodes::RAISE) {
    if (!loc.known) return;  // a raise the compiler inserted
    label = index == 0 ? "Raised at" : "Re-raised at";
  } else {
    label = index == 0 ? "Raised by primitive operation at" : "Called from";
  }
  if (!loc.known) {
    fprintf(stderr, "%s unknown location\n", label);
    return;
  }
  fprintf(stderr, "%s file \"%s\", line %ld, characters %ld-%ld\n", label, loc.file,
          (long)loc.line, (long)loc.start, (long)loc.end);
}

}  // namespace

void dovo_print_exception_backtrace(void) {
  DOVOparam0();
  DOVOlocal1(events);
  events = dovo_read_debug_section();
  if (events == Val_unit) {
    fprintf(stderr, "(Program not linked with -g, cannot print stack backtrace)\n");
    DOVOreturn0();
  }
  for (int i = 0; i < dovo_backtrace_pos; i++) print_location(events, i);
  DOVOreturn0();
}

// ---- The text of an exception -------------------------------------------

namespace {

struct TextBuffer {
  char data[256];
  size_t len = 0;
  void add(const char* s) {
    while (*s != 0 && len < sizeof data - 1) data[len++] = *s++;
  }
  void add_char(char c) {
    char s[2] = {c, 0};
    add(s);
  }
};

}  // namespace

char* dovo_format_exception(Value exn) {
  TextBuffer buf;
  buf.add(String_val(Field(Field(exn, 0), 0)));
  if (Wosize_val(exn) >= 2) {
    mlsize_t start;
    Value bucket;
    if (Wosize_val(exn) == 2 && Is_block(Field(exn, 1)) && Tag_val(Field(exn, 1)) == 0) {
      bucket = Field(exn, 1);
      start = 0;
    } else {
      bucket = exn;
      start = 1;
    }
    buf.add_char('(');
    for (mlsize_t i = start; i < Wosize_val(bucket); i++) {
      if (i > start) buf.add(", ");
      Value v = Field(bucket, i);
      if (Is_long(v)) {
        char num[24];
        snprintf(num, sizeof num, "%ld", (long)Long_val(v));
        buf.add(num);
      } else if (Tag_val(v) == String_tag) {
        buf.add_char('"');
        buf.add(String_val(v));
        buf.add_char('"');
      } else {
        buf.add_char('_');
      }
    }
    buf.add_char(')');
  }
  buf.data[buf.len] = 0;
  char* res = (char*)malloc(buf.len + 1);
  if (res != nullptr) memcpy(res, buf.data, buf.len + 1);
  return res;
}

