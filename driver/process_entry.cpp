// The process entry of the compilers. A compiler recurses over the source's
// nesting, and its back end over the instructions of a sequence (a unit's
// initialisation code is as long as the unit), so it runs on a thread with a
// large stack of its own; an exception that escapes it ends the process as an
// uncaught exception does. Should even that stack run out, the fault on its
// guard area is reported as the runtime reports a stack overflow, instead of
// a crash.
//
// The stack is reserved as address space at once and its pages are touched
// only as deep as the compiler goes. A limit on the address space
// (RLIMIT_AS, "ulimit -v") counts the whole reservation, though, so under
// such a limit the stack takes a quarter of it: the rest is left to the
// heap, where a large source needs it more than it needs depth.
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>

#include "driver/process_entry.h"
#include "utils/arg.h"

namespace {

constexpr size_t largest_stack_size = 512u << 20;
constexpr size_t smallest_stack_size = 8u << 20;
constexpr size_t guard_size = 1u << 20;
constexpr size_t page_size = 4096;
constexpr size_t signal_stack_size = 64u << 10;

// The guard area below the compiler's stack, and the action that was in
// place for SIGSEGV before ours.
uintptr_t guard_low = 0, guard_high = 0;
struct sigaction previous_segv;

void on_segv(int sig, siginfo_t* info, void*) {
  uintptr_t addr = (uintptr_t)info->si_addr;
  if (addr >= guard_low && addr < guard_high) {
    static const char msg[] = "Fatal error: exception Stack_overflow\n";
    ssize_t n = write(2, msg, sizeof msg - 1);
    (void)n;
    _exit(2);
  }
  // Any other fault: the previous action, when the instruction runs again.
  sigaction(sig, &previous_segv, nullptr);
}

Process_entry::program compiler_main = nullptr;
Process_entry::uncaught_handler compiler_uncaught = nullptr;

void* run_compiler(void*) {
  static char alt[signal_stack_size];
  stack_t ss{};
  ss.ss_sp = alt;
  ss.ss_size = sizeof alt;
  sigaltstack(&ss, nullptr);
  try {
    compiler_main();
  } catch (...) {
    compiler_uncaught(std::current_exception());
  }
  return nullptr;
}

// The size of the compiler's stack: the largest, or a quarter of the address
// space the process may map when that is limited (but never less than an
// ordinary thread's stack).
size_t compiler_stack_size() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return largest_stack_size;
  rlim_t quarter = limit.rlim_cur / 4 / page_size * page_size;
  if (quarter >= largest_stack_size) return largest_stack_size;
  return quarter > smallest_stack_size ? size_t(quarter) : smallest_stack_size;
}

// Maps the compiler's stack of SIZE bytes with an inaccessible guard area
// below it.
void* map_stack(size_t size) {
  void* p = mmap(nullptr, size + guard_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  mprotect(p, guard_size, PROT_NONE);
  guard_low = (uintptr_t)p;
  guard_high = guard_low + guard_size;
  return (char*)p + guard_size;
}

}  // namespace

int Process_entry::run(int argc, char** argv, program main, uncaught_handler uncaught) {
  compiler_main = main;
  compiler_uncaught = uncaught;
  Arg::set_argv(argc, argv);
  struct sigaction sa{};
  sa.sa_sigaction = on_segv;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGSEGV, &sa, &previous_segv);

  // Every thread allocates from the process's main heap, which grows by brk
  // in steps of a hundred kilobytes or more. A heap of the compiler thread's
  // own would grow a page at a time, each step a call that waits for the
  // address space's lock, which the page supplier's fills hold for reading.
  mallopt(M_ARENA_MAX, 1);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_t thread;
  size_t stack_size = compiler_stack_size();
  void* stack = map_stack(stack_size);
  int rc = stack == nullptr ? -1 : pthread_attr_setstack(&attr, stack, stack_size);
  if (rc == 0) rc = pthread_create(&thread, &attr, run_compiler, nullptr);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // No room for the large stack: run on this thread's own.
    run_compiler(nullptr);
    return 2;
  }
  pthread_join(thread, nullptr);
  return 2;  // the compiler always ends the process itself
}
