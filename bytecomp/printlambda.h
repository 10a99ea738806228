// Printlambda: the -drawlambda and -dlambda dumps. Terms print as
// parenthesised prefix forms through the pretty-printer, each form in its own
// box, so that long terms break at the margin in the dump's fixed layout.
#pragma once

#include "bytecomp/lambda.h"
#include "utils/format.h"

namespace Printlambda {

void print_constant(Format::formatter& ppf, const Lambda::constant& c);
void print_lambda(Format::formatter& ppf, const Lambda::term& t);
// The name of a primitive as the dumps print it ("makeblock 0", "Int32.add").
void print_primitive(Format::formatter& ppf, const Lambda::prim& p);

}  // namespace Printlambda
