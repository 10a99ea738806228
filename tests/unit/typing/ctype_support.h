// Shared fixture of the type-algebra tests: a reader of type expressions and
// a phrase started at a level past every identifier made so far.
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
  // The fixture's guard puts back every setting and cell of the algebra (the
  // last environment expanded in, the pairing of universal variables) and
  // empties the memos when the test ends.
  void SetUp() override { Type_reader::start_phrase(); }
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
