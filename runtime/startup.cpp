// Start-up of a bytecode executable.
//
// A bytecode executable ends with a trailer (the section count and the magic
// number) preceded by the section table (a 4-byte name and a big-endian
// length per section); the sections lie back to back before the table. The
// runtime finds the bytecode at the end of its own executable, or in the
// first argument that is not a runtime option, checks the table against the
// file before trusting it, loads the code, resolves the primitives (built-in
// ones, then those of the C-stub DLLs the executable names), reads the global
// data, checks and threads the code, and runs it.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "common/marshal_format.h"
#include "common/md5.h"
#include "runtime/dovo/alloc.h"
#include "runtime/dovo/backtrace.h"
#include "runtime/dovo/callback.h"
#include "runtime/dovo/custom.h"
#include "runtime/dovo/fail.h"
#include "runtime/dovo/gc_ctrl.h"
#include "runtime/dovo/interp.h"
#include "runtime/dovo/intext.h"
#include "runtime/dovo/io.h"
#include "runtime/dovo/minor_gc.h"
#include "runtime/dovo/prims.h"
#include "runtime/dovo/stacks.h"
#include "runtime/dovo/startup.h"
#include "runtime/dovo/sys.h"
#include "runtime/exec_file.h"
#include "runtime/interp_internal.h"
#include "platform/rt_fd.h"
#include "platform/rt_signal.h"

code_t dovo_start_code = nullptr;
asize_t dovo_code_size = 0;
unsigned char dovo_code_md5[16];
PtrTable dovo_prim_table = {0, 0, nullptr};

