// Test support for the memory manager: start-up, catching raised
// exceptions, closures made of C functions, and logical snapshots of value
// graphs that do not depend on where blocks lie.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <string>

#include "runtime/gc_internal.h"

namespace GcTest {

// Initialises the memory manager once per process with the defaults of the
// run-time parameters (VIRLA_GC_STRESS=1 selects the stress mode).
void init();
bool stress();

// The exception raised by the last caught raise: "Out_of_memory" or
// "Invalid_argument(<text>)".
extern std::string last_exn;
extern jmp_buf* trap;

// Runs f and returns the name of the exception it raised, "" when none.
// The local-roots chain is restored as the interpreter restores it.
template <class F>
std::string catch_raise(F f) {
  jmp_buf buf;
  jmp_buf* saved = trap;
  LocalRootsFrame* roots = dovo_local_roots;
  trap = &buf;
  if (setjmp(buf) == 0) {
    f();
    trap = saved;
    return "";
  }
  trap = saved;
  dovo_local_roots = roots;
  return last_exn;
}

// A closure whose code is the C function fn (called with the closure and
// the argument by dovo_callback).
typedef Value (*TestFn)(Value closure, Value arg);
Value make_closure(TestFn fn, Value env);

// A logical description of everything reachable from v: tags, sizes,
// contents and the sharing between blocks, but no addresses. Forward blocks
// are transparent and infix pointers name their offset.
std::string snapshot(Value v);

// Heap-checking shorthand: the verifier must find nothing.
void expect_heap_ok(const char* where);

// Captures what the runtime prints on stderr while f runs.
template <class F>
std::string capture_stderr(F f);

std::string read_captured(int fd, int saved);
int begin_capture(int* saved);

template <class F>
std::string capture_stderr(F f) {
  int saved;
  int fd = begin_capture(&saved);
  f();
  return read_captured(fd, saved);
}

}  // namespace GcTest
