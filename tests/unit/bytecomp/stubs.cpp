// A C-stub DLL for virlac's tests: one primitive that needs nothing of the
// runtime, so the linker can open the DLL for checking in its own process.
#include <cstdint>

extern "C" {

// 2n on a tagged integer.
intptr_t virlactest_twice(intptr_t v) { return ((v >> 1) * 2) << 1 | 1; }
}
