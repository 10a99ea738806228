#include "typing/init.h"

#include "typing/btype.h"
#include "typing/ctype.h"
#include "typing/env.h"
#include "typing/gdebug.h"
#include "typing/oprint.h"
#include "typing/parmatch.h"
#include "typing/printtyp.h"
#include "typing/gtype.h"
#include "typing/ident.h"
#include "typing/includemod.h"
#include "typing/predef.h"
#include "typing/subst.h"

namespace Typing {

void init_modules() {
  Ident::init();
  Btype::init();
  Subst::init();
  Predef::init();
  Env::init();
  Ctype::init();
  // Gdebug's cells exist from the start; Oprint fills its cells, then
  // Printtyp connects Gdebug's printers.
  Oprint::init();
  Printtyp::init();
  // The algebra's operations that printing reaches through its hook.
  Printtyp::algebra = {
      [](Types::type_expr* t) { Ctype::normalize_type_graph(Env::empty_env, t); },
      Ctype::fresh_head_copy, Ctype::occurs_in};
  // Module inclusion fills the environment's hook for functor applications
  // in long identifiers.
  Includemod::init();
  Gtype::init();
  // The fixed patterns of the match analyses (one identifier, "+").
  Parmatch::init();
}

}  // namespace Typing
