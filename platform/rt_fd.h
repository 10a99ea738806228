// File descriptors for the runtime: opening with the system's open flags,
// text and binary mode as a flag per descriptor, and file names that accept
// "\\" as a separator.
//
// Both modes behave alike on this machine (no line-end translation); the
// flag only answers what the runtime asks of a descriptor's mode. Every
// descriptor starts in text mode unless it was opened with the binary flag.
// Exception-free.
#pragma once

#include <stddef.h>

namespace Rt_fd {

// The system's open flags, as the runtime's open-flag table gives them.
inline constexpr int O_wronly = 0x0001;
inline constexpr int O_rdwr = 0x0002;
inline constexpr int O_append = 0x0008;
inline constexpr int O_creat = 0x0100;
inline constexpr int O_trunc = 0x0200;
inline constexpr int O_excl = 0x0400;
inline constexpr int O_text = 0x4000;
inline constexpr int O_binary = 0x8000;

// Copies a file name into buf with every "\\" turned into "/"; false when
// it does not fit (errno ENAMETOOLONG).
bool native_path(const char* name, char* buf, size_t size);

// Opens a file with the system's flags (mapped onto POSIX) and permission;
// -1 with errno on failure.
int open(const char* name, int flags, int perm);
// Closes a descriptor and forgets its mode.
int close(int fd);

// Sets binary (true) or text mode; returns the previous mode (1 binary,
// 0 text) or -1 with errno EBADF for a descriptor that is not open.
int set_binary(int fd, bool binary);
bool is_binary(int fd);

}  // namespace Rt_fd
