#include "bytecomp/transltype.h"

#include "utils/misc.h"

namespace Transltype {

std::vector<std::pair<Ident::t*, std::vector<Ident::t*>>> transl_type_group(const declarations&) {
  Misc::fatal_error("Transltype.transl_type_group: not built yet");
}
std::vector<std::pair<Ident::t*, Lambda::term>> transl_type_bindings(Env::env, const declarations&) {
  Misc::fatal_error("Transltype.transl_type_bindings: not built yet");
}
Lambda::term rtype_terms_of_declarations(Env::env, const std::string&, const std::vector<const Path::t*>&,
                                         const Types::type_declaration&) {
  Misc::fatal_error("Transltype.rtype_terms_of_declarations: not built yet");
}
const Path::t* rtype_value_path(Env::env, const Path::t*) {
  Misc::fatal_error("Transltype.rtype_value_path: not built yet");
}

}  // namespace Transltype
