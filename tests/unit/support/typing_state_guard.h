// The typing half of the test guards (see state_guard.h): the settings and
// the cells of the type-representation modules, restored on the way out.
#pragma once

#include "tests/unit/support/state_guard.h"
#include "typing/types/btype.h"
#include "typing/types/ctype.h"
#include "typing/env/env.h"
#include "typing/types/ident.h"
#include "typing/core/stypes.h"
#include "typing/types/subst.h"
#include "typing/core/typedecl.h"
#include "typing/core/typetexp.h"

namespace test_support {

class Typing_state_guard : Settings_guard {
 public:
  Typing_state_guard()
      : ident_(Ident::cells),
        btype_(Btype::cells),
        ctype_(Ctype::cells),
        subst_(Subst::cells),
        env_(Env::cells),
        typetexp_(Typetexp::cells),
        stypes_(Stypes::cells),
        typedecl_(Typedecl::cells) {}
  ~Typing_state_guard() {
    // The memos hang off cells shared with the nodes, outside the module
    // state: empty them all (a memo is a cache, empty is always sound), or
    // the restored list of cells with memos would miss this test's and the
    // next test, whose identifiers reuse these stamps, would read them.
    Btype::forget_all_abbrev_memos();
    int nodes = Btype::cells.node_counter;
    Ident::cells = ident_;
    Btype::cells = btype_;
    Btype::cells.node_counter = nodes;
    Ctype::cells = ctype_;
    Subst::cells = subst_;
    Env::cells = env_;
    Typetexp::cells = typetexp_;
    Stypes::cells = stypes_;
    Typedecl::cells = typedecl_;
  }

 private:
  Ident::state ident_;
  Btype::state btype_;
  Ctype::state ctype_;
  Subst::state subst_;
  Env::state env_;
  Typetexp::state typetexp_;
  Stypes::state stypes_;
  Typedecl::state typedecl_;
};

}  // namespace test_support
