/*
 * Flushes its first line before dovo_native_main runs, so output from another buffer cannot
 * overtake it.
 */
#include <stdio.h>

void dovo_native_main(char** argv);

int main(int argc, char** argv) {
  (void)argc;
  printf("C main first\n");
  fflush(stdout);
  dovo_native_main(argv);
  printf("back in C\n");
  return 0;
}
