// Main: virlac's driver. It parses the command line into the settings,
// compiles each source as it is met, collects the compiled units and C
// files, then builds a library ("-a"), a pack ("-pack") or links.
#pragma once

#include <string>

namespace Main {

// Parses the process's arguments, runs the final action and exits: 0 on
// success, 2 after any reported error.
[[noreturn]] void main();

void process_file(const std::string& name);

}  // namespace Main
