// The virlaopt program.
#include "driver/optmain.h"
#include "driver/process_entry.h"

int main(int argc, char** argv) { return Process_entry::run(argc, argv, Optmain::main, Optmain::fatal_uncaught); }
