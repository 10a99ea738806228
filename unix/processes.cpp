// Pipes, processes, waiting, the command interpreter and the environment.

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/command.h"
#include "platform/path.h"
#include "runtime/dovo/signals.h"
#include "unix/unixsupport.h"

extern char** environ;

namespace {

// Constructors of process_status.
const tag_t WEXITED_tag = 0, WSIGNALED_tag = 1, WSTOPPED_tag = 2;

// WNOHANG, WUNTRACED.
const int wait_flags[] = {WNOHANG, WUNTRACED};

// A Linux signal number as the library numbers signals: the runtime's
// portable signals by their C-runtime numbers, others as the system's.
int signal_number(int sig) {
  static const int portable[][2] = {{SIGABRT, 22}, {SIGFPE, 8},   {SIGILL, 4},
                                    {SIGINT, 2},   {SIGSEGV, 11}, {SIGTERM, 15}};
  for (auto& p : portable)
    if (p[0] == sig) return dovo_rev_convert_signal_number(p[1]);
  return sig;
}

Value alloc_status(int pid, int status) {
  Value st;
  if (WIFEXITED(status)) {
    st = dovo_alloc_small(1, WEXITED_tag);
    Field(st, 0) = Val_int(WEXITSTATUS(status));
  } else if (WIFSTOPPED(status)) {
    st = dovo_alloc_small(1, WSTOPPED_tag);
    Field(st, 0) = Val_int(signal_number(WSTOPSIG(status)));
  } else {
    st = dovo_alloc_small(1, WSIGNALED_tag);
    Field(st, 0) = Val_int(signal_number(WTERMSIG(status)));
  }
  DOVOparam1(st);
  Value res = dovo_alloc_small(2, 0);
  Field(res, 0) = Val_int(pid);
  Field(res, 1) = st;
  DOVOreturn(res);
}

// Copies of the three standard descriptors above 2, closed in the child by
// exec; each is then moved onto 0, 1 or 2 there, so the three may alias one
// another or the standard numbers in any way.
bool copy_std_handles(const int src[3], int copies[3]) {
  for (int i = 0; i < 3; i++) {
    copies[i] = fcntl(src[i], F_DUPFD_CLOEXEC, 3);
    if (copies[i] == -1) {
      int err = errno;
      for (int j = 0; j < i; j++) close(copies[j]);
      errno = err;
      return false;
    }
  }
  return true;
}

// Starts a command line as the platform's command interpreter runs one
// (its words, its redirections, its program search), with the three
// standard descriptors given. Returns the process id, or -1 with the error
// number in *err. Holds C++ objects, so it raises nothing: the caller does.
pid_t spawn_command_line(const char* line, size_t len, char** envp, const int std_fds[3],
                         int* err) {
  Platform::parsed_command cmd;
  std::string error;
  if (!Platform::parse_command(std::string_view(line, len), cmd, error) || cmd.argv.empty()) {
    *err = EINVAL;
    return -1;
  }
  std::string prog = Platform::find_program(cmd.argv[0]);
  if (prog.empty()) {
    *err = ENOENT;
    return -1;
  }
  int copies[3];
  if (!copy_std_handles(std_fds, copies)) {
    *err = errno;
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int i = 0; i < 3; i++) posix_spawn_file_actions_adddup2(&actions, copies[i], i);
  // Redirections replace the given streams; the names stay alive until the
  // child has been created.
  std::string names[3];
  auto redirect = [&](int fd, const Platform::redirection& r, int flags) {
    if (r.file.empty()) return;
    std::string upper;
    for (char c : r.file) upper += (char)(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    names[fd] = upper == "NUL" ? std::string("/dev/null") : Platform::native_path(r.file);
    if (fd != 0) flags |= r.append ? O_APPEND : O_TRUNC;
    posix_spawn_file_actions_addopen(&actions, fd, names[fd].c_str(), flags, 0666);
  };
  redirect(0, cmd.in, O_RDONLY);
  redirect(1, cmd.out, O_WRONLY | O_CREAT);
  if (cmd.err_to_out)
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  else
    redirect(2, cmd.err, O_WRONLY | O_CREAT);
  std::vector<char*> argv;
  for (std::string& a : cmd.argv) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  for (int i = 0; i < 3; i++) close(copies[i]);
  if (rc != 0) {
    *err = rc;
    return -1;
  }
  return pid;
}

}  // namespace

extern "C" {

Value unix_pipe(Value unit) {
  int fds[2];
  if (pipe(fds) == -1) unix_raise_errno("pipe", 0);
  Value r = unix_wrap_handle(fds[0]), w = Val_unit;
  DOVOparam0();
  DOVOxparam2(r, w);
  w = unix_wrap_handle(fds[1]);
  Value res = dovo_alloc_small(2, 0);
  Field(res, 0) = r;
  Field(res, 1) = w;
  DOVOreturn(res);
}

// (program, argument array, environment option, in, out, err) → process
// id. The argument vector reaches the program unchanged: no command line is
// built and no shell runs. The program is found as the platform's command
// interpreter finds one (the tool directory, then the search path).
Value unix_create_process_native(Value prog, Value args, Value env, Value in, Value out,
                                 Value err) {
  unix_check_path(prog, "create_process");
  char** argv = unix_cstring_array(args, "create_process", prog);
  char** envp = environ;
  if (Is_block(env)) {
    envp = unix_cstring_array(Field(env, 0), "create_process", prog);
  }
  char path[4096];
  {
    std::string found = Platform::find_program(String_val(prog));
    const std::string& p = found.empty() ? std::string(String_val(prog)) : found;
    snprintf(path, sizeof path, "%s", p.c_str());
  }
  int src[3] = {Handle_val(in), Handle_val(out), Handle_val(err)};
  int copies[3];
  int rc = 0;
  pid_t pid = -1;
  if (!copy_std_handles(src, copies)) {
    rc = errno;
  } else {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int i = 0; i < 3; i++) posix_spawn_file_actions_adddup2(&actions, copies[i], i);
    rc = posix_spawn(&pid, path, &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 3; i++) close(copies[i]);
  }
  dovo_stat_free(argv);
  if (envp != environ) dovo_stat_free(envp);
  if (rc != 0) unix_raise_syserr(rc, "create_process", prog);
  return Val_int(pid);
}

Value unix_create_process_native_bytecode(Value* argv, int argn) {
  return unix_create_process_native(argv[0], argv[1], argv[2], argv[3], argv[4], argv[5]);
}

// (command line, environment option, in, out, err) → process id: the
// command of the shell-command operations, run by the platform's command
// interpreter rather than a shell. A line without a program, or with a
// redirection that names no file, raises EINVAL; a program that cannot be
// found, ENOENT; both with "open_proc" and the line.
Value unix_create_command_process(Value line, Value env, Value in, Value out, Value err) {
  unix_check_path(line, "open_proc");
  char** envp = environ;
  if (Is_block(env)) envp = unix_cstring_array(Field(env, 0), "open_proc", line);
  int fds[3] = {Handle_val(in), Handle_val(out), Handle_val(err)};
  int error = 0;
  pid_t pid = spawn_command_line(String_val(line), dovo_string_length(line), envp, fds, &error);
  if (envp != environ) dovo_stat_free(envp);
  if (pid == -1) unix_raise_syserr(error, "open_proc", line);
  return Val_int(pid);
}

// (flags, process id) → (id, status), or (0, WEXITED 0) when WNOHANG is
// given and the process is still running. The status is the process's
// own, whatever its value.
Value unix_waitpid(Value flags, Value pid) {
  int options = dovo_convert_flag_list(flags, wait_flags);
  int status = 0;
  pid_t r;
  int err;
  do {
    dovo_enter_blocking_section();
    r = waitpid(Int_val(pid), &status, options);
    err = errno;
    dovo_leave_blocking_section();
  } while (r == -1 && err == EINTR);
  if (r == -1) unix_raise_syserr(err, "waitpid", 0);
  if (r == 0) return alloc_status(0, 0);
  return alloc_status(r, status);
}

// Runs a command line through the platform's command interpreter.
Value unix_system(Value cmd) {
  size_t len = dovo_string_length(cmd);
  char* line = (char*)malloc(len + 1);
  if (line == nullptr) dovo_raise_out_of_memory();
  memcpy(line, String_val(cmd), len + 1);
  dovo_enter_blocking_section();
  fflush(nullptr);
  int code = Platform::system_command(std::string_view(line, len));
  int err = errno;
  free(line);
  dovo_leave_blocking_section();
  if (code == -1) unix_raise_syserr(err, "system", 0);
  Value res = dovo_alloc_small(1, WEXITED_tag);
  Field(res, 0) = Val_int(code);
  return res;
}

Value unix_getpid(Value unit) { return Val_int(getpid()); }

Value unix_environment(Value unit) {
  return dovo_copy_string_array((const char**)environ);
}

Value unix_putenv(Value name, Value val) {
  size_t nlen = dovo_string_length(name), vlen = dovo_string_length(val);
  if (strlen(String_val(name)) != nlen || strlen(String_val(val)) != vlen || nlen == 0 ||
      memchr(String_val(name), '=', nlen) != nullptr)
    unix_raise_syserr(EINVAL, "putenv", name);
  // The system keeps the text itself: it is never freed.
  char* s = (char*)malloc(nlen + vlen + 2);
  if (s == nullptr) unix_raise_syserr(ENOMEM, "putenv", name);
  memcpy(s, String_val(name), nlen);
  s[nlen] = '=';
  memcpy(s + nlen + 1, String_val(val), vlen + 1);
  if (putenv(s) == -1) unix_raise_errno("putenv", name);
  return Val_unit;
}

Value unix_execv(Value prog, Value args) {
  unix_check_path(prog, "execv");
  char** argv = unix_cstring_array(args, "execv", prog);
  execv(String_val(prog), argv);
  int err = errno;
  dovo_stat_free(argv);
  unix_raise_syserr(err, "execv", prog);
}

Value unix_execve(Value prog, Value args, Value env) {
  unix_check_path(prog, "execve");
  char** argv = unix_cstring_array(args, "execve", prog);
  char** envp = unix_cstring_array(env, "execve", prog);
  execve(String_val(prog), argv, envp);
  int err = errno;
  dovo_stat_free(argv);
  dovo_stat_free(envp);
  unix_raise_syserr(err, "execve", prog);
}

Value unix_execvp(Value prog, Value args) {
  unix_check_path(prog, "execvp");
  char** argv = unix_cstring_array(args, "execvp", prog);
  execvp(String_val(prog), argv);
  int err = errno;
  dovo_stat_free(argv);
  unix_raise_syserr(err, "execvp", prog);
}

// The caller's environment is left as it is whatever happens.
Value unix_execvpe(Value prog, Value args, Value env) {
  unix_check_path(prog, "execvp");
  char** argv = unix_cstring_array(args, "execvp", prog);
  char** envp = unix_cstring_array(env, "execvp", prog);
  execvpe(String_val(prog), argv, envp);
  int err = errno;
  dovo_stat_free(argv);
  dovo_stat_free(envp);
  unix_raise_syserr(err, "execvp", prog);
}

}  // extern "C"
