// The C entry of a native program, in an object of its own: a program
// linked with "-output-obj" brings its own main, which calls
// dovo_native_main (argv) itself, and the archive's main is then not taken.
#include "runtime/dovo/sys.h"

extern "C" void dovo_native_main(char** argv);

int main(int argc, char** argv) {
  dovo_expand_command_line(&argc, &argv);
  dovo_native_main(argv);
  dovo_sys_exit(Val_int(0));
}
