// Inclusion of classes and class types, and the messages of class matching.
// The provided side comes first and the expected side second; the answer is
// the list of every discrepancy the algebra's class matching found (empty:
// included), and print_class_match_errors prints such a list one message
// under the other.
#pragma once

#include "typing/types/ctype.h"

namespace Format {
class formatter;
}

namespace Includeclass {

using namespace Types;

Ctype::class_match_failures include_class_types(Env::env env, const class_type* provided,
                                                const class_type* expected);
Ctype::class_match_failures include_class_type_declarations(Env::env env,
                                                            const cltype_declaration* provided,
                                                            const cltype_declaration* expected);
Ctype::class_match_failures include_class_declarations(Env::env env,
                                                       const class_declaration* provided,
                                                       const class_declaration* expected);

void print_class_match_errors(Format::formatter& ppf, const Ctype::class_match_failures& errors);
void print_class_match_error(Format::formatter& ppf, const Ctype::class_match_failure& error);

}  // namespace Includeclass
