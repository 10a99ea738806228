// The process entry shared by virlaopt and virlac: the compiler runs on a
// thread with a large stack of its own, and a stack overflow or an escaping
// exception ends the process as the runtime's reports do.
#pragma once

#include <exception>

namespace Process_entry {

using program = void (*)();
using uncaught_handler = void (*)(std::exception_ptr);

// Runs main with the argument vector recorded for Arg; main ends the process
// itself. An exception escaping main goes to uncaught.
int run(int argc, char** argv, program main, uncaught_handler uncaught);

}  // namespace Process_entry
