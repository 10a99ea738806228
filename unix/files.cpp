// Files, descriptors, file status, names and directory listings.

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <utime.h>

#include "platform/path.h"
#include "platform/rt_fd.h"
#include "runtime/dovo/io.h"
#include "runtime/dovo/signals.h"
#include "runtime/dovo/ints.h"
#include "unix/unixsupport.h"

namespace {

// A file name of the Win32 conventions as the kernel takes it ("\\" becomes
// "/"); raises with the command and the name when it does not fit or holds
// a NUL byte.
struct native_name {
  char buf[PATH_MAX];
};

void to_native(Value path, const char* cmdname, native_name& out) {
  unix_check_path(path, cmdname);
  if (!Platform::native_path(String_val(path), out.buf, sizeof out.buf))
    unix_raise_syserr(ENAMETOOLONG, cmdname, path);
}

// Open flags: O_RDONLY, O_WRONLY, O_RDWR, O_NONBLOCK, O_APPEND, O_CREAT,
// O_TRUNC, O_EXCL, O_NOCTTY, O_DSYNC, O_SYNC, O_RSYNC.
const int access_flags[] = {(int)0x80000000, 0x40000000, (int)0xC0000000, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const int creation_flags[] = {0, 0, 0, 0, 0, 0x100, 0x200, 0x400, 0, 0, 0, 0};
const int append_flags[] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};

const int seek_commands[] = {SEEK_SET, SEEK_CUR, SEEK_END};

// Kinds: S_REG, S_DIR, S_CHR, S_BLK, S_LNK, S_FIFO, S_SOCK.
const int file_kinds[] = {S_IFREG, S_IFDIR, S_IFCHR, S_IFBLK, S_IFLNK, S_IFIFO, S_IFSOCK};

Value alloc_stats(const struct stat64& st, bool large, const char* cmdname, Value path) {
  if (!large && st.st_size > Max_long) unix_raise_syserr(EOVERFLOW, cmdname, path);
  Value res;
  Value size = Val_unit, atime = Val_unit, mtime = Val_unit, ctime = Val_unit;
  DOVOparam0();
  DOVOxparam4(size, atime, mtime, ctime);
  size = large ? dovo_copy_int64(st.st_size) : Val_long(st.st_size);
  atime = dovo_copy_double((double)st.st_atime);
  mtime = dovo_copy_double((double)st.st_mtime);
  ctime = dovo_copy_double((double)st.st_ctime);
  res = dovo_alloc_small(12, 0);
  Field(res, 0) = Val_long((uint32_t)st.st_dev & Max_long);
  Field(res, 1) = Val_long(st.st_ino & Max_long);
  Field(res, 2) = unix_constant_index(st.st_mode & S_IFMT, file_kinds, 7, 0);
  Field(res, 3) = Val_int(st.st_mode & 07777);
  Field(res, 4) = Val_long(st.st_nlink & Max_long);
  Field(res, 5) = Val_long(st.st_uid & Max_long);
  Field(res, 6) = Val_long(st.st_gid & Max_long);
  Field(res, 7) = Val_long((uint32_t)st.st_rdev & Max_long);
  Field(res, 8) = size;
  Field(res, 9) = atime;
  Field(res, 10) = mtime;
  Field(res, 11) = ctime;
  DOVOreturn(res);
}

Value do_stat(Value path, bool large, bool follow) {
  native_name n;
  to_native(path, "stat", n);
  struct stat64 st;
  if ((follow ? stat64(n.buf, &st) : lstat64(n.buf, &st)) == -1) unix_raise_errno("stat", path);
  return alloc_stats(st, large, "stat", path);
}

Value do_fstat(Value fd, bool large) {
  struct stat64 st;
  if (fstat64(Handle_val(fd), &st) == -1) unix_raise_errno("fstat", 0);
  return alloc_stats(st, large, "fstat", 0);
}

// Whether a time in seconds has a system time value.
bool time_in_range(double t) {
  const double max = sizeof(time_t) == 4 ? 2147483647.0 : 9.2e18;
  return t >= -max - 1 && t <= max;
}

// Open directory searches, numbered from 1 (the tagged 0 means none).
const int max_searches = 256;
DIR* searches[max_searches];

DIR* search_of(Value h, const char* cmdname) {
  intnat i = Long_val(h);
  if (i < 1 || i > max_searches || searches[i - 1] == nullptr) unix_raise_syserr(EBADF, cmdname, 0);
  return searches[i - 1];
}

// The next name of a search, or nullptr at its end (errno then unchanged 0).
const char* next_name(DIR* d) {
  errno = 0;
  struct dirent* e = readdir(d);
  return e == nullptr ? nullptr : e->d_name;
}

}  // namespace

