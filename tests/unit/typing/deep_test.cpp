// The instance test, equality, normalisation, non-dependent copies and
// subtyping on types deeper than an ordinary stack holds, on the compiler's
// own large stack; each must also take time linear in the depth.
#include "common/sanitizer.h"
#include <gtest/gtest.h>

#include "tests/unit/typing/ctype_support.h"

namespace {

using namespace Types;
using ctype_test::with_compiler_stack;
using Type_reader::reader;

#if defined(VIRLA_ADDRESS_SANITIZER)
#define SANITIZED 1
#endif

// A sanitized build spends several times the stack on a level.
#ifdef SANITIZED
constexpr int deep = 20000;
#else
constexpr int deep = 200000;
#endif

// 'v1 -> 'v2 -> ... -> LEAF, each argument a fresh variable.
type_expr* chain(int n, type_expr* leaf) {
  type_expr* t = leaf;
  for (int i = 0; i < n; ++i) t = Ctype::new_type(Tarrow("", Ctype::new_variable(), t, Cok()));
  return t;
}

struct Deep_types : typing_test::Typing_test {};

TEST_F(Deep_types, InstanceEqualityAndCopies) {
  static bool ok;
  ok = false;
  with_compiler_stack([] {
    Type_reader::start_phrase();
    reader r;
    type_expr* p = chain(deep, r.read("int"));
    Type_reader::make_generic(p);
    type_expr* s = chain(deep, r.read("int"));
    Type_reader::make_generic(s);
    bool more = Ctype::scheme_is_more_general(r.env, false, p, s);
    bool equal = Ctype::types_equal(r.env, true, {p}, {s});
    type_expr* c = Ctype::type_without_ident(r.env, Ident::create_fresh("M"), p);
    Ctype::normalize_type_graph(r.env, c);
    ok = more && equal && c != p && c->desc->tag() == desc_tag::Tarrow;
  });
  EXPECT_TRUE(ok);
}

TEST_F(Deep_types, Subtyping) {
  static bool ok;
  ok = false;
  with_compiler_stack([] {
    Type_reader::start_phrase();
    reader r;
    type_expr* t1 = chain(deep, r.read("< m : int; n : int >"));
    type_expr* t2 = chain(deep, r.read("< m : int >"));
    Ctype::subtype_constraints(r.env, t1, t2)();
    auto [s, warning] = Ctype::largest_supertype(r.env, chain(deep, r.read("< m : int >")));
    ok = !warning && s->desc->tag() == desc_tag::Tarrow;
  });
  EXPECT_TRUE(ok);
}

}  // namespace
