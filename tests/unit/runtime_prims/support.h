// Test support for the runtime primitives: one initialised runtime (heap,
// atoms, predefined exceptions) and a way to call C code that may raise.
#pragma once

#include <string>

#include "runtime/dovo/alloc.h"
#include "runtime/dovo/fail.h"
#include "runtime/dovo/memory.h"

namespace PrimsTest {

void init();

// What a call raised: the exception's name and its string argument, or
// empty strings when it returned.
struct Outcome {
  Value result = Val_unit;
  std::string exn;
  std::string arg;
  bool raised() const { return !exn.empty(); }
};

// Calls fn(ctx) with a raise point of its own. fn must hold no object with
// a destructor across a call that can raise.
Outcome run(Value (*fn)(void*), void* ctx);

// The same for a lambda without captures of destructible objects.
template <typename F>
Outcome call(F f) {
  return run([](void* p) -> Value { return (*(F*)p)(); }, &f);
}

Value str(const std::string& s);

// A value kept alive and up to date across collections (a global root).
struct Root {
  Value v;
  explicit Root(Value x = Val_unit) : v(x) { dovo_register_global_root(&v); }
  ~Root() { dovo_remove_global_root(&v); }
  Root(const Root&) = delete;
  Root& operator=(Value x) {
    v = x;
    return *this;
  }
  operator Value() const { return v; }
};
std::string of_str(Value v);

}  // namespace PrimsTest

#define EXPECT_RAISES(expr, name, argument)                          \
  do {                                                               \
    auto dovo__o = PrimsTest::call([&]() -> Value { return (expr); }); \
    EXPECT_EQ(dovo__o.exn, name) << #expr;                           \
    EXPECT_EQ(dovo__o.arg, argument) << #expr;                       \
  } while (0)