extern "C" {

Value unix_open(Value path, Value flags, Value perm) {
  native_name n;
  to_native(path, "open", n);
  unsigned access = (unsigned)dovo_convert_flag_list(flags, access_flags);
  int creation = dovo_convert_flag_list(flags, creation_flags);
  int oflags = (access & 0xC0000000) == 0xC0000000 ? O_RDWR
               : (access & 0x40000000)            ? O_WRONLY
                                                   : O_RDONLY;
  // The creation dispositions: new only, always afresh, truncate an
  // existing file, open or create, open an existing file.
  if ((creation & 0x100) && (creation & 0x400)) oflags |= O_CREAT | O_EXCL;
  else if ((creation & 0x100) && (creation & 0x200)) oflags |= O_CREAT | O_TRUNC;
  else if (creation & 0x200) oflags |= O_TRUNC;
  else if (creation & 0x100) oflags |= O_CREAT;
  // Appending must not overwrite what the file holds.
  if (dovo_convert_flag_list(flags, append_flags)) oflags |= O_APPEND;
  // A new file gets the permission asked for (and the umask), so that a file
  // created for its owner alone is not readable by others; the owner can
  // always read it, and without the owner-write bit it is read-only.
  mode_t mode = (mode_t)((Int_val(perm) & 0777) | 0400);
  int fd = open(n.buf, oflags | O_LARGEFILE, mode);
  if (fd == -1) unix_raise_errno("open", path);
  return unix_wrap_handle(fd);
}

// The platform layer forgets the descriptor's mode with it.
Value unix_close(Value fd) {
  if (Rt_fd::close(Handle_val(fd)) == -1) unix_raise_errno("close", 0);
  return Val_unit;
}

Value unix_read(Value fd, Value buf, Value ofs, Value len) {
  char buffer[UNIX_BUFFER_SIZE];
  DOVOparam1(buf);  // a signal handler may run, and collect, on leaving
  intnat n = Long_val(len);
  if (n > UNIX_BUFFER_SIZE) n = UNIX_BUFFER_SIZE;
  int h = Handle_val(fd);
  ssize_t got;
  int err;
  do {
    dovo_enter_blocking_section();
    got = read(h, buffer, n);
    err = errno;
    dovo_leave_blocking_section();
  } while (got == -1 && err == EINTR);
  if (got == -1) unix_raise_syserr(err, "read", 0);
  memcpy(&Byte(buf, Long_val(ofs)), buffer, got);
  DOVOreturn(Val_long(got));
}

// Writes from the string at the offset, a buffer at a time; with `once`
// only the first pass. Returns the bytes written.
static intnat write_passes(Value fd, Value buf, intnat ofs, intnat len, bool once,
                           const char* cmdname) {
  char buffer[UNIX_BUFFER_SIZE];
  DOVOparam1(buf);  // a signal handler may run, and collect, on leaving
  int h = Handle_val(fd);
  intnat total = 0;
  while (len > 0) {
    intnat n = len > UNIX_BUFFER_SIZE ? UNIX_BUFFER_SIZE : len;
    memcpy(buffer, &Byte(buf, ofs), n);
    ssize_t put;
    int err;
    do {
      dovo_enter_blocking_section();
      put = write(h, buffer, n);
      err = errno;
      dovo_leave_blocking_section();
    } while (put == -1 && err == EINTR);
    if (put == -1) {
      // Bytes already written are reported, not lost, when a non-blocking
      // descriptor fills up.
      if (err == EAGAIN && total > 0) break;
      unix_raise_syserr(err, cmdname, 0);
    }
    total += put;
    ofs += put;
    len -= put;
    if (once) break;
  }
  DOVOreturnT(intnat, total);
}

Value unix_write(Value fd, Value buf, Value ofs, Value len) {
  return Val_long(write_passes(fd, buf, Long_val(ofs), Long_val(len), false, "write"));
}

Value unix_single_write(Value fd, Value buf, Value ofs, Value len) {
  return Val_long(write_passes(fd, buf, Long_val(ofs), Long_val(len), true, "single_write"));
}

Value unix_lseek(Value fd, Value ofs, Value cmd) {
  off64_t r = lseek64(Handle_val(fd), (off64_t)Long_val(ofs), seek_commands[Int_val(cmd)]);
  if (r == -1) unix_raise_errno("lseek", 0);
  if (r > Max_long) unix_raise_syserr(EOVERFLOW, "lseek", 0);
  return Val_long(r);
}

Value unix_lseek_64(Value fd, Value ofs, Value cmd) {
  int64_t o;
  o = Int64_val(ofs);
  off64_t r = lseek64(Handle_val(fd), o, seek_commands[Int_val(cmd)]);
  if (r == -1) unix_raise_errno("lseek", 0);
  return dovo_copy_int64(r);
}

static Value channel_of_descr(Value fd, bool output) {
  if (fcntl(Handle_val(fd), F_GETFD) == -1) unix_raise_errno("channel_of_descr", 0);
  Channel* ch = output ? dovo_open_descriptor_out(Handle_val(fd)) : dovo_open_descriptor_in(Handle_val(fd));
  if (Descr_kind_val(fd) == KIND_SOCKET) ch->flags |= DOVO_CHANNEL_SOCKET;
  return dovo_alloc_channel(ch);
}

Value unix_inchannel_of_filedescr(Value fd) { return channel_of_descr(fd, false); }
Value unix_outchannel_of_filedescr(Value fd) { return channel_of_descr(fd, true); }

Value unix_filedescr_of_channel(Value vchan) {
  Channel* ch = Channel_val(vchan);
  if (ch->fd == -1) unix_raise_syserr(EBADF, "descr_of_channel", 0);
  return (ch->flags & DOVO_CHANNEL_SOCKET) ? unix_wrap_socket(ch->fd) : unix_wrap_handle(ch->fd);
}

Value unix_dup(Value fd) {
  int r = dup(Handle_val(fd));
  if (r == -1) unix_raise_errno("dup", 0);
  return Descr_kind_val(fd) == KIND_SOCKET ? unix_wrap_socket(r) : unix_wrap_handle(r);
}

Value unix_dup2(Value fd1, Value fd2) {
  if (dup2(Handle_val(fd1), Handle_val(fd2)) == -1) unix_raise_errno("dup2", 0);
  Descr_kind_val(fd2) = Descr_kind_val(fd1);
  return Val_unit;
}

static Value set_cloexec(Value fd, bool on, const char* cmdname) {
  int h = Handle_val(fd);
  int f = fcntl(h, F_GETFD);
  if (f == -1 || fcntl(h, F_SETFD, on ? f | FD_CLOEXEC : f & ~FD_CLOEXEC) == -1)
    unix_raise_errno(cmdname, 0);
  return Val_unit;
}

Value unix_set_close_on_exec(Value fd) { return set_cloexec(fd, true, "set_close_on_exec"); }
Value unix_clear_close_on_exec(Value fd) { return set_cloexec(fd, false, "clear_close_on_exec"); }

static Value set_nonblock(Value fd, bool on, const char* cmdname) {
  int h = Handle_val(fd);
  int f = fcntl(h, F_GETFL);
  if (f == -1 || fcntl(h, F_SETFL, on ? f | O_NONBLOCK : f & ~O_NONBLOCK) == -1)
    unix_raise_errno(cmdname, 0);
  return Val_unit;
}

Value unix_set_nonblock(Value fd) { return set_nonblock(fd, true, "unix_set_nonblock"); }
Value unix_clear_nonblock(Value fd) { return set_nonblock(fd, false, "unix_clear_nonblock"); }

// The region starts at byte 0; a span of 0 covers the file's present size.
// Commands: F_ULOCK, F_LOCK, F_TLOCK, F_TEST, F_RLOCK, F_TRLOCK.
Value unix_lockf(Value fd, Value cmd, Value span) {
  int h = Handle_val(fd);
  int c = Int_val(cmd);
  if (c < 0 || c > 5) unix_raise_syserr(EINVAL, "lockf", 0);
  off64_t len = (uint32_t)Long_val(span);
  if (len == 0) {
    struct stat64 st;
    if (fstat64(h, &st) == -1) unix_raise_errno("lockf", 0);
    len = (uint32_t)st.st_size;
  }
  struct flock64 l;
  memset(&l, 0, sizeof l);
  l.l_whence = SEEK_SET;
  l.l_start = 0;
  l.l_len = len;
  static const short types[] = {F_UNLCK, F_WRLCK, F_WRLCK, F_WRLCK, F_RDLCK, F_RDLCK};
  static const bool waits[] = {false, true, false, false, true, false};
  l.l_type = types[c];
  int r;
  int err;
  do {
    if (waits[c]) dovo_enter_blocking_section();
    r = fcntl(h, waits[c] ? F_SETLKW64 : F_SETLK64, &l);
    err = errno;
    if (waits[c]) dovo_leave_blocking_section();
  } while (r == -1 && err == EINTR);
  if (r == -1) unix_raise_syserr(EACCES, "lockf", 0);
  if (c == 3) {
    l.l_type = F_UNLCK;
    fcntl(h, F_SETLK64, &l);
  }
  return Val_unit;
}

Value unix_stat(Value path) { return do_stat(path, false, true); }
Value unix_lstat(Value path) { return do_stat(path, false, false); }
Value unix_fstat(Value fd) { return do_fstat(fd, false); }
Value unix_stat_64(Value path) { return do_stat(path, true, true); }
Value unix_lstat_64(Value path) { return do_stat(path, true, false); }
Value unix_fstat_64(Value fd) { return do_fstat(fd, true); }

// A terminal, by the system's own test: other character devices (the null
// device among them) are not terminals.
Value unix_isatty(Value fd) {
  struct stat64 st;
  if (fstat64(Handle_val(fd), &st) == -1) unix_raise_errno("fstat", 0);
  return Val_bool(isatty(Handle_val(fd)));
}

Value unix_unlink(Value path) {
  native_name n;
  to_native(path, "unlink", n);
  if (unlink(n.buf) == -1) unix_raise_errno("unlink", path);
  return Val_unit;
}

Value unix_rename(Value from, Value to) {
  native_name a, b;
  to_native(from, "rename", a);
  to_native(to, "rename", b);
  if (rename(a.buf, b.buf) == -1) unix_raise_errno("rename", from);
  return Val_unit;
}

Value unix_link(Value existing, Value newname) {
  native_name a, b;
  to_native(existing, "link", a);
  to_native(newname, "link", b);
  if (link(a.buf, b.buf) == -1) unix_raise_errno("link", newname);
  return Val_unit;
}

Value unix_chmod(Value path, Value perm) {
  native_name n;
  to_native(path, "chmod", n);
  if (chmod(n.buf, Int_val(perm)) == -1) unix_raise_errno("chmod", path);
  return Val_unit;
}

// R_OK, W_OK, X_OK (tested as read), F_OK.
Value unix_access(Value path, Value perms) {
  static const int modes[] = {R_OK, W_OK, R_OK, F_OK};
  native_name n;
  to_native(path, "access", n);
  if (access(n.buf, dovo_convert_flag_list(perms, modes)) == -1) unix_raise_errno("access", path);
  return Val_unit;
}

Value unix_utimes(Value path, Value atime, Value mtime) {
  native_name n;
  to_native(path, "utimes", n);
  double a = Double_val(atime), m = Double_val(mtime);
  if (!time_in_range(a) || !time_in_range(m)) unix_raise_syserr(EINVAL, "utimes", path);
  int r;
  if (a == 0.0 && m == 0.0) {
    r = utime(n.buf, nullptr);
  } else {
    struct utimbuf t;
    t.actime = (time_t)a;
    t.modtime = (time_t)m;
    r = utime(n.buf, &t);
  }
  if (r == -1) unix_raise_errno("utimes", path);
  return Val_unit;
}

Value unix_mkdir(Value path, Value perm) {
  native_name n;
  to_native(path, "mkdir", n);
  // The owner keeps full access; group and others get what was asked for.
  if (mkdir(n.buf, (mode_t)((Int_val(perm) & 0777) | 0700)) == -1) unix_raise_errno("mkdir", path);
  return Val_unit;
}

Value unix_rmdir(Value path) {
  native_name n;
  to_native(path, "rmdir", n);
  if (rmdir(n.buf) == -1) unix_raise_errno("rmdir", path);
  return Val_unit;
}

Value unix_chdir(Value path) {
  native_name n;
  to_native(path, "chdir", n);
  if (chdir(n.buf) == -1) unix_raise_errno("chdir", path);
  return Val_unit;
}

Value unix_getcwd(Value unit) {
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf) == nullptr) unix_raise_errno("getcwd", 0);
  return dovo_copy_string(buf);
}

