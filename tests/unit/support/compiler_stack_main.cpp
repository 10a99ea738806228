// The main of unit tests that run the type checker's walks: the tests run on
// a thread with the compiler's stack size (the driver's 256 MB), as the
// compiler itself does, so that a walk over a deep or (in the unifier's fast
// form) cyclic graph has the depth it has in the compiler.
#include "common/sanitizer.h"
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <cstdio>

namespace {

#if defined(VIRLA_ADDRESS_SANITIZER)
// When an exception leaves deep frames, the address sanitizer clears their
// poison only up to 64 MB of stack and reports false errors after that: its
// builds give the thread less than that, which the walks the tests make at
// their depths there still fit in.
constexpr size_t stack_size = 60u << 20;
#else
constexpr size_t stack_size = 256u << 20;
#endif

struct run {
  int result = 1;
};

void* run_all(void* p) {
  static_cast<run*>(p)->result = RUN_ALL_TESTS();
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_size);
  run r;
  pthread_t t;
  if (pthread_create(&t, &attr, run_all, &r) != 0) {
    std::fprintf(stderr, "cannot start the test thread with the compiler's stack\n");
    return 1;
  }
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  return r.result;
}
