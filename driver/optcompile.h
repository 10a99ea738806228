// The native compiler's pipeline for one source file: load path and per-unit
// state, reading (through the preprocessor), then the later phases in order.
// Phases that are not part of the tool-chain yet are not run: the pipeline
// stops after the last one that is, and writes no output it cannot fill.
#pragma once

#include <string>

namespace Format {
class formatter;
}
namespace Env {
struct t;
using env = const t*;
}  // namespace Env

namespace Optcompile {

// Config::load_path := current directory, the "-I" directories, "+threads"
// under "-thread", the library directory unless "-nostdlib".
void init_path();

// Resets the identifier stamps; the initial environment, with Pervasives
// opened unless "-nopervasives" (a missing Pervasives.zvi is a fatal error).
Env::env initial_env();

// The unit name of a source: base name without extension, capitalised.
std::string unit_name_of(const std::string& sourcefile);

void interface(Format::formatter& ppf, const std::string& sourcefile, const std::string& outputprefix);
void implementation(Format::formatter& ppf, const std::string& sourcefile, const std::string& outputprefix);

// Compiles a C file; a failure ends the process with exit code 2.
void c_file(const std::string& name);

}  // namespace Optcompile
