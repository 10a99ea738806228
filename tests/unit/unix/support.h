// Test support for the system library's stubs: the runtime of the runtime
// primitives' tests, the library's exception registered as the compiled
// module registers it, and the outcome of a stub call as the program would
// see it (Unix_error with its error constructor, command and argument).
#pragma once

#include <string>

#include "tests/unit/runtime_prims/support.h"
#include "unix/unixsupport.h"

namespace UnixTest {

// Initialises the runtime and registers "Unix.Unix_error".
void init();

// What a stub call did. For Unix_error: the error's constructor name
// ("ENOENT", or "EUNKNOWNERR 26"), the command and the argument.
struct Outcome {
  Value result = Val_unit;
  std::string exn;  // empty when the call returned
  std::string error, cmd, arg;
  bool raised() const { return !exn.empty(); }
};

Outcome run(Value (*fn)(void*), void* ctx);

template <typename F>
Outcome call(F f) {
  return run([](void* p) -> Value { return (*(F*)p)(); }, &f);
}

// The constructor name of an error value.
std::string error_name(Value err);

using PrimsTest::of_str;
using PrimsTest::Root;
using PrimsTest::str;

// Virla lists and arrays built from C++.
Value list(std::initializer_list<Value> items);
Value string_array(std::initializer_list<std::string> items);
Value flags(std::initializer_list<int> constructors);

// A scratch directory of this test, removed by the destructor.
struct Scratch {
  std::string dir;
  Scratch();
  ~Scratch();
  std::string path(const std::string& name) const { return dir + "/" + name; }
};

}  // namespace UnixTest

// Expects a Unix_error with the error constructor, command and argument.
#define EXPECT_UNIX_ERROR(expr, err, command, argument)                  \
  do {                                                                   \
    auto unix__o = UnixTest::call([&]() -> Value { return (expr); });    \
    EXPECT_EQ(unix__o.exn, "Unix.Unix_error") << #expr;                  \
    EXPECT_EQ(unix__o.error, err) << #expr;                              \
    EXPECT_EQ(unix__o.cmd, command) << #expr;                            \
    EXPECT_EQ(unix__o.arg, argument) << #expr;                           \
  } while (0)

// Runs a stub call that must return, and gives its result.
#define UNIX_OK(expr)                                                         \
  ([&]() -> Value {                                                           \
    auto unix__o = UnixTest::call([&]() -> Value { return (expr); });         \
    EXPECT_FALSE(unix__o.raised()) << #expr << " raised " << unix__o.exn << " " \
                                   << unix__o.error << " " << unix__o.cmd;    \
    return unix__o.result;                                                    \
  }())
