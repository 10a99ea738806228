/*
 * Prints the result of foo, which must be linked in from elsewhere.
 */
#include <stdio.h>
int foo(void);
int main(void) { printf("foo = %d\n", foo()); return 0; }
