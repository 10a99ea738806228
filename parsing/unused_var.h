// Warnings for local variables that are bound and never used.
//
// Walks an implementation's syntax tree before type checking with a table
// from variable names to use flags; every binding construct adds its
// variables for the scope it opens, every unqualified identifier marks the
// latest variable of its name as used, and leaving the scope reports the
// variables still unused. Names that start with an underscore are never
// reported.
#pragma once

#include "parsing/parsetree.h"

namespace Format {
class formatter;
}

namespace Unused_var {

// Checks the structure when either unused-variable warning is enabled,
// printing the warnings on ppf; returns the structure unchanged.
const Parsetree::structure& warn_unused_in_structure(Format::formatter& ppf, const Parsetree::structure& str);

}  // namespace Unused_var
