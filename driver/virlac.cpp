// The virlac program.
#include "driver/main.h"
#include "driver/optmain.h"
#include "driver/process_entry.h"

// Exceptions escaping Main::main go to Optmain::fatal_uncaught, as in virlaopt.
int main(int argc, char** argv) { return Process_entry::run(argc, argv, Main::main, Optmain::fatal_uncaught); }
