// The process entry of virlaopt. The compiler recurses over the source's
// nesting, so it runs on a thread with a 256 MB stack; an exception that
// escapes it ends the process as an uncaught exception does.
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "driver/optmain.h"
#include "utils/arg.h"

namespace {

constexpr size_t compiler_stack_size = 256u << 20;

void* run_compiler(void*) {
  try {
    Optmain::main();
  } catch (...) {
    Optmain::fatal_uncaught(std::current_exception());
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  Arg::set_argv(argc, argv);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_t thread;
  int rc = pthread_attr_setstacksize(&attr, compiler_stack_size);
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
