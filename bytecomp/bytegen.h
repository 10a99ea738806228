// Bytegen: generation of symbolic bytecode instructions from the
// intermediate language, one compilation unit at a time.
//
// The target is a stack machine with one accumulator: every expression
// leaves its value in the accumulator; local variables and intermediate
// values live on the stack, free variables of a function in its closure.
// The result is one straight list: a branch over the functions (when there
// are any), the code of every function, then the unit's initialisation code.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bytecomp/instruct.h"
#include "bytecomp/lambda.h"

namespace Bytegen {

// The instructions of a unit whose code is the term.
Instruct::instruction_list compile_implementation(const std::string& modulename, Lambda::term t);

// One phrase of an interactive loop: (initialisation code, function code).
// The phrase runs at stack size 1 and returns with Kreturn 1.
std::pair<Instruct::instruction_list, Instruct::instruction_list> compile_toplevel_phrase(Lambda::term t);

// The instruction of a primitive whose arguments are already evaluated.
Instruct::instruction comp_primitive(Lambda::prim p, std::span<const Lambda::term> args);

}  // namespace Bytegen
