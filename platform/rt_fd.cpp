// Descriptors with a mode flag each. The flags live in a bitmap indexed by
// descriptor number, as large as the kernel's usual ceiling on descriptors
// (descriptors beyond it are always text).
#include "platform/rt_fd.h"

#include "platform/path.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace Rt_fd {
namespace {

constexpr int max_fds = 1 << 20;
std::atomic<uint32_t> binary_bits[max_fds / 32];

// Sets or clears the flag of fd; returns its previous value.
int exchange_flag(int fd, bool binary) {
  uint32_t bit = (uint32_t)1 << (fd % 32);
  std::atomic<uint32_t>& w = binary_bits[fd / 32];
  uint32_t old = binary ? w.fetch_or(bit) : w.fetch_and(~bit);
  return (old & bit) != 0;
}

int posix_flags(int flags) {
  int f = (flags & O_rdwr) ? O_RDWR : (flags & O_wronly) ? O_WRONLY : O_RDONLY;
  if (flags & O_append) f |= O_APPEND;
  if (flags & O_creat) f |= O_CREAT;
  if (flags & O_trunc) f |= O_TRUNC;
  if (flags & O_excl) f |= O_EXCL;
  return f | O_CLOEXEC;
}

}  // namespace

bool native_path(const char* name, char* buf, size_t size) {
  if (Platform::native_path(name, buf, size)) return true;
  errno = ENAMETOOLONG;
  return false;
}

int open(const char* name, int flags, int perm) {
  char path[4096];
  if (!native_path(name, path, sizeof path)) return -1;
  int fd = ::open(path, posix_flags(flags), perm);
  if (fd >= 0 && fd < max_fds) exchange_flag(fd, (flags & O_binary) != 0);
  return fd;
}

int close(int fd) {
  if (fd >= 0 && fd < max_fds) exchange_flag(fd, false);
  return ::close(fd);
}

int set_binary(int fd, bool binary) {
  if (fcntl(fd, F_GETFD) == -1) {
    errno = EBADF;
    return -1;
  }
  if (fd < 0 || fd >= max_fds) return 0;
  return exchange_flag(fd, binary);
}

bool is_binary(int fd) {
  return fd >= 0 && fd < max_fds && (binary_bits[fd / 32].load() >> (fd % 32) & 1) != 0;
}

}  // namespace Rt_fd
