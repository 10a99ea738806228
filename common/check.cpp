/*
 * Ends the process on a failed check, flushing stdio by hand because abort need not do it.
 */
#include "common/check.h"

#include <cstdio>
#include <cstdlib>

namespace Check {

void failed(const char* msg, const char* cond, const char* file, int line) noexcept {
  std::fflush(stdout);
  std::fprintf(stderr, "Internal check failed: %s (%s) at %s:%d\n", msg, cond, file, line);
  std::fflush(stderr);
  std::abort();
}

}  // namespace Check
