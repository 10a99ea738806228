/* The C stub of the "stub" fixture, linked into a custom runtime: 2n on a
   tagged integer. */
#include <stdint.h>

intptr_t virlactest_twice(intptr_t v) { return ((v >> 1) * 2) << 1 | 1; }
