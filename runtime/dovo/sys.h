// System services of the runtime: fatal errors and the runtime log, the
// Sys primitives, the search of executables and DLLs, the command line,
// the signal-pipe watcher and small utilities.
#pragma once

#include "runtime/dovo/mlvalues.h"

#define NO_ARG Val_int(0)

DOVO_BEGIN_DECLS

extern uintnat dovo_verb_gc;

[[noreturn]] void dovo_fatal_error(const char* msg);
[[noreturn]] void dovo_fatal_error_arg(const char* fmt, const char* arg);
[[noreturn]] void dovo_fatal_error_arg2(const char* fmt1, const char* arg1, const char* fmt2,
                                        const char* arg2);
void dovo_gc_log(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

[[noreturn]] void dovo_sys_error(Value arg);
[[noreturn]] void dovo_sys_io_error(Value arg);

void* dovo_aligned_malloc(asize_t size, int modulo, void** block);

// Opens a file by the runtime's file-name rules ("\\" is a separator) with
// POSIX flags; -1 with errno on failure.
int dovo_rt_open(const char* name, int flags, int perm);

void dovo_sys_init(char* exe_name, char** argv);
char* dovo_search_exe_in_path(const char* name);
void* dovo_shlib_open(const char* name, int for_execution);
void dovo_shlib_close(void* handle);
void* dovo_shlib_symbol(void* handle, const char* name);
const char* dovo_shlib_error(void);
int dovo_win32_signal(int s, int action);
intnat dovo_win32_random_seed(void);
void dovo_start_signal_pipe_thread(void);
void dovo_expand_command_line(int* argcp, char*** argvp);

// The section table given to start-up (marshalled), kept for the program.
void dovo_set_section_table(char* table, asize_t size);

extern void (*dovo_prepare_bytecode_hook)(code_t code, asize_t len);
void dovo_release_bytecode_hook(code_t code, asize_t len);

// Primitives.
[[noreturn]] Value dovo_sys_exit(Value retcode);
Value dovo_sys_open(Value path, Value flags, Value perm);
Value dovo_sys_close(Value fd);
Value dovo_sys_file_exists(Value name);
Value dovo_sys_is_directory(Value name);
Value dovo_sys_remove(Value name);
Value dovo_sys_rename(Value oldname, Value newname);
Value dovo_sys_chdir(Value dirname);
Value dovo_sys_getcwd(Value unit);
Value dovo_sys_getenv(Value var);
Value dovo_sys_get_argv(Value unit);
Value dovo_sys_system_command(Value command);
Value dovo_sys_time(Value unit);
Value dovo_sys_random_seed(Value unit);
Value dovo_sys_get_config(Value unit);
Value dovo_sys_read_directory(Value path);
Value dovo_terminfo_setup(Value vchan);
Value dovo_terminfo_backup(Value lines);
Value dovo_terminfo_standout(Value start);
Value dovo_terminfo_resume(Value lines);
Value dovo_md5_string(Value str, Value ofs, Value len);
Value dovo_md5_chan(Value vchan, Value len);
Value dovo_get_global_data(Value unit);
Value dovo_get_section_table(Value unit);
Value dovo_reify_bytecode(Value prog, Value len);
Value dovo_realloc_global(Value size);
Value dovo_get_current_environment(Value unit);
Value dovo_invoke_traced_function(Value codeptr, Value env, Value arg);
Value dovo_dynlink_open_lib(Value mode, Value filename);
Value dovo_dynlink_close_lib(Value handle);
Value dovo_dynlink_lookup_symbol(Value handle, Value symbolname);
Value dovo_dynlink_add_primitive(Value handle);
Value dovo_dynlink_get_current_libs(Value unit);

// The MD5 steps for C code.
struct DovoMD5Context {
  uint32_t buf[4];
  uint32_t bits[2];
  unsigned char in[64];
};
void dovo_MD5Init(struct DovoMD5Context* ctx);
void dovo_MD5Update(struct DovoMD5Context* ctx, const unsigned char* buf, uintnat len);
void dovo_MD5Final(unsigned char* digest, struct DovoMD5Context* ctx);

DOVO_END_DECLS
