// The native compiler's pipeline for one source file: load path and per-unit
// state, reading (through the preprocessor), then the passes of the unit's
// table in order (Pipeline), each with its dump option and its check.
// Phases that are not part of the tool-chain yet are not rows: the pipeline
// stops after the last one that is, and writes no output it cannot fill.
#pragma once

#include <span>
#include <string>

#include "driver/pipeline.h"

namespace Format {
class formatter;
}
namespace Env {
struct t;
using env = const t*;
}  // namespace Env

namespace Optcompile {

// Config::load_path := current directory, the "-I" directories, "+threads"
// under "-thread", the library directory unless "-nostdlib"; then empties the
// environment's interface cache and digest table. Run before every unit and
// before the final step.
void init_path();

// Every reset a compilation unit starts with, in this order: the load path and
// the interface cache (init_path), the current unit name, the identifier
// stamps. Nothing else is per unit: warning settings and counts, the
// accumulated link lists and the node ids live for the whole process.
void start_unit(const std::string& unit_name);

// Resets the identifier stamps; the initial environment, with Pervasives
// opened unless "-nopervasives" (a missing Pervasives.zvi is a fatal error).
Env::env initial_env();

// The unit name of a source: base name without extension, capitalised.
std::string unit_name_of(const std::string& sourcefile);

// The tables of passes of interfaces and implementations.
std::span<const Pipeline::pass> interface_passes();
std::span<const Pipeline::pass> implementation_passes();
// The passes of an implementation up to its typing.
std::span<const Pipeline::pass> implementation_front_passes();

// The resets of a unit, then the passes over the (preprocessed) source.
void compile_unit(Format::formatter& ppf, const std::string& sourcefile, const std::string& outputprefix,
                  std::span<const Pipeline::pass> passes);

void interface(Format::formatter& ppf, const std::string& sourcefile, const std::string& outputprefix);
void implementation(Format::formatter& ppf, const std::string& sourcefile, const std::string& outputprefix);

// Compiles a C file; a failure ends the process with exit code 2.
void c_file(const std::string& name);

}  // namespace Optcompile
