#include "bytecomp/simplif.h"

#include "utils/misc.h"

namespace Simplif {

using namespace Lambda;

term simplify_static_exits(term) { Misc::fatal_error("Simplif.simplify_static_exits: not built yet"); }
term simplify_bindings(term) { Misc::fatal_error("Simplif.simplify_bindings: not built yet"); }
term ref_to_variable(Ident::t*, term) { Misc::fatal_error("Simplif.ref_to_variable: not built yet"); }
term simplify(term t) { return simplify_bindings(simplify_static_exits(t)); }

}  // namespace Simplif
