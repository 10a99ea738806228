// The Sys primitives, system error reporting, fatal errors and the runtime
// log.
//
// File names are copied out of the heap before any call that may block
// (open, the system command), because a signal handler may run and move
// the heap meanwhile. Names go through the platform layer, which accepts
// "\\" as a separator.
#include "runtime/dovo/sys.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/command.h"
#include "platform/rt_fd.h"
#include "platform/rt_signal.h"
#include "runtime/dovo/alloc.h"
#include "runtime/dovo/backtrace.h"
#include "runtime/dovo/fail.h"
#include "runtime/dovo/signals.h"

namespace {

char* exe_name = nullptr;
char** main_argv = nullptr;

// Win32 open flags of the open_flag constructors, in constructor order.
const int sys_open_flags[] = {0,      Rt_fd::O_wronly, Rt_fd::O_wronly | Rt_fd::O_append,
                              Rt_fd::O_creat, Rt_fd::O_trunc, Rt_fd::O_excl,
                              Rt_fd::O_binary, Rt_fd::O_text, 0};

// A malloc'd copy of a heap string, taken before a blocking call.
char* copy_out(Value s) {
  mlsize_t n = dovo_string_length(s);
  char* p = (char*)dovo_stat_alloc(n + 1);
  memcpy(p, String_val(s), n + 1);
  return p;
}

// Runs call on a copy of the heap string s inside a blocking section and
// returns its result, with errno as the call left it. Leaving the section
// only clears the mode: a handler run there could raise and lose what the
// call made (a new descriptor, a finished command), so a signal recorded
// meanwhile waits for the next poll point.
template <typename Call>
int blocking_on_copy(Value s, Call call) {
  char* p = copy_out(s);
  dovo_enter_blocking_section();
  int r = call(p);
  int saved = errno;
  dovo_leave_blocking_section_hook();
  dovo_stat_free(p);
  errno = saved;
  return r;
}

bool native_name(Value name, char* buf, size_t size) {
  return Rt_fd::native_path(String_val(name), buf, size);
}

}  // namespace

// ---- Fatal errors and the log ----------------------------------------------

void dovo_fatal_error(const char* msg) {
  fprintf(stderr, "%s", msg);
  exit(2);
}

void dovo_fatal_error_arg(const char* fmt, const char* arg) {
  fprintf(stderr, fmt, arg);
  exit(2);
}

void dovo_fatal_error_arg2(const char* fmt1, const char* arg1, const char* fmt2, const char* arg2) {
  fprintf(stderr, fmt1, arg1);
  fprintf(stderr, fmt2, arg2);
  exit(2);
}

void dovo_gc_log(int level, const char* fmt, ...) {
  if (level >= 0 && (level & dovo_verb_gc) == 0) return;
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
  fflush(stderr);
}

// ---- System errors ------------------------------------------------------

void dovo_sys_error(Value arg) {
  DOVOparam1(arg);
  DOVOlocal1(str);
  const char* err = strerror(errno);
  if (arg == NO_ARG) {
    str = dovo_copy_string(err);
  } else {
    mlsize_t arg_len = dovo_string_length(arg);
    size_t err_len = strlen(err);
    str = dovo_alloc_string(arg_len + 2 + err_len);
    memmove(String_val(str), String_val(arg), arg_len);
    memmove(String_val(str) + arg_len, ": ", 2);
    memmove(String_val(str) + arg_len + 2, err, err_len);
  }
  DOVOdrop();
  dovo_raise_sys_error(str);
}

void dovo_sys_io_error(Value arg) {
  if (errno == EAGAIN) dovo_raise_sys_blocked_io();
  dovo_sys_error(arg);
}

// ---- Utilities ----------------------------------------------------------

void* dovo_aligned_malloc(asize_t size, int modulo, void** block) {
  char* raw = (char*)malloc(size + Page_size);
  if (raw == nullptr) return nullptr;
  *block = raw;
  uintptr_t first = ((uintptr_t)raw + modulo + Page_size) & ~(uintptr_t)(Page_size - 1);
  return (char*)(first - modulo);
}

int dovo_rt_open(const char* name, int flags, int perm) {
  char path[4096];
  if (!Rt_fd::native_path(name, path, sizeof path)) return -1;
  return open(path, flags | O_CLOEXEC, perm);
}

void dovo_sys_init(char* exe, char** argv) {
  exe_name = exe;
  main_argv = argv;
  Rt_signal::ignore_sigpipe();
}

