// Signal actions through sigaction. The handler that the runtime installs
// takes runtime signal numbers; one trampoline per process translates the
// host number it receives.
#include "platform/rt_signal.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

namespace Rt_signal {
namespace {

constexpr int nsig = 23;
// Runtime number -> host number (-1: none).
constexpr int host_of[nsig] = {-1, -1, SIGINT, -1, SIGILL, -1, -1, -1, SIGFPE, -1, -1, SIGSEGV,
                               -1, -1, -1, SIGTERM, -1, -1, -1, -1, -1, -1, SIGABRT};

void (*volatile runtime_handler)(int) = nullptr;

void trampoline(int host) {
  int s = from_host(host);
  void (*h)(int) = runtime_handler;
  if (s >= 0 && h != nullptr) h(s);
}

}  // namespace

int to_host(int s) { return s >= 0 && s < nsig ? host_of[s] : -1; }

int from_host(int host) {
  for (int s = 0; s < nsig; s++)
    if (host_of[s] == host) return s;
  return -1;
}

int set_action(int s, int action, void (*handler)(int)) {
  int host = to_host(s);
  if (host < 0) {
    errno = EINVAL;
    return -1;
  }
  struct sigaction sa, old;
  memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  if (action == 2) {
    runtime_handler = handler;
    sa.sa_handler = trampoline;
  } else {
    sa.sa_handler = action == 1 ? SIG_IGN : SIG_DFL;
  }
  if (sigaction(host, &sa, &old) != 0) return -1;
  if (old.sa_handler == trampoline) return 2;
  return old.sa_handler == SIG_IGN ? 1 : 0;
}

int raise(int s) {
  int host = to_host(s);
  if (host < 0) {
    errno = EINVAL;
    return -1;
  }
  // Sent to the process, not to the calling thread: the runtime's helper
  // threads block every signal, and the program's thread must receive it.
  return kill(getpid(), host);
}

void ignore_sigpipe() { signal(SIGPIPE, SIG_IGN); }

void set_double_precision() {
#if defined(__i386__) || defined(__x86_64__)
  unsigned short cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  cw = (unsigned short)((cw & ~0x0300) | 0x0200);  // precision control: 53 bits
  __asm__ volatile("fldcw %0" : : "m"(cw));
#endif
}

bool start_thread(void* (*body)(void*), void* arg) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pthread_t t;
  int rc = pthread_create(&t, nullptr, body, arg);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (rc != 0) return false;
  pthread_detach(t);
  return true;
}

}  // namespace Rt_signal
