// Parsetree to marshalled value, for the stand-in preprocessor of the tests.
#pragma once

#include "parsing/parsetree.h"
#include "utils/marshal.h"

namespace Ast_writer {

Marshal::value of_structure(Marshal::heap& h, const Parsetree::structure& s);
Marshal::value of_signature(Marshal::heap& h, const Parsetree::signature& s);

}  // namespace Ast_writer
