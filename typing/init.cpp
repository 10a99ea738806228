#include "typing/init.h"

#include "typing/btype.h"
#include "typing/ctype.h"
#include "typing/env.h"
#include "typing/gdebug.h"
#include "typing/oprint.h"
#include "typing/parmatch.h"
#include "typing/printtyp.h"
#include "typing/ident.h"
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
  // The fixed patterns of the match analyses (one identifier, "+").
  Parmatch::init();
}

}  // namespace Typing