namespace {

// The executable found at start-up.
char* exe_name = nullptr;

// ---- Run-time parameters ---------------------------------------------------

// The memory manager reads the parameter letters of "VIRLARUNPARAM" (else
// "DOVORUNPARAM"); the letter b, which turns backtraces on, is the loader's.
void parse_runparam() {
  dovo_read_gc_params_env();
  const char* opt = getenv("VIRLARUNPARAM");
  if (opt == nullptr) opt = getenv("DOVORUNPARAM");
  if (opt == nullptr) return;
  for (; *opt != '\0'; opt++)
    if (*opt == 'b') dovo_init_backtrace();
}

// ---- The executable and its sections --------------------------------------

enum OpenResult { FILE_NOT_FOUND = -1, BAD_BYTECODE = -2 };

int open_executable(const char* name, char** found_name, Exec_file::Table* trail, bool allow_script) {
  char* truename = dovo_search_exe_in_path(name);
  dovo_gc_log(0x100, "Opening bytecode executable %s\n", truename);
  int fd = Rt_fd::open(truename, Rt_fd::O_binary, 0);
  if (fd == -1) {
    dovo_stat_free(truename);
    dovo_gc_log(0x100, "Cannot open file\n");
    return FILE_NOT_FOUND;
  }
  if (!allow_script) {
    char buf[2];
    if (read(fd, buf, 2) < 2 || (buf[0] == '#' && buf[1] == '!')) {
      close(fd);
      dovo_stat_free(truename);
      dovo_gc_log(0x100, "Rejected #! script\n");
      return BAD_BYTECODE;
    }
  }
  if (!Exec_file::check_trailer(fd, trail)) {
    dovo_gc_log(0x100, "Not a bytecode executable\n");
    close(fd);
    dovo_stat_free(truename);
    return BAD_BYTECODE;
  }
  *found_name = truename;
  return fd;
}

void read_section_table(int fd, Exec_file::Table* trail) {
  if (!Exec_file::load_section_table(fd, trail))
    dovo_fatal_error("Fatal error: cannot read section table\n");
}

int32_t seek_section(int fd, Exec_file::Table* trail, const char* name) {
  int32_t len = Exec_file::find_section(fd, trail, name);
  if (len == -1) dovo_fatal_error_arg("Fatal_error: section `%s' is missing\n", name);
  return len;
}

// Reads a section of names into a NUL-terminated buffer, or null when the
// section is absent.
char* read_section(int fd, Exec_file::Table* trail, const char* name) {
  int32_t len = Exec_file::find_section(fd, trail, name);
  if (len == -1) return nullptr;
  char* data = (char*)dovo_stat_alloc(len + 1);
  if (read(fd, data, len) != len) dovo_fatal_error_arg("Fatal error: error reading section %s\n", name);
  data[len] = '\0';
  return data;
}

uint32_t big_endian_word(const unsigned char* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// The global data is unmarshalled only when its header fits its section.
void check_data_header(int fd, int32_t section_len) {
  if (!Exec_file::check_data_header(fd, section_len))
    dovo_fatal_error_arg("Fatal error: error reading section %s\n", "DATA");
}

void load_code(int fd, asize_t len) {
  // Code is a whole number of words; a partial last word is a cut file.
  if (len % sizeof(opcode_t) != 0) dovo_fatal_error("Fatal error: truncated bytecode file.\n");
  dovo_code_size = len;
  dovo_start_code = (code_t)dovo_stat_alloc(len);
  if (read(fd, (char*)dovo_start_code, len) != (ssize_t)len)
    dovo_fatal_error("Fatal error: truncated bytecode file.\n");
  Md5::digest(dovo_start_code, len, dovo_code_md5);
}

// ---- Runtime options -----------------------------------------------------

int parse_command_line(char** argv) {
  int i;
  for (i = 1; argv[i] != nullptr && argv[i][0] == '-'; i++) {
    switch (argv[i][1]) {
      case 'I':
        if (argv[i + 1] != nullptr) {
          dovo_ext_table_add_path(argv[i + 1]);
          i++;
        }
        break;
      case 'b':
        dovo_init_backtrace();
        break;
      case 'p':
        for (int j = 0; dovo_names_of_builtin_cprim[j] != nullptr; j++)
          printf("%s\n", dovo_names_of_builtin_cprim[j]);
        exit(0);
      case 'v':
        if (strcmp(argv[i], "-version") == 0) {
          printf("The Virla runtime, version 3.10.1\n");
          exit(0);
        }
        dovo_verb_gc = 0x001 + 0x004 + 0x008 + 0x010 + 0x020;
        break;
      default:
        dovo_fatal_error_arg("Unknown option %s.\n", argv[i]);
    }
  }
  return i;
}

// Code that the program makes at run time (the meta primitives) is checked
// and threaded like loaded code; bad code raises Failure instead of running.
void prepare_reified_code(code_t code, asize_t len) {
  char error[160];
  if (!dovo_prepare_code(code, len, dovo_global_data, error)) dovo_failwith(error);
}

// Step 6 of start-up, shared by both entries.
void init_runtime_state() {
  dovo_prepare_bytecode_hook = prepare_reified_code;
  dovo_init_gc(dovo_init_minor_heap_wsz, dovo_init_heap_wsz, dovo_init_heap_chunk_sz,
               dovo_init_percent_free, dovo_init_max_percent_free);
  dovo_init_stack(dovo_init_max_stack_wsz);
  dovo_init_atom_table();
  dovo_run_bytecode(nullptr, 0);
  dovo_init_callbacks();
}

// Checks the loaded code against the primitive table and the global data,
// and threads it; bad code is never run.
void prepare_loaded_code(code_t code, asize_t size) {
  char error[160];
  if (!dovo_prepare_code(code, size, dovo_global_data, error))
    dovo_fatal_error_arg("Fatal error: invalid bytecode: %s\n", error);
}

// The floating-point set-up hook: the x87 unit computes in double precision,
// as on the system the runtime was written for.
void init_floating_point() { Rt_signal::set_double_precision(); }

// The collectors take the global data as a root but expect it in the major
// heap (stores into it go through the write barrier); a minor collection
// with the fresh data as a temporary root moves it there.
void move_global_data_to_major_heap() {
  dovo_register_global_root(&dovo_global_data);
  dovo_minor_collection();
  dovo_remove_global_root(&dovo_global_data);
}

[[noreturn]] void report_exception_result(Value res) {
  dovo_exn_bucket = Extract_exception(res);
  dovo_debugger(DOVO_UNCAUGHT_EXC);
  dovo_report_uncaught_exception(dovo_exn_bucket);
}

// ---- Debug events ----------------------------------------------------------

bool block_with_fields(Value v, mlsize_t n) { return Is_block(v) && Tag_val(v) < No_scan_tag && Wosize_val(v) >= n; }

bool valid_position(Value p) {
  return block_with_fields(p, 4) && Is_block(Field(p, 0)) && Tag_val(Field(p, 0)) == String_tag &&
         Is_long(Field(p, 1)) && Is_long(Field(p, 2)) && Is_long(Field(p, 3));
}

// The backtrace printer reads an event's offset and the two positions of its
// location.
bool valid_event(Value ev) {
  if (!block_with_fields(ev, 3) || !Is_long(Field(ev, 0))) return false;
  Value loc = Field(ev, 2);
  return block_with_fields(loc, 2) && valid_position(Field(loc, 0)) && valid_position(Field(loc, 1));
}

// Whether l is a list of events of at most max cells (a longer one loops).
bool valid_events(Value l, uint32_t max) {
  for (uint32_t n = 0; l != Val_emptylist; n++, l = Field(l, 1))
    if (n >= max || !block_with_fields(l, 2) || !valid_event(Field(l, 0))) return false;
  return true;
}

}  // namespace

void dovo_init_atom_table(void) {
  for (int i = 0; i < 256; i++) dovo_atom_table[i] = Make_header(0, i, Dovo_white);
}

void dovo_main(char** argv) {
  Exec_file::Table trail;
  char* found_name = nullptr;
  int pos = 0;

  init_floating_point();
  dovo_init_custom_operations();
  dovo_ext_table_init();
  dovo_external_raise = nullptr;
  dovo_uncaught_exception_hook = dovo_report_uncaught_exception;
  parse_runparam();

  int fd = open_executable(argv[0], &found_name, &trail, false);
  if (fd < 0) {
    pos = parse_command_line(argv);
    if (argv[pos] == nullptr) dovo_fatal_error("No bytecode file specified.\n");
    fd = open_executable(argv[pos], &found_name, &trail, true);
    if (fd == FILE_NOT_FOUND)
      dovo_fatal_error_arg("Fatal error: cannot find file %s\n", argv[pos]);
    if (fd == BAD_BYTECODE)
      dovo_fatal_error_arg("Fatal error: the file %s is not a bytecode executable file\n",
                           argv[pos]);
  }
  exe_name = found_name;
  read_section_table(fd, &trail);

  init_runtime_state();

  load_code(fd, seek_section(fd, &trail, "CODE"));

  char* shared_lib_path = read_section(fd, &trail, "DLPT");
  char* shared_libs = read_section(fd, &trail, "DLLS");
  char* req_prims = read_section(fd, &trail, "PRIM");
  if (req_prims == nullptr) dovo_fatal_error("Fatal error: no PRIM section\n");
  dovo_build_primitive_table(shared_lib_path, shared_libs, req_prims);
  dovo_stat_free(shared_lib_path);
  dovo_stat_free(shared_libs);
  dovo_stat_free(req_prims);

  check_data_header(fd, seek_section(fd, &trail, "DATA"));
  Channel* chan = dovo_open_descriptor_in(fd);
  dovo_global_data = dovo_unmarshal_channel(chan);
  dovo_close_channel(chan);
  Exec_file::free_table(&trail);
  move_global_data_to_major_heap();

  prepare_loaded_code(dovo_start_code, dovo_code_size);
  dovo_init_exceptions();
  dovo_sys_init(exe_name, argv + pos);
  if (getenv("DOVOSIGPIPE") != nullptr) dovo_start_signal_pipe_thread();
  dovo_debugger(DOVO_PROGRAM_START);

  Value res = dovo_run_bytecode(dovo_start_code, dovo_code_size);
  if (Is_exception_result(res)) report_exception_result(res);
}

void dovo_startup_code(code_t code, asize_t code_size, char* data, asize_t data_size,
                       char* section_table, asize_t section_table_size, char** argv) {
  init_floating_point();
  dovo_init_custom_operations();
  dovo_external_raise = nullptr;
  dovo_uncaught_exception_hook = dovo_report_uncaught_exception;
  parse_runparam();
  init_runtime_state();
  dovo_start_code = code;
  dovo_code_size = code_size;
  dovo_build_builtin_primitive_table();
  dovo_global_data = dovo_input_value_from_block(data, data_size);
  move_global_data_to_major_heap();
  dovo_set_section_table(section_table, section_table_size);
  prepare_loaded_code(code, code_size);
  dovo_init_exceptions();
  dovo_sys_init((char*)"", argv);
  Value res = dovo_run_bytecode(code, code_size);
  if (Is_exception_result(res)) report_exception_result(res);
}

const char* dovo_executable_name_at_startup(void) { return exe_name; }

namespace {

// The DBUG section read whole into a malloc'd buffer (its length comes from
// the checked section table), or null.
char* read_debug_bytes(int32_t* len) {
  if (exe_name == nullptr) return nullptr;
  Exec_file::Table trail;
  char* name = nullptr;
  int fd = open_executable(exe_name, &name, &trail, true);
  if (fd < 0) return nullptr;
  dovo_stat_free(name);
  read_section_table(fd, &trail);
  *len = Exec_file::find_section(fd, &trail, "DBUG");
  Exec_file::free_table(&trail);
  char* buf = *len >= 4 ? (char*)malloc((size_t)*len) : nullptr;
  for (int32_t got = 0; buf != nullptr && got < *len;) {
    ssize_t r = read(fd, buf + got, (size_t)(*len - got));
    if (r <= 0) {
      free(buf);
      buf = nullptr;
      break;
    }
    got += (int32_t)r;
  }
  close(fd);
  return buf;
}

}  // namespace

Value dovo_read_debug_section(void) {
  // Reopen the executable: the events are read anew for each printing.
  int32_t len = 0;
  char* volatile buf = read_debug_bytes(&len);
  if (buf == nullptr) return Val_unit;
  // Each unit takes its 4-byte offset and a marshalled header at least: a
  // count the section cannot hold means no events.
  uint32_t num_units = big_endian_word((unsigned char*)buf);
  if (num_units > (uint32_t)(len - 4) / (4 + Marshal_format::header_size)) {
    free(buf);
    return Val_unit;
  }
  LocalRootsFrame* const roots_before = dovo_local_roots;
  DOVOparam0();
  DOVOlocal2(events, evl);
  // Whatever goes wrong while the events are read (a unit beyond the
  // section, ill-formed data, events of another shape) means no events: the
  // report that asked for them goes on without them.
  struct longjmp_buffer* const saved_raise = dovo_external_raise;
  struct longjmp_buffer raise_buf;
  if (sigsetjmp(raise_buf.buf, 0)) {
    dovo_external_raise = saved_raise;
    dovo_local_roots = roots_before;
    free(buf);
    return Val_unit;
  }
  dovo_external_raise = &raise_buf;
  events = dovo_alloc(num_units, 0);
  for (uint32_t i = 0; i < num_units; i++) dovo_initialize(&Field(events, i), Val_emptylist);
  bool valid = true;
  uint32_t at = 4;
  for (uint32_t i = 0; i < num_units && valid; i++) {
    const unsigned char* unit = (const unsigned char*)buf + at;
    uint32_t left = (uint32_t)len - at;
    uint32_t size = left < 4 + Marshal_format::header_size
                        ? 0
                        : Marshal_format::header_size + big_endian_word(unit + 4 + Marshal_format::header_data_length);
    if (size == 0 || size < Marshal_format::header_size || size > left - 4) {
      valid = false;
      break;
    }
    uint32_t orig = big_endian_word(unit);
    evl = dovo_input_value_from_block(buf + at + 4, size);
    at += 4 + size;
    valid = valid_events(evl, (uint32_t)len);
    for (Value l = evl; valid && l != Val_emptylist; l = Field(l, 1)) {
      Value ev = Field(l, 0);
      Field(ev, 0) = Val_long(Long_val(Field(ev, 0)) + orig);
    }
    dovo_modify(&Field(events, i), evl);
  }
  dovo_external_raise = saved_raise;
  free(buf);
  if (!valid) events = Val_unit;
  DOVOreturn(events);
}