// (pattern) → (first name, search): the pattern is a directory followed by
// a separator and "*.*", which lists every entry; End_of_file when the
// directory has none.
Value unix_findfirst(Value pattern) {
  native_name n;
  to_native(pattern, "opendir", n);
  size_t len = strlen(n.buf);
  if (len >= 3 && strcmp(n.buf + len - 3, "*.*") == 0) {
    len -= 3;
    if (len > 1 && n.buf[len - 1] == '/') len--;
    n.buf[len] = 0;
    if (len == 0) strcpy(n.buf, ".");
  }
  int slot = 0;
  while (slot < max_searches && searches[slot] != nullptr) slot++;
  if (slot == max_searches) unix_raise_syserr(EMFILE, "opendir", 0);
  DIR* d = opendir(n.buf);
  if (d == nullptr) unix_raise_errno("opendir", 0);
  const char* first = next_name(d);
  if (first == nullptr) {
    int err = errno;
    closedir(d);
    if (err != 0) unix_raise_syserr(err, "opendir", 0);
    dovo_raise_end_of_file();
  }
  searches[slot] = d;
  Value name = dovo_copy_string(first);
  DOVOparam1(name);
  Value res = dovo_alloc_small(2, 0);
  Field(res, 0) = name;
  Field(res, 1) = Val_int(slot + 1);
  DOVOreturn(res);
}

Value unix_findnext(Value h) {
  DIR* d = search_of(h, "readdir");
  const char* name = next_name(d);
  if (name == nullptr) {
    if (errno != 0) unix_raise_errno("readdir", 0);
    dovo_raise_end_of_file();
  }
  return dovo_copy_string(name);
}

Value unix_findclose(Value h) {
  DIR* d = search_of(h, "closedir");
  searches[Long_val(h) - 1] = nullptr;
  if (closedir(d) == -1) unix_raise_errno("closedir", 0);
  return Val_unit;
}

}  // extern "C"
