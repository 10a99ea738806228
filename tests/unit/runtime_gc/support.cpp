/*
 * Lets the tests catch raises, run C functions as closures, capture stderr and compare value
 * graphs as text. A raise records its name in last_exn and jumps through trap, which catch_raise
 * sets; with no trap the process aborts. make_closure and dovo_callback share one function table.
 * begin_capture must be followed by read_captured, which closes both descriptors.
 */
#include "tests/unit/runtime_gc/support.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <unordered_map>
#include <vector>

namespace GcTest {

std::string last_exn;
jmp_buf* trap = nullptr;
static bool initialised = false;

void init() {
  if (initialised) return;
  initialised = true;
  dovo_init_custom_operations();
  dovo_init_gc(Minor_heap_def, Init_heap_def, Heap_chunk_def, Percent_free_def, Max_percent_free_def);
}

bool stress() { return dovo_gc_stress != 0; }

static std::vector<TestFn> functions;

Value make_closure(TestFn fn, Value env) {
  // env is a root here because the allocation below may run a collection that moves it. The
  // closure's index stays valid since the table only grows.
  DOVOparam1(env);
  DOVOlocal1(c);
  functions.push_back(fn);
  c = dovo_alloc_small(2, Closure_tag);
  Field(c, 0) = Val_int((intnat)functions.size() - 1);
  Field(c, 1) = env;
  DOVOreturn(c);
}

namespace {

struct Snap {
  std::unordered_map<Value, int> seen;
  std::string out;

  void word(uintptr_t w) {
    char buf[16];
    snprintf(buf, sizeof buf, "%lx,", (unsigned long)w);
    out += buf;
  }

  // Numbers each block when first met, before its fields are walked, so cycles end. A pair whose
  // fields both hold one block around Val_int(1) gives b0,2,(b0,1,(i3,)@1,).
  void go(Value v) {
    for (;;) {
      if (Is_long(v)) {
        out += "i";
        word((uintptr_t)v);
        return;
      }
      if (!Is_in_value_area(v)) {
        out += "p";
        word((uintptr_t)v);
        return;
      }
      if (Tag_val(v) == Forward_tag) {
        v = Forward_val(v);
        continue;
      }
      break;
    }
    // Steps back to the enclosing block before the lookup, so inner and outer pointers to one
    // closure share a number.
    if (Tag_val(v) == Infix_tag) {
      out += "x";
      word(Infix_offset_val(v));
      go(v - Infix_offset_val(v));
      return;
    }
    auto it = seen.find(v);
    if (it != seen.end()) {
      out += "@";
      word((uintptr_t)it->second);
      return;
    }
    seen.emplace(v, (int)seen.size());
    tag_t t = Tag_val(v);
    mlsize_t sz = Wosize_val(v);
    out += "b";
    word(t);
    word(sz);
    if (t == Custom_tag) {
      out += Custom_ops_val(v)->identifier;
      for (mlsize_t i = 1; i < sz; i++) word((uintptr_t)Field(v, i));
      return;
    }
    if (t >= No_scan_tag) {
      for (mlsize_t i = 0; i < sz; i++) word((uintptr_t)Field(v, i));
      return;
    }
    out += "(";
    for (mlsize_t i = 0; i < sz; i++) {
      Value f = Field(v, i);
      // An infix header is odd and looks like an integer. An integer with the same low byte also
      // lands here, but its whole word is written, so no difference is lost.
      if (t == Closure_tag && Is_long(f) && Tag_hd((BlockHeader)f) == Infix_tag) {
        out += "h";
        word((uintptr_t)f);
        continue;
      }
      go(f);
    }
    out += ")";
  }
};

}  // namespace

std::string snapshot(Value v) {
  Snap s;
  s.go(v);
  return s.out;
}

void expect_heap_ok(const char* where) { EXPECT_EQ(dovo_verify_heap_count(where), 0) << where; }

int begin_capture(int* saved) {
  fflush(stderr);
  char name[] = "/tmp/gc_test_stderrXXXXXX";
  int fd = mkstemp(name);
  unlink(name);
  *saved = dup(2);
  dup2(fd, 2);
  return fd;
}

std::string read_captured(int fd, int saved) {
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string s;
  // Writes through descriptor 2 moved the offset that fd shares with it.
  lseek(fd, 0, SEEK_SET);
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, (size_t)n);
  close(fd);
  return s;
}

}  // namespace GcTest

// The runtime services the memory manager calls, as the tests want them.
extern "C" {

[[noreturn]] void dovo_raise_out_of_memory(void) {
  GcTest::last_exn = "Out_of_memory";
  if (GcTest::trap == nullptr) abort();
  longjmp(*GcTest::trap, 1);
}

[[noreturn]] void dovo_invalid_argument(const char* msg) {
  GcTest::last_exn = std::string("Invalid_argument(") + msg + ")";
  if (GcTest::trap == nullptr) abort();
  longjmp(*GcTest::trap, 1);
}

Value dovo_callback(Value closure, Value arg) {
  return GcTest::functions[(size_t)Long_val(Field(closure, 0))](closure, arg);
}

}  // extern "C"
