// Shared start-up for the typing tests: the modules are initialised once,
// before any test runs, and the counters right after start-up recorded. Every
// test runs inside a Typing_state_guard, so whatever it changes in the
// settings or the typing state is put back when it ends.
#pragma once

#include <gtest/gtest.h>

#include "typing/types/btype.h"
#include "typing/types/ctype.h"
#include "typing/env/env.h"
#include "typing/types/ident.h"
#include "typing/types/init.h"
#include "typing/types/predef.h"
#include "typing/types/subst.h"
#include "tests/unit/support/typing_state_guard.h"
#include "utils/misc.h"

namespace typing_test {

struct startup {
  int stamp_after_init;
  int node_after_init;
};

inline const startup& init() {
  static const startup s = [] {
    Typing::init_modules();
    return startup{Ident::stamp_counter(), Btype::node_counter()};
  }();
  return s;
}

struct Typing_test : ::testing::Test {
  static void SetUpTestSuite() { init(); }
  test_support::Typing_state_guard guard;  // made before SetUp, restores after TearDown
};

using namespace Types;

inline type_expr* var() { return Ctype::new_variable(); }
inline type_expr* gvar() { return Btype::new_generic_var(); }
inline type_expr* arrow(type_expr* a, type_expr* b) {
  return Ctype::new_type(Tarrow("", a, b, Cok()));
}
inline type_expr* tuple(type_list l) { return Ctype::new_type(Ttuple(std::move(l))); }
inline type_expr* constr(const Path::t* p, type_list args = {}) {
  return Ctype::new_constructor_type(p, std::move(args));
}

}  // namespace typing_test
