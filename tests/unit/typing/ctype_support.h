// Shared fixture of the type-algebra tests: a reader of type expressions, a
// phrase started at a level past every identifier made so far, and the
// compiler flags the algebra reads put back after each test.
#pragma once

#include <pthread.h>

#include <gtest/gtest.h>

#include "tests/unit/typing/support.h"
#include "tests/unit/typing/type_reader.h"
#include "utils/clflags.h"

namespace ctype_test {

using namespace Types;
using Type_reader::reader;

struct Algebra : typing_test::Typing_test {
  reader r;
  void SetUp() override {
    Type_reader::start_phrase();
    // The environment of the last expansion belongs to an earlier test, and
    // its address may be reused by this one's.
    Ctype::previous_env = nullptr;
    Clflags::recursive_types = false;
    Clflags::classic = false;
    Clflags::principal = false;
  }
  void TearDown() override {
    Clflags::recursive_types = false;
    Clflags::classic = false;
    Clflags::principal = false;
    Ctype::universal_pairs.clear();
  }
  type_expr* repr(type_expr* t) { return Btype::representative(t); }
};

// Runs f on a thread with the compiler's stack size (the driver's 256 MB).
inline void with_compiler_stack(void (*f)()) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256u << 20);
  pthread_t t;
  ASSERT_EQ(pthread_create(
                &t, &attr, [](void* p) -> void* { ((void (*)())p)(); return nullptr; },
                reinterpret_cast<void*>(f)),
            0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace ctype_test
