// Representation choices read off types: array kinds (through
// abbreviations), pointer-ness, base types and bigarray kinds and layouts.
#include <gtest/gtest.h>

#include "bytecomp/typeopt.h"
#include "typing/types/btype.h"
#include "typing/types/ctype.h"
#include "typing/env/env.h"
#include "typing/types/init.h"
#include "typing/types/predef.h"

namespace lambda_test {
namespace {

using namespace Types;
using Lambda::array_kind;
using Lambda::bigarray_kind;
using Lambda::bigarray_layout;

// Builds small type expressions by hand and checks which runtime representation Typeopt derives
// from them. The fixture's env is the shared state: declare extends it, constr builds a type that
// refers to a declared path, and expr wraps a type together with the current env for queries that
// take an expression. A test therefore declares its types first and queries them afterwards.
// Googletest builds a new fixture for each test, so declarations do not carry over from one test
// to the next.
struct Typeopt_test : ::testing::Test {
  static void SetUpTestSuite() {
    // The function-local static runs the initialisation once per process, even when googletest
    // repeats the suite and calls this set-up again.
    static bool done = [] {
      Typing::init_modules();
      return true;
    }();
    (void)done;
  }
  // Read when the fixture is constructed, which googletest does after SetUpTestSuite.
  Env::env env = Env::initial_env;

