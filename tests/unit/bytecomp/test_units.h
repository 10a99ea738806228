// Compilation units built from hand-written instruction lists, standing for
// what code generation will produce: a unit "Io" that prints through the
// runtime's channel primitives, and units that use it to print the results
// of arithmetic, closures, calls, switches, exceptions and C stubs. Each unit
// needs no library: it declares the primitives it calls.
#pragma once

#include <string>
#include <vector>

#include "bytecomp/emitcode.h"
#include "bytecomp/instruct.h"

namespace Test_units {

struct unit {
  std::string name;  // the unit name, capitalised
  Instruct::instruction_list code;
  Emitcode::unit_imports info;
};

// The unit of a fixture name ("io", "hello", "arith", "funs", ...); throws
// std::invalid_argument for an unknown name.
unit make(const std::string& fixture);
std::vector<std::string> fixture_names();

// Writes the unit's object file; the file is removed when writing fails.
void write(const unit& u, const std::string& file);

}  // namespace Test_units
