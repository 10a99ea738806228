// The virlarun program: hands its argument vector to the runtime library.

#include "runtime/dovo/startup.h"
#include "runtime/dovo/sys.h"

int main(int argc, char** argv) {
  dovo_expand_command_line(&argc, &argv);
  dovo_main(argv);
  return 0;
}