// ---- Sys primitives -----------------------------------------------------

Value dovo_sys_exit(Value retcode) {
  dovo_debugger(DOVO_PROGRAM_EXIT);
  exit(Int_val(retcode));
}

Value dovo_sys_open(Value path, Value vflags, Value vperm) {
  DOVOparam3(path, vflags, vperm);
  int flags = dovo_convert_flag_list(vflags, sys_open_flags);
  int perm = Int_val(vperm);
  int fd = blocking_on_copy(path, [=](const char* p) { return Rt_fd::open(p, flags, perm); });
  if (fd == -1) dovo_sys_error(path);
  DOVOreturn(Val_int(fd));
}

Value dovo_sys_close(Value fd) {
  Rt_fd::close(Int_val(fd));
  return Val_unit;
}

Value dovo_sys_file_exists(Value name) {
  char p[4096];
  struct stat st;
  return Val_bool(native_name(name, p, sizeof p) && stat(p, &st) == 0);
}

Value dovo_sys_is_directory(Value name) {
  char p[4096];
  struct stat st;
  if (!native_name(name, p, sizeof p) || stat(p, &st) == -1) dovo_sys_error(name);
  return Val_bool(S_ISDIR(st.st_mode));
}

Value dovo_sys_remove(Value name) {
  char p[4096];
  if (!native_name(name, p, sizeof p) || unlink(p) != 0) dovo_sys_error(name);
  return Val_unit;
}

Value dovo_sys_rename(Value oldname, Value newname) {
  char o[4096], n[4096];
  if (!native_name(oldname, o, sizeof o) || !native_name(newname, n, sizeof n) ||
      rename(o, n) != 0)
    dovo_sys_error(NO_ARG);
  return Val_unit;
}

Value dovo_sys_chdir(Value dirname) {
  char p[4096];
  if (!native_name(dirname, p, sizeof p) || chdir(p) != 0) dovo_sys_error(dirname);
  return Val_unit;
}

Value dovo_sys_getcwd(Value unit) {
  (void)unit;
  char buff[4096];
  if (getcwd(buff, sizeof buff) == nullptr) dovo_sys_error(NO_ARG);
  return dovo_copy_string(buff);
}

Value dovo_sys_getenv(Value var) {
  const char* res = getenv(String_val(var));
  if (res == nullptr) dovo_raise_not_found();
  return dovo_copy_string(res);
}

Value dovo_sys_get_argv(Value unit) {
  (void)unit;
  DOVOparam0();
  DOVOlocal3(exe, args, res);
  static char empty[] = "";
  static char* no_args[] = {nullptr};
  exe = dovo_copy_string(exe_name != nullptr ? exe_name : empty);
  args = dovo_copy_string_array((const char**)(main_argv != nullptr ? main_argv : no_args));
  res = dovo_alloc_small(2, 0);
  Field(res, 0) = exe;
  Field(res, 1) = args;
  DOVOreturn(res);
}

Value dovo_sys_system_command(Value command) {
  DOVOparam1(command);
  int status = blocking_on_copy(command, [](const char* c) { return Platform::system_command(c); });
  if (status == -1) dovo_sys_error(command);
  DOVOreturn(Val_int(status));
}

Value dovo_sys_time(Value unit) {
  (void)unit;
  return dovo_copy_double((double)clock() / CLOCKS_PER_SEC);
}

Value dovo_sys_random_seed(Value unit) {
  (void)unit;
  return Val_long(dovo_win32_random_seed());
}

Value dovo_sys_get_config(Value unit) {
  (void)unit;
  DOVOparam0();
  DOVOlocal2(result, ostype);
  ostype = dovo_copy_string("Win32");
  result = dovo_alloc_small(2, 0);
  Field(result, 0) = ostype;
  Field(result, 1) = Val_long(32);
  DOVOreturn(result);
}

// ---- Terminal stubs -----------------------------------------------------

Value dovo_terminfo_setup(Value vchan) {
  (void)vchan;
  return Val_int(1);  // Bad_term
}
Value dovo_terminfo_backup(Value lines) {
  (void)lines;
  dovo_invalid_argument("Terminfo.backup");
}
Value dovo_terminfo_standout(Value start) {
  (void)start;
  dovo_invalid_argument("Terminfo.standout");
}
Value dovo_terminfo_resume(Value lines) {
  (void)lines;
  dovo_invalid_argument("Terminfo.resume");
}
