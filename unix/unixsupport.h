// Shared support of the system library's C stubs: the error model, the
// descriptor blocks and the conversions every stub uses.
//
// The library's error numbers form one integer space: positive numbers are
// the C runtime's (the Win32 C runtime's numbering, EPERM 1 to ENOTEMPTY
// 41), negative numbers the negated socket and system codes that have no
// C-runtime number. On this machine the system reports Linux errno values;
// unix_error_number_of_errno turns one into the library's space, so every
// constructor of the error type keeps its name and position.
//
// Stubs raise with a long jump (dovo_raise): none holds an object with a
// destructor across a call that can raise.
#pragma once

#include "runtime/dovo/alloc.h"
#include "runtime/dovo/custom.h"
#include "runtime/dovo/fail.h"
#include "runtime/dovo/memory.h"
#include "runtime/dovo/mlvalues.h"

// Bytes moved per read or write call, through a stack buffer.
#define UNIX_BUFFER_SIZE 16384

// Kinds of descriptors.
#define KIND_HANDLE 0
#define KIND_SOCKET 1

// The payload of a descriptor block: the system's descriptor (a Linux file
// descriptor), its kind, and the C-runtime file number bound to it, which
// on this machine is the same descriptor.
struct unix_descriptor {
  int32_t handle;
  int32_t kind;
  int32_t crt_fd;
};

#define Descr_val(v) ((struct unix_descriptor*)Data_custom_val(v))
#define Handle_val(v) (Descr_val(v)->handle)
#define Descr_kind_val(v) (Descr_val(v)->kind)

// The constant constructors of the error type and EUNKNOWNERR's tag.
#define UNIX_ERROR_COUNT 68

DOVO_BEGIN_DECLS

extern const int unix_error_table[UNIX_ERROR_COUNT];
extern CustomOperations unix_descriptor_ops;

// A Linux errno as a number of the library's error space: the number of the
// constructor that stands for it, or the errno itself (positive) when none
// does.
int unix_error_number_of_errno(int err);
// The error value of a number of the library's space.
Value unix_error_of_code(int number);
// The tagged index of the first table entry equal to v, else the default.
Value unix_constant_index(int v, const int* table, int count, int dflt);

// Raise Unix_error (error, command, argument); arg is a string value or 0
// for the empty argument.
DOVO_NORETURN void unix_raise_error(int number, const char* cmdname, Value arg);
// The same with the library's number for the current errno.
DOVO_NORETURN void unix_raise_errno(const char* cmdname, Value arg);
// The same with a Linux errno given explicitly.
DOVO_NORETURN void unix_raise_syserr(int err, const char* cmdname, Value arg);

Value unix_wrap_handle(int fd);
Value unix_wrap_socket(int fd);
// A descriptor whose kind is found by asking the system whether fd is a
// socket.
Value unix_wrap_any_handle(int fd);

// A NULL-terminated array of C strings pointing into the heap strings of
// arr; from dovo_stat_alloc, freed by the caller with dovo_stat_free.
// Raises Unix_error (EINVAL, cmdname, arg) when a string holds a NUL.
char** unix_cstring_array(Value arr, const char* cmdname, Value arg);

// Raises Unix_error (EINVAL, cmdname, s) when the string holds a NUL byte,
// which the system would take for its end.
void unix_check_path(Value s, const char* cmdname);

// Sleeps for the duration inside the blocking section, resuming after
// signals; returns at once for a duration at or below zero.
Value unix_sleep_seconds(double seconds);

// Primitives.
Value unix_startup(Value unit);
Value unix_cleanup(Value unit);
Value unix_error_message(Value err);
Value unix_descr_of_fd(Value fd);

DOVO_END_DECLS