  type_expr* constr(const Path::t* p, type_list args = {}) {
    // Every node is given a memo cell of its own, so two calls with the same path share none.
    return Ctype::new_type(Tconstr(p, std::move(args), Types::new_memo_cell()));
  }
  // Declares a type of the given kind (and manifest) and returns its path.
  const Path::t* declare(const char* name, type_kind_desc kind, type_expr* manifest = nullptr) {
    Ident::t* id = Ident::create_fresh(name);
    auto* d = Arena::make<type_declaration>(type_declaration{{}, 0, std::move(kind), manifest, {}});
    // Replaces the fixture's env, so only queries made after this call see the new type.
    env = Env::add_type_by_ident(id, d, env);
    return Path::Pident(id);
  }
  static type_kind_desc variant(std::vector<constructor_decl> cs) {
    type_kind_desc k;
    k.tag = type_kind_tag::Type_variant;
    k.constructors = std::move(cs);
    return k;
  }
  static type_kind_desc record() {
    type_kind_desc k;
    k.tag = type_kind_tag::Type_record;
    return k;
  }
  Typedtree::expression* expr(type_expr* ty) {
    auto* e = Arena::make<Typedtree::expression>();
    e->exp_type = ty;
    // Captures env as it is now; a type declared later is not visible through this expression.
    e->exp_env = env;
    return e;
  }
};

TEST_F(Typeopt_test, ArrayKinds) {
  // Same default kind as opaque below; only the manifest differs, and it is what leads to the
  // float array kind.
  const Path::t* my_float = declare("my_float", type_kind_desc{}, Predef::float_type);
  const Path::t* colour = declare("colour", variant({{"Red", {}}, {"Green", {}}}));
  // One constructor with an argument is enough to rule out the integer kind: Dot alone would be
  // constant, but Box carries an int.
  const Path::t* shape = declare("shape", variant({{"Dot", {}}, {"Box", {Predef::int_type}}}));
  const Path::t* point = declare("point", record());
  const Path::t* opaque = declare("opaque", type_kind_desc{});
  // Captures env by reference.
  auto arr = [&](type_expr* t) { return Typeopt::array_kind_of_type(Predef::array_type(t), env); };
  EXPECT_EQ(arr(Predef::float_type), array_kind::Pfloatarray);
  EXPECT_EQ(arr(constr(my_float)), array_kind::Pfloatarray);  // abbreviations are expanded
  EXPECT_EQ(arr(Predef::int_type), array_kind::Pintarray);
  EXPECT_EQ(arr(Predef::char_type), array_kind::Pintarray);
  EXPECT_EQ(arr(Predef::string_type), array_kind::Paddrarray);
  EXPECT_EQ(arr(Ctype::new_variable()), array_kind::Pgenarray);
  EXPECT_EQ(arr(constr(colour)), array_kind::Pintarray);
  EXPECT_EQ(arr(constr(shape)), array_kind::Paddrarray);
  EXPECT_EQ(arr(constr(point)), array_kind::Paddrarray);
  EXPECT_EQ(arr(constr(opaque)), array_kind::Pgenarray);
  EXPECT_EQ(Typeopt::array_kind_of_type(Predef::int_type, env), array_kind::Pgenarray);  // not an array
  // This identifier is never added to env, so the lookup finds nothing; the expected answer is the
  // generic kind, not an exception.
  Ident::t* missing = Ident::create_fresh("missing");
  EXPECT_EQ(arr(constr(Path::Pident(missing))), array_kind::Pgenarray);
}

TEST_F(Typeopt_test, PointersAndBaseTypes) {
  const Path::t* colour = declare("colour", variant({{"Red", {}}, {"Green", {}}}));
  const Path::t* shape = declare("shape", variant({{"Box", {Predef::int_type}}}));
  // With no constructors, "every constructor is constant" holds vacuously, yet the expected answer
  // below is still that it may be a pointer.
  const Path::t* empty = declare("empty", variant({}));
  EXPECT_FALSE(Typeopt::may_be_pointer(expr(Predef::int_type)));
  EXPECT_FALSE(Typeopt::may_be_pointer(expr(Predef::char_type)));
  EXPECT_FALSE(Typeopt::may_be_pointer(expr(constr(colour))));
  EXPECT_TRUE(Typeopt::may_be_pointer(expr(constr(shape))));
  EXPECT_TRUE(Typeopt::may_be_pointer(expr(constr(empty))));
  EXPECT_TRUE(Typeopt::may_be_pointer(expr(Predef::float_type)));
  EXPECT_TRUE(Typeopt::may_be_pointer(expr(Ctype::new_variable())));
  // An undeclared path gets the conservative answer, as a type variable does.
  EXPECT_TRUE(Typeopt::may_be_pointer(expr(constr(Path::Pident(Ident::create_fresh("gone"))))));
  EXPECT_TRUE(Typeopt::is_base_type(expr(Predef::float_type), Predef::float_path));
  EXPECT_FALSE(Typeopt::is_base_type(expr(Predef::int_type), Predef::float_path));
}

TEST_F(Typeopt_test, Bigarrays) {
  // The paths are assembled by hand from this identifier, and nothing is declared in env for them.
  Ident::t* bigarray = Ident::create_persistent("Bigarray");
  auto elt = [&](const char* name) { return constr(Path::Pdot(Path::Pident(bigarray), name, -1)); };
  const Path::t* t = Path::Pdot(Path::Pident(bigarray), "t", -1);
  auto kl = [&](type_expr* k, type_expr* l) {
    // The element type stays float in every call, even with int_elt, so the expected kind follows
    // the second argument and the layout the third.
    return Typeopt::bigarray_kind_layout(expr(constr(t, {Predef::float_type, k, l})));
  };
  EXPECT_EQ(kl(elt("float64_elt"), elt("c_layout")),
            std::pair(bigarray_kind::Pbigarray_float64, bigarray_layout::Pbigarray_c_layout));
  EXPECT_EQ(kl(elt("int_elt"), elt("fortran_layout")),
            std::pair(bigarray_kind::Pbigarray_dovo_int, bigarray_layout::Pbigarray_fortran_layout));
  // An unknown element kind still decodes the layout.
  EXPECT_EQ(kl(elt("other_elt"), elt("c_layout")),
            std::pair(bigarray_kind::Pbigarray_unknown, bigarray_layout::Pbigarray_c_layout));
  EXPECT_EQ(kl(Ctype::new_variable(), Ctype::new_variable()),
            std::pair(bigarray_kind::Pbigarray_unknown, bigarray_layout::Pbigarray_unknown_layout));
  // A type that is not a bigarray yields both unknown values instead of failing.
  EXPECT_EQ(Typeopt::bigarray_kind_layout(expr(Predef::int_type)),
            std::pair(bigarray_kind::Pbigarray_unknown, bigarray_layout::Pbigarray_unknown_layout));
}

}  // namespace
}  // namespace lambda_test
