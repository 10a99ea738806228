// The passes that both compilers run on a typed implementation: the
// translation to the intermediate language (the block form for bytecode,
// the stored form for native code) under "-drawlambda", and its
// simplification under "-dlambda". Their verifier, in a checked build, is
// Lambda_check.
#pragma once

#include "driver/pipeline.h"

namespace Translpasses {

void translate_block(Pipeline::unit& u);
void translate_stored(Pipeline::unit& u);
void simplify(Pipeline::unit& u);
void print_lambda(Format::formatter& ppf, const Pipeline::unit& u);
void check_translated(const Pipeline::unit& u);
void check_simplified(const Pipeline::unit& u);

}  // namespace Translpasses
