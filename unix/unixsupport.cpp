// The error model, descriptor blocks and conversions shared by the stubs.

#include "unix/unixsupport.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "runtime/dovo/callback.h"

// The library's number of each constant constructor, in constructor order.
const int unix_error_table[UNIX_ERROR_COUNT] = {
    7,      13,     11,     9,      16,     10,     36,     33,     17,     14,
    27,     4,      22,     5,      21,     24,     31,     38,     23,     19,
    2,      8,      39,     12,     28,     40,     20,     41,     25,     6,
    1,      32,     34,     30,     29,     3,      18,     -10035, -10036, -10037,
    -10038, -10039, -10040, -10041, -10042, -10043, -10044, -10045, -10046, -10047,
    -10048, -10049, -10050, -10051, -10052, -10053, -10054, -10055, -10056, -10057,
    -10058, -10059, -10060, -10061, -10064, -10065, -10062, -534};

namespace {

// The Linux errno that each constructor stands for, in constructor order.
// EWOULDBLOCK is EAGAIN on Linux: the first entry, EAGAIN, takes it.
const int linux_errno_table[UNIX_ERROR_COUNT] = {
    E2BIG,        EACCES,          EAGAIN,          EBADF,        EBUSY,
    ECHILD,       EDEADLK,         EDOM,            EEXIST,       EFAULT,
    EFBIG,        EINTR,           EINVAL,          EIO,          EISDIR,
    EMFILE,       EMLINK,          ENAMETOOLONG,    ENFILE,       ENODEV,
    ENOENT,       ENOEXEC,         ENOLCK,          ENOMEM,       ENOSPC,
    ENOSYS,       ENOTDIR,         ENOTEMPTY,       ENOTTY,       ENXIO,
    EPERM,        EPIPE,           ERANGE,          EROFS,        ESPIPE,
    ESRCH,        EXDEV,           EWOULDBLOCK,     EINPROGRESS,  EALREADY,
    ENOTSOCK,     EDESTADDRREQ,    EMSGSIZE,        EPROTOTYPE,   ENOPROTOOPT,
    EPROTONOSUPPORT, ESOCKTNOSUPPORT, EOPNOTSUPP,   EPFNOSUPPORT, EAFNOSUPPORT,
    EADDRINUSE,   EADDRNOTAVAIL,   ENETDOWN,        ENETUNREACH,  ENETRESET,
    ECONNABORTED, ECONNRESET,      ENOBUFS,         EISCONN,      ENOTCONN,
    ESHUTDOWN,    ETOOMANYREFS,    ETIMEDOUT,       ECONNREFUSED, EHOSTDOWN,
    EHOSTUNREACH, ELOOP,           EOVERFLOW};

// Position of a library number, not of a Linux errno, in the constructor order; -1 tells
// unix_error_of_code to build an unknown-error block instead.
int error_index(int number) {
  for (int i = 0; i < UNIX_ERROR_COUNT; i++)
    if (unix_error_table[i] == number) return i;
  return -1;
}

// The exception's identity, found once under its registered name.
const Value* unix_error_exn = nullptr;

// Orders by handle alone and as unsigned, so a handle of -1 sorts after the valid ones. The kind
// plays no part: two blocks for the same descriptor are equal.
int descriptor_compare(Value v1, Value v2) {
  uint32_t h1 = (uint32_t)Handle_val(v1), h2 = (uint32_t)Handle_val(v2);
  return h1 == h2 ? 0 : h1 < h2 ? -1 : 1;
}

// Uses the same handle as the comparison, so equal descriptors hash alike.
intnat descriptor_hash(Value v) { return Handle_val(v); }

Value alloc_descriptor(int fd, int kind) {
  Value res = dovo_alloc_custom(&unix_descriptor_ops, sizeof(struct unix_descriptor), 0, 1);
  Descr_val(res)->handle = fd;
  Descr_val(res)->kind = kind;
  Descr_val(res)->crt_fd = fd;
  return res;
}

}  // namespace

// The table supplies only comparison and hashing. Nothing in it closes the system descriptor, so
// losing the last block for one leaves it open.
CustomOperations unix_descriptor_ops = {"_handle", nullptr, descriptor_compare,
                                        descriptor_hash, nullptr, nullptr};

// The two tables run in parallel, so a match in one gives the index into the other: Linux
// ENOTEMPTY, 39, sits at index 27 and becomes 41. An errno without a constructor, such as ETXTBSY,
// 26, passes through unchanged.
int unix_error_number_of_errno(int err) {
  for (int i = 0; i < UNIX_ERROR_COUNT; i++)
    if (linux_errno_table[i] == err) return unix_error_table[i];
  return err;
}

