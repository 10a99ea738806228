// The primitives of the system library: what its compiled module binds with
// "external" declarations (see unix.mli).
#pragma once

#include "unix/unixsupport.h"

// Declares the C functions that compiled code calls directly, so their names and argument order
// are a contract with its external declarations. Apart from two that take an argument array and a
// count, they take and return plain Value, whether that carries an integer, a float, a string or a
// block, so the C++ compiler cannot catch a mix-up between them. The calendar functions report
// failure by raising Unix_error rather than by a special result, so a caller that gets a result
// back has a valid one.
DOVO_BEGIN_DECLS

// Files, descriptors, status, names and directories (files.cpp)
Value unix_open(Value path, Value flags, Value perm);
Value unix_close(Value fd);
Value unix_read(Value fd, Value buf, Value ofs, Value len);
Value unix_write(Value fd, Value buf, Value ofs, Value len);
Value unix_single_write(Value fd, Value buf, Value ofs, Value len);
Value unix_lseek(Value fd, Value ofs, Value cmd);
Value unix_lseek_64(Value fd, Value ofs, Value cmd);
Value unix_inchannel_of_filedescr(Value fd);
Value unix_outchannel_of_filedescr(Value fd);
Value unix_filedescr_of_channel(Value vchan);
Value unix_dup(Value fd);
Value unix_dup2(Value fd1, Value fd2);
Value unix_set_close_on_exec(Value fd);
Value unix_clear_close_on_exec(Value fd);
Value unix_set_nonblock(Value fd);
Value unix_clear_nonblock(Value fd);
Value unix_lockf(Value fd, Value cmd, Value span);
Value unix_stat(Value path);
Value unix_lstat(Value path);
Value unix_fstat(Value fd);
Value unix_stat_64(Value path);
Value unix_lstat_64(Value path);
Value unix_fstat_64(Value fd);
Value unix_isatty(Value fd);
Value unix_unlink(Value path);
Value unix_rename(Value from, Value to);
Value unix_link(Value existing, Value newname);
Value unix_chmod(Value path, Value perm);
Value unix_access(Value path, Value perms);
Value unix_utimes(Value path, Value atime, Value mtime);
Value unix_mkdir(Value path, Value perm);
Value unix_rmdir(Value path);
Value unix_chdir(Value path);
Value unix_getcwd(Value unit);
Value unix_findfirst(Value pattern);
Value unix_findnext(Value h);
Value unix_findclose(Value h);

// Pipes, processes and the environment (processes.cpp)
Value unix_pipe(Value unit);
// Has six arguments and therefore two entry points: this one takes them one by one, the next takes
// them as an array with its count. unix_sendto_native and unix_sendto are the same kind of pair.
Value unix_create_process_native(Value prog, Value args, Value env, Value in, Value out,
                                 Value err);
Value unix_create_process_native_bytecode(Value* argv, int argn);
Value unix_create_command_process(Value line, Value env, Value in, Value out, Value err);
Value unix_waitpid(Value flags, Value pid);
Value unix_system(Value cmd);
Value unix_getpid(Value unit);
Value unix_environment(Value unit);
Value unix_putenv(Value name, Value val);
Value unix_execv(Value prog, Value args);
Value unix_execve(Value prog, Value args, Value env);
Value unix_execvp(Value prog, Value args);
Value unix_execvpe(Value prog, Value args, Value env);

// Sockets, select and the network database (sockets.cpp)
Value unix_socket(Value domain, Value type, Value proto);
Value unix_accept(Value sock);
Value unix_bind(Value sock, Value addr);
Value unix_connect(Value sock, Value addr);
Value unix_listen(Value sock, Value backlog);
Value unix_shutdown(Value sock, Value cmd);
Value unix_getsockname(Value sock);
Value unix_getpeername(Value sock);
Value unix_recv(Value sock, Value buf, Value ofs, Value len, Value flags);
Value unix_recvfrom(Value sock, Value buf, Value ofs, Value len, Value flags);
Value unix_send(Value sock, Value buf, Value ofs, Value len, Value flags);
Value unix_sendto_native(Value sock, Value buf, Value ofs, Value len, Value flags, Value dest);
Value unix_sendto(Value* argv, int argc);
Value unix_getsockopt(Value sock, Value opt);
Value unix_setsockopt(Value sock, Value opt, Value val);
Value unix_getsockopt_int(Value sock, Value opt);
Value unix_setsockopt_int(Value sock, Value opt, Value val);
Value unix_getsockopt_optint(Value sock, Value opt);
Value unix_setsockopt_optint(Value sock, Value opt, Value val);
Value unix_getsockopt_float(Value sock, Value opt);
Value unix_setsockopt_float(Value sock, Value opt, Value val);
Value unix_select(Value readfds, Value writefds, Value exceptfds, Value timeout);
Value unix_inet_addr_of_string(Value s);
Value unix_string_of_inet_addr(Value a);
Value unix_gethostname(Value unit);
Value unix_gethostbyname(Value name);
Value unix_gethostbyaddr(Value a);
Value unix_getprotobyname(Value name);
Value unix_getprotobynumber(Value proto);
Value unix_getservbyname(Value name, Value proto);
Value unix_getservbyport(Value port, Value proto);

// Time and the login name (time.cpp)
Value unix_time(Value unit);
// Adds elapsed milliseconds to a whole-second base: a base of 1000 taken at tick 5000 gives
// 1000.25 at tick 5250. A change of the system clock goes unnoticed until the base is taken again.
Value unix_gettimeofday(Value unit);
// secs is a float whose fraction is cut off: 86400.9 gives 2 January 1970, 00:00:00. Negative, NaN
// or too large values raise EINVAL.
Value unix_gmtime(Value secs);
Value unix_localtime(Value secs);
// Returns a pair of the seconds and the normalized calendar block, so 32 January comes back as 1
// February. The daylight field of t is not read; the C library decides it.
Value unix_mktime(Value t);
Value unix_sleep(Value secs);
// Only the first of the four fields carries a measured time; the other three share one zero.
Value unix_times(Value unit);
// Reads the USERNAME environment variable and gives an empty string when it is unset, without
// raising.
Value unix_getlogin(Value unit);

DOVO_END_DECLS
