/*
 * Defines foo, which takes no arguments and returns 42.
 */
#include <stdio.h>
int foo(void) { return 42; }
