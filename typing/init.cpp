#include "typing/init.h"

#include "typing/btype.h"
#include "typing/ctype.h"
#include "typing/env.h"
#include "typing/oprint.h"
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
  Oprint::init();
}

}  // namespace Typing
