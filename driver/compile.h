// Compile: virlac's pipeline for one source file. The front end's phases
// run as far as the tool-chain has them; an implementation stops after
// parsing with one error, since typing and translation are not part of the
// compiler yet, and no object file is written for it.
#pragma once

#include <string>

namespace Format {
class formatter;
}

namespace Compile {

// Config::load_path := current directory, the "-I" directories ("+threads"
// under "-thread", "+vmthreads" under "-vmthread"), the library directory
// unless "-nostdlib"; the cache of loaded interfaces is cleared.
void init_path();

void interface(Format::formatter& ppf, const std::string& sourcefile, const std::string& outputprefix);
void implementation(Format::formatter& ppf, const std::string& sourcefile, const std::string& outputprefix);
void c_file(const std::string& name);

}  // namespace Compile
