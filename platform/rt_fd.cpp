// Descriptors with a mode flag each. The flags live in a small bitmap
// indexed by descriptor number; descriptors beyond it are always text.
#include "platform/rt_fd.h"

#include "platform/path.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

namespace Rt_fd {
namespace {

constexpr int max_fds = 4096;
std::atomic<unsigned char> binary_flag[max_fds];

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
  if (fd >= 0 && fd < max_fds) binary_flag[fd] = (flags & O_binary) ? 1 : 0;
  return fd;
}

int close(int fd) {
  if (fd >= 0 && fd < max_fds) binary_flag[fd] = 0;
  return ::close(fd);
}

int set_binary(int fd, bool binary) {
  if (fcntl(fd, F_GETFD) == -1) {
    errno = EBADF;
    return -1;
  }
  if (fd < 0 || fd >= max_fds) return 0;
  return binary_flag[fd].exchange(binary ? 1 : 0);
}

bool is_binary(int fd) { return fd >= 0 && fd < max_fds && binary_flag[fd] != 0; }

}  // namespace Rt_fd
