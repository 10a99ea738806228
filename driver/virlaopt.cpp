// The virlaopt program.
#include "driver/optmain.h"
#include "driver/process_entry.h"
#include "typing/types/init.h"

int main(int argc, char** argv) {
  return Process_entry::run(
      argc, argv,
      [] {
        // The type modules start before the driver's main, in their fixed order.
        Typing::init_modules();
        Optmain::main();
      },
      Optmain::fatal_uncaught);
}