// dflt is itself an index, returned without a check against count.
Value unix_constant_index(int v, const int* table, int count, int dflt) {
  for (int i = 0; i < count; i++)
    if (table[i] == v) return Val_int(i);
  return Val_int(dflt);
}

// Number 2 gives the constant constructor 20, while 26, which has no entry, gives a one-field
// block holding 26.
Value unix_error_of_code(int number) {
  int i = error_index(number);
  if (i >= 0) return Val_int(i);
  Value err = dovo_alloc_small(1, 0);
  Field(err, 0) = Val_int(number);
  return err;
}

void unix_raise_error(int number, const char* cmdname, Value arg) {
  Value res;
  Value name = Val_unit, err = Val_unit;
  // A plain 0 must not be registered as a heap value, so it is replaced by unit first and by an
  // empty string once the roots are in place.
  bool no_arg = arg == 0;
  if (no_arg) arg = Val_unit;
  DOVOparam1(arg);
  DOVOxparam2(name, err);
  if (unix_error_exn == nullptr) {
    unix_error_exn = dovo_named_value("Unix.Unix_error");
    if (unix_error_exn == nullptr)
      dovo_invalid_argument("Exception Unix.Unix_error not initialized, please link unix.zva");
  }
  if (no_arg) arg = dovo_alloc_string(0);
  name = dovo_copy_string(cmdname);
  err = unix_error_of_code(number);
  // Allocated last, after everything it will hold, so no further allocation comes between creating
  // the block and filling its fields.
  res = dovo_alloc_small(4, 0);
  Field(res, 0) = *unix_error_exn;
  Field(res, 1) = err;
  Field(res, 2) = name;
  Field(res, 3) = arg;
  // The raise never reaches a DOVOreturn, so the local roots have to be released by hand before
  // it.
  DOVOdrop();
  dovo_raise(res);
}

void unix_raise_syserr(int err, const char* cmdname, Value arg) {
  unix_raise_error(unix_error_number_of_errno(err), cmdname, arg);
}

// Reads errno at the moment of the call, so nothing that may change errno should run between the
// failed system call and this one.
void unix_raise_errno(const char* cmdname, Value arg) { unix_raise_syserr(errno, cmdname, arg); }

Value unix_wrap_handle(int fd) { return alloc_descriptor(fd, KIND_HANDLE); }
Value unix_wrap_socket(int fd) { return alloc_descriptor(fd, KIND_SOCKET); }

// Any failure of the query, even for a descriptor that is not open, yields KIND_HANDLE; the probe
// reports nothing and may overwrite errno.
Value unix_wrap_any_handle(int fd) {
  int type;
  socklen_t len = sizeof type;
  bool socket = getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0;
  return alloc_descriptor(fd, socket ? KIND_SOCKET : KIND_HANDLE);
}

// strlen stops at the first NUL, so a string of length 3 with a NUL in the middle measures 1 and
// is rejected.
void unix_check_path(Value s, const char* cmdname) {
  if (strlen(String_val(s)) != dovo_string_length(s)) unix_raise_syserr(EINVAL, cmdname, s);
}

char** unix_cstring_array(Value arr, const char* cmdname, Value arg) {
  mlsize_t n = Wosize_val(arr);
  // All strings are checked before the array is allocated, because a raise after that point would
  // leak it.
  for (mlsize_t i = 0; i < n; i++)
    if (strlen(String_val(Field(arr, i))) != dovo_string_length(Field(arr, i)))
      unix_raise_syserr(EINVAL, cmdname, arg);
  char** res = (char**)dovo_stat_alloc((n + 1) * sizeof(char*));
  // The pointers lead into the heap strings themselves, not into copies, so the array is usable
  // only while those strings stay where they are.
  for (mlsize_t i = 0; i < n; i++) res[i] = String_val(Field(arr, i));
  res[n] = nullptr;
  return res;
}

Value unix_startup(Value unit) { return Val_unit; }
Value unix_cleanup(Value unit) { return Val_unit; }

// Constant constructors go through the Linux table, since the library's numbers differ from what
// strerror expects: ENOTEMPTY is 41 here but 39 on Linux. A positive number in a block is already
// a Linux errno; a negative one has no system text and gets the generic message.
Value unix_error_message(Value err) {
  int number = Is_block(err) ? Int_val(Field(err, 0)) : unix_error_table[Int_val(err)];
  int sys = -1;
  if (Is_long(err)) sys = linux_errno_table[Int_val(err)];
  else if (number > 0) sys = number;
  if (sys > 0) return dovo_copy_string(strerror(sys));
  char buf[64];
  snprintf(buf, sizeof buf, "unknown error #%d", number);
  return dovo_copy_string(buf);
}

Value unix_descr_of_fd(Value fd) { return unix_wrap_any_handle(Int_val(fd)); }
