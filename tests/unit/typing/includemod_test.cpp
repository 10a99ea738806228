// Inclusion of core declarations, signatures and modules: the coercions as
// data (their shape written out), and every error kind with its exact
// message, from small implementation and interface signatures.
#include <sstream>

#include "tests/unit/typing/ctype_support.h"
#include "tests/unit/typing/print_support.h"
#include "tests/unit/typing/sig_reader.h"
#include "typing/modules/includecore.h"
#include "typing/modules/includemod.h"

using namespace ctype_test;
using Typedtree::module_coercion;
using Typedtree::module_coercion_tag;

namespace {

// "none", "prim NAME", "[0:c; 2:c]", "functor(c, c)".
std::string shape(const module_coercion* c) {
  switch (c->tag) {
    case module_coercion_tag::Tcoerce_none: return "none";
    case module_coercion_tag::Tcoerce_primitive: return "prim " + c->prim->prim_name;
    case module_coercion_tag::Tcoerce_functor:
      return "functor(" + shape(c->arg) + ", " + shape(c->res) + ")";
    case module_coercion_tag::Tcoerce_structure: {
      std::string s = "[";
      // Each entry gives the position read from the source block, and its order in the list is the
      // slot it fills. So "[1:none; 0:none]" swaps two components: slot 0 is read from position 1
      // and slot 1 from position 0. Nested coercions are written out in place by the recursion.
      for (std::size_t i = 0; i < c->fields.size(); ++i)
        s += (i ? "; " : "") + std::to_string(c->fields[i].first) + ":" + shape(c->fields[i].second);
      return s + "]";
    }
  }
  // Every tag handled above returns, so this line is reached only by a tag value that the switch
  // doesn't list. It also gives the function a result on every path.
  return "?";
}

// The unit helpers turn Includemod::Error, and no other exception, into text. Anything else thrown
// by the reader or the check escapes to gtest and fails the test, so it can't pass for an ordinary
// mismatch.
struct Inclusion : Algebra {
  // Each side is read by its own reader, so its identifiers are its own.
  signature side(const std::string& text) { return Sig_reader::reader{}.read(text); }

  // The coercion of the unit check, or "error" when it fails.
  std::string unit_shape(const std::string& impl, const std::string& intf) {
    try {
      return shape(Includemod::check_unit_against_interface("m.ml", side(impl), "m.mli", side(intf)));
    } catch (const Includemod::Error& e) {
      // The prefix keeps a failed check from being equal to a shape. A row that expects a coercion
      // then fails with the reason printed in the assertion's output.
      return "error: " + errors_text(e.errors);
    }
  }
  static std::string errors_text(const std::vector<Includemod::error>& errs) {
    // The errors go through a formatter, so their line breaks come from its layout and not from
    // fixed newlines. A short mismatch stays on one line, while a longer one is broken around "is
    // not included in" with both declarations indented. The expected texts below depend on this.
    return typing_test::laid_out([&](Format::formatter& f) { Includemod::print_error(f, errs); });
  }
  // The message of a failing unit check (empty when it succeeds).
  std::string unit_message(const std::string& impl, const std::string& intf) {
    try {
      // The coercion is dropped on purpose: here only whether the call throws, and with which
      // errors, matters.
      Includemod::check_unit_against_interface("m.ml", side(impl), "m.mli", side(intf));
    } catch (const Includemod::Error& e) {
      return errors_text(e.errors);
    }
    return "";
  }
};

// Positions count just those components of the implementation that take a place, and the
// interface's order gives the order of the entries. A result of "none" doesn't need equal lengths:
// dropping y after x leaves x at 0, so nothing has to be selected, while dropping e before x moves
// x from 1 to 0 and gives "[1:none]". In the row with a, S and b, the module type is skipped in
// the count, so b is at 1.
TEST_F(Inclusion, CoercionShapes) {
  struct row {
    const char *impl, *intf, *shape;
  } rows[] = {
      {"val x : int val y : int", "val x : int val y : int", "none"},
      {"val x : int val y : int", "val x : int", "none"},
      // An extra value before: the interface's components are selected.
      {"val e : int val x : int", "val x : int", "[1:none]"},
      {"val x : int val y : bool", "val y : bool val x : int", "[1:none; 0:none]"},
      // Primitives take no place; a primitive for a value is wrapped.
      {"external p : int -> int = \"p\" val x : int", "external p : int -> int = \"p\" val x : int",
       "none"},
      {"external p : int -> int = \"p\" val x : int", "val p : int -> int val x : int",
       "[-:prim p; 0:none]"},
      // Types take a place in the block.
      {"type t val x : t", "type t val x : t", "none"},
      {"module M : sig val a : int val b : int end", "module M : sig val b : int end",
       "[0:[1:none]]"},
      // The expected parameter must be included in the provided one.
      {"module F : functor (X : sig val b : int end) -> sig val r : int end",
       "module F : functor (X : sig val a : int val b : int end) -> sig val r : int end",
       "[0:functor([1:none], none)]"},
      {"module F : functor (X : sig val a : int end) -> sig val r : int end",
       "module F : functor (X : sig val a : int val b : int end) -> sig val r : int end", "none"},
      // A module type takes no place.
      {"module type S = sig val a : int end module N : S", "module type S module N : S", "none"},
      {"val a : int module type S = sig end val b : int", "val b : int", "[1:none]"},
  };
  for (const row& c : rows) {
    std::string got = unit_shape(c.impl, c.intf);
    if (std::string(c.shape) == "error") {
      EXPECT_EQ(got.rfind("error", 0), 0u) << c.impl;
      continue;
    }
    std::string want = c.shape;
    // A dash in the table marks the entry of a wrapped primitive, whose printed position is 0.
    // "[-:prim p; 0:none]" becomes "[0:prim p; 0:none]"; x is at 0 too, because p takes no place.
    // The condition assigns i before the body reads it, and each pass removes one "-:", so the
    // loop ends.
    for (std::size_t i; (i = want.find("-:")) != std::string::npos;) want.replace(i, 1, "0");
    EXPECT_EQ(got, want) << c.impl << " / " << c.intf;
  }
}

// A unit's signature checked against itself, as virlaopt -c checks an
// inferred signature against its simplified form: the declarations are the
// same objects on both sides, so values are taken as included without being
// compared. The result is that of the full comparison: no coercion when
// every component pairs with itself, and the selection of the later of two
// values of one name otherwise.
TEST_F(Inclusion, SignatureAgainstItself) {
  // In the last row both components are named x and both resolve to the later one, at position 1.
  // Slot 0 is then no longer filled from position 0, so the coercion can't be "none" even though
  // both sides are the same signature.
  struct row {
    const char *sig, *shape;
  } rows[] = {
      {"val x : int val f : 'a -> 'a list", "none"},
      {"external p : int -> int = \"p\" val x : int", "none"},
      {"val o : < m : 'a. 'a -> 'a; .. > -> unit val v : [< `A | `B of int ] -> int", "none"},
      {"type t = A | B of t val x : t module M : sig val y : t val z : int end", "none"},
      {"module F : functor (X : sig type t val v : t end) -> sig val w : X.t list end", "none"},
      {"module type S = sig val a : int end module N : S", "none"},
      {"val x : int val x : int", "[1:none; 1:none]"},
  };
  for (const row& c : rows) {
    // The text must be read once and the result passed as both sides. Calling side twice would
    // build separate declarations, and the rows would then test the ordinary comparison instead of
    // the one for shared objects.
    signature sg = side(c.sig);
    EXPECT_EQ(shape(Includemod::check_unit_against_interface("m.ml", sg, "(inferred signature)", sg)), c.shape)
        << c.sig;
  }
  // The same text read twice gives other declarations: they are compared,
  // and a mismatch is still found.
  signature impl = side("val f : int -> int"), intf = side("val f : 'a -> 'a");
  // The interface promises a polymorphic f, which a function on int alone can't provide. The
  // opposite direction is accepted, as a row of the Messages test shows.
  EXPECT_THROW(Includemod::check_unit_against_interface("m.ml", impl, "m.mli", intf), Includemod::Error);
}

}  // namespace

namespace {

// Outer mismatches are printed before the inner ones that caused them, so a nested module reports
// each enclosing pair first and the missing field or wrong value last. Missing fields come out in
// reverse order of the interface, z before y. For functors the parameters are compared the other
// way round: the expected parameter "sig  end" is reported as not included in the provided one.
// Module type declarations must agree in both directions without reordering, hence the permutation
// error for two signatures that hold the same values.
TEST_F(Inclusion, Messages) {
  // A null text means that the inclusion must succeed. The two variance rows show the difference a
  // manifest makes: "-'a t" against "+'a t" is refused while the type is abstract, but accepted
  // when both sides are defined as 'a list.
  struct row {
    const char *impl, *intf, *text;
  } rows[] = {
      {"val x : int", "val x : int val y : int val z : int",
       "The implementation m.ml does not match the interface m.mli:\n"
       "The field `z' is required but not provided\n"
       "The field `y' is required but not provided"},
      {"val x : int", "val x : bool",
       "The implementation m.ml does not match the interface m.mli:\n"
       "Values do not match: val x : int is not included in val x : bool"},
      {"val f : 'a -> 'a", "val f : int -> int", nullptr},
      {"val f : int -> int", "val f : 'a -> 'a",
       "The implementation m.ml does not match the interface m.mli:\n"
       "Values do not match: val f : int -> int is not included in val f : 'a -> 'a"},
      {"val p : int -> int", "external p : int -> int = \"p\"",
       "The implementation m.ml does not match the interface m.mli:\n"
       "Values do not match:\n"
       "  val p : int -> int\n"
       "is not included in\n"
       "  external p : int -> int = \"p\""},
      {"external p : int -> int = \"p\"", "external p : int -> int = \"p\" \"q\"",
       "The implementation m.ml does not match the interface m.mli:\n"
       "Values do not match:\n"
       "  external p : int -> int = \"p\"\n"
       "is not included in\n"
       "  external p : int -> int = \"p\" \"q\""},
      {"type t = A | B", "type t = A | C",
       "The implementation m.ml does not match the interface m.mli:\n"
       "Type declarations do not match:\n"
       "  type t = A | B\n"
       "is not included in\n"
       "  type t = A | C"},
      {"type t = A | B", "type t = private A | B", nullptr},
      {"type t = private A | B", "type t = A | B",
       "The implementation m.ml does not match the interface m.mli:\n"
       "Type declarations do not match:\n"
       "  type t = private A | B\n"
       "is not included in\n"
       "  type t = A | B"},
      {"type t = { mutable f : int }", "type t = { f : int }",
       "The implementation m.ml does not match the interface m.mli:\n"
       "Type declarations do not match:\n"
       "  type t = { mutable f : int; }\n"
       "is not included in\n"
       "  type t = { f : int; }"},
      {"type 'a t", "type t",
       "The implementation m.ml does not match the interface m.mli:\n"
       "Type declarations do not match: type 'a t is not included in type t"},
      {"type t", "type t = int",
       "The implementation m.ml does not match the interface m.mli:\n"
       "Type declarations do not match: type t is not included in type t = int"},
      {"type t = A", "type t = { f : int }",
       "The implementation m.ml does not match the interface m.mli:\n"
       "Type declarations do not match:\n"
       "  type t = A\n"
       "is not included in\n"
       "  type t = { f : int; }"},
      {"type -'a t", "type +'a t",
       "The implementation m.ml does not match the interface m.mli:\n"
       "Type declarations do not match: type -'a t is not included in type +'a t"},
      {"type -'a t = 'a list", "type +'a t = 'a list", nullptr},
      {"exception E of int", "exception E of bool",
       "The implementation m.ml does not match the interface m.mli:\n"
       "Exception declarations do not match:\n"
       "  exception E of int\n"
       "is not included in\n"
       "  exception E of bool"},
      {"module M : sig val x : int end", "module M : sig val x : bool end",
       "The implementation m.ml does not match the interface m.mli:\n"
       "Modules do not match:\n"
       "  sig val x : int end\n"
       "is not included in\n"
       "  sig val x : bool end\n"
       "Values do not match: val x : int is not included in val x : bool"},
      {"module M : sig module N : sig val x : int end end",
       "module M : sig module N : sig val x : int val y : int end end",
       "The implementation m.ml does not match the interface m.mli:\n"
       "Modules do not match:\n"
       "  sig module N : sig val x : int end end\n"
       "is not included in\n"
       "  sig module N : sig val x : int val y : int end end\n"
       "Modules do not match:\n"
       "  sig val x : int end\n"
       "is not included in\n"
       "  sig val x : int val y : int end\n"
       "The field `y' is required but not provided"},
      {"module M : sig val x : int end", "module M : functor (X : sig end) -> sig end",
       "The implementation m.ml does not match the interface m.mli:\n"
       "Modules do not match:\n"
       "  sig val x : int end\n"
       "is not included in\n"
       "  functor (X : sig  end) -> sig  end"},
      {"module F : functor (X : sig val a : int end) -> sig end",
       "module F : functor (X : sig end) -> sig end",
       "The implementation m.ml does not match the interface m.mli:\n"
       "Modules do not match:\n"
       "  functor (X : sig val a : int end) -> sig  end\n"
       "is not included in\n"
       "  functor (X : sig  end) -> sig  end\n"
       "Modules do not match: sig  end is not included in sig val a : int end\n"
       "The field `a' is required but not provided"},
      {"module type S = sig val a : int end", "module type S = sig val a : bool end",
       "The implementation m.ml does not match the interface m.mli:\n"
       "Module type declarations do not match:\n"
       "  module type S = sig val a : int end\n"
       "does not match\n"
       "  module type S = sig val a : bool end\n"
       "Modules do not match:\n"
       "  sig val a : int end\n"
       "is not included in\n"
       "  sig val a : bool end\n"
       "Values do not match: val a : int is not included in val a : bool"},
      {"module type S = sig val a : int val b : int end",
       "module type S = sig val b : int val a : int end",
       "The implementation m.ml does not match the interface m.mli:\n"
       "Module type declarations do not match:\n"
       "  module type S = sig val a : int val b : int end\n"
       "does not match\n"
       "  module type S = sig val b : int val a : int end\n"
       "Illegal permutation of structure fields"},
      {"module type S module type T = sig end module M : S",
       "module type S module type T = sig end module M : T",
       "The implementation m.ml does not match the interface m.mli:\n"
       "Modules do not match: S is not included in T Unbound module type S"},
  };
  for (const row& c : rows) {
    std::string got = unit_message(c.impl, c.intf);
    // This test must come before the comparison below, since building or comparing a string from a
    // null pointer is undefined.
    if (c.text == nullptr) {
      EXPECT_EQ(got, "") << c.impl;
      continue;
    }
    // The match is exact, including line breaks, indentation and the double space in "sig  end",
    // so a change to the printer's layout shows up here as well as a change of wording.
    EXPECT_EQ(got, c.text) << c.impl << " / " << c.intf;
  }
}

}  // namespace

#include "typing/modules/includeclass.h"

namespace {

TEST_F(Inclusion, EnvironmentHookAndCoreTests) {
  // An ASSERT and not an EXPECT, because the calls below go through the hook and need it to be
  // set.
  ASSERT_TRUE(Env::modtype_inclusion_hook);
  Sig_reader::reader rd;
  const module_type* small = rd.module_type("sig val a : int end");
  const module_type* big = rd.module_type("sig val a : int val b : int end");
  Ident::t* m = Ident::create_fresh("M");
  // The provided module type comes before the path and the expected one after it. The larger
  // signature offers all that the smaller one asks for, so the call must return normally; an
  // exception here would fail the test.
  Env::modtype_inclusion_hook(Env::initial_env, big, Path::Pident(m), small);
  // A mismatch looks like an unbound name to the lookup that asked.
  EXPECT_THROW(Env::modtype_inclusion_hook(Env::initial_env, small, Path::Pident(m), big),
               Not_found);

  // Exceptions compare argument lists pairwise, lengths first.
  type_expr* i = r.read("int");
  EXPECT_TRUE(Includecore::exception_declarations_included(r.env, {i}, {r.read("int")}));
  // The element that both lists have is the very same type, so only the difference in length can
  // cause the refusal.
  EXPECT_FALSE(Includecore::exception_declarations_included(r.env, {i}, {i, i}));
  // The provided flag comes first: what is private in the implementation can't be made public by
  // the interface. The rows for private variants in the Messages test show both directions.
  EXPECT_FALSE(Includecore::private_flag_included(Asttypes::private_flag::Private,
                                                  Asttypes::private_flag::Public));
  // An abstract declaration is included in one whose manifest is itself.
  r.declare("type t");
  Ident::t* t = r.path("t")->ident;
  // The declaration is copied before its manifest is set. Writing through the original would
  // change the declaration on the provided side too, and the two checks would no longer compare an
  // abstract type with one that has a manifest.
  auto* self = Arena::make<type_declaration>(*r.decl("t"));
  self->type_manifest = Btype::new_generic_type(Tconstr(Path::Pident(t), {}, new_memo_cell()));
  EXPECT_TRUE(Includecore::check_type_declaration_inclusion(r.env, t, r.decl("t"), self));
  // The same copy is reused, so the first check has to run before this assignment. With t equal to
  // int the inclusion must fail, because nothing is known about the abstract t that would make it
  // int.
  self->type_manifest = r.read("int");
  EXPECT_FALSE(Includecore::check_type_declaration_inclusion(r.env, t, r.decl("t"), self));
}

// The failures are built by hand, so each message can be checked without first finding a pair of
// classes that produces it.
TEST_F(Inclusion, ClassMatchMessages) {
  using Ctype::class_match_failure;
  using T = Ctype::class_match_failure_tag;
  auto text = [](const Ctype::class_match_failures& l) {
    return typing_test::laid_out(
        [&](Format::formatter& f) { Includeclass::print_class_match_errors(f, l); });
  };
  // Only the tag and the name are filled in. A message that also prints the kind needs it set
  // separately, as is done for the virtual instance variable below.
  auto named = [](T tag, const char* n) {
    class_match_failure f(tag);
    f.name = n;
    return f;
  };
  EXPECT_EQ(text({}), "");
  EXPECT_EQ(text({named(T::CM_Missing_method, "m")}), "The first class type has no method m");
  EXPECT_EQ(text({named(T::CM_Missing_value, "v"), named(T::CM_Hide_public, "m"),
                  class_match_failure(T::CM_Virtual_class)}),
            "The first class type has no instance variable v\n"
            "The public method m cannot be hidden\n"
            "A class cannot be changed from virtual to concrete");
  // This text leaves its box open: what follows falls in that box and
  // shares the line when it fits.
  EXPECT_EQ(text({named(T::CM_Public_method, "p"), named(T::CM_Private_method, "q")}),
            "The public method p cannot become private\nThe private method q cannot become public");
  // The kind was left unset, which accounts for the two spaces before m. The two messages here
  // take 73 columns when joined and share a line, while the pair checked before would take 83 and
  // is broken.
  EXPECT_EQ(text({named(T::CM_Public_method, "p"), named(T::CM_Hide_virtual, "m")}),
            "The public method p cannot become private The virtual  m cannot be hidden");
  class_match_failure hv(T::CM_Hide_virtual);
  hv.kind = "instance variable";
  hv.name = "x";
  EXPECT_EQ(text({hv, named(T::CM_Virtual_method, "w")}),
            "The virtual instance variable x cannot be hidden\n"
            "The virtual method w  cannot become concrete");
  // Each pair holds one type twice, so the expected text doesn't depend on which half of a pair is
  // printed. The first pair supplies the actual type and the second the expected one.
  class_match_failure meth(T::CM_Meth_type_mismatch);
  meth.name = "m";
  type_expr* a = r.read("int");
  type_expr* b = r.read("bool");
  meth.tr = {{a, a}, {b, b}};
  EXPECT_EQ(text({meth}), "The method m has type int but is expected to have type bool");

  // A virtual class where a concrete one is expected: that alone.
  auto* cty = Arena::make<class_type>(class_type{class_type_tag::Tcty_signature});
  // The two declarations share one class type and differ only in the constructor type, which is
  // null for the virtual class. No other difference can then add a failure to the list.
  class_declaration virt{{}, cty, nullptr, nullptr, {}};
  class_declaration concrete{{}, cty, nullptr, r.read("int"), {}};
  Ctype::class_match_failures l = Includeclass::include_class_declarations(r.env, &virt, &concrete);
  // The element read on the next line exists only if this holds, so the test has to stop here
  // otherwise.
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].tag, T::CM_Virtual_class);
}

}  // namespace

namespace {

// A class whose self type has the given methods, all concrete.
class_declaration* class_with(const std::vector<std::pair<std::string, type_expr*>>& methods,
                              type_expr* constructor) {
  // The method list is built from its tail, starting with a variable that leaves the self type
  // open for further methods.
  type_expr* rest = Btype::new_generic_var();
  Concr concrete;
  // Walking backwards makes the first method given the outermost field. For m and n, n is wrapped
  // around the variable first and m around n, so the chain reads m, then n, as the caller wrote
  // them.
  for (auto it = methods.rbegin(); it != methods.rend(); ++it) {
    rest = Btype::new_generic_type(Tfield(it->first, Fpresent(), it->second, rest));
    // A method present in the self type but absent from this set would not count as concrete, so
    // both have to be filled together.
    concrete.insert(it->first);
  }
  auto* sign = Arena::make<class_signature>();
  sign->cty_self = Btype::new_generic_type(Tobject(rest, new_name_cell(nullptr)));
  sign->cty_concr = concrete;
  auto* cty = Arena::make<class_type>(class_type{class_type_tag::Tcty_signature});
  cty->sign = sign;
  auto* d = Arena::make<class_declaration>();
  d->cty_type = cty;
  d->cty_path = Path::Pident(Ident::create_fresh("c"));
  // The caller must pass a type here for a concrete class, since a null constructor is what marks
  // a class as virtual.
  d->cty_new = constructor;
  return d;
}

TEST_F(Inclusion, ClassDeclarations) {
  type_expr* i = Btype::new_generic_type(Predef::int_type->desc);
  signature impl{Tsig_class(Ident::create_fresh("c"), class_with({{"m", i}}, i),
                            rec_status::Trec_not)};
  signature intf{Tsig_class(Ident::create_fresh("c"), class_with({{"m", i}, {"n", i}}, i),
                            rec_status::Trec_not)};
  // The exception is caught by hand because its errors are needed for the message check.
  // ADD_FAILURE covers the case where the call returns, which would otherwise pass unnoticed.
  try {
    Includemod::signatures_included_identity(r.env, impl, intf);
    ADD_FAILURE() << "included";
  } catch (const Includemod::Error& e) {
    EXPECT_EQ(errors_text(e.errors),
              "Class declarations do not match:\n"
              "  class c : object method m : int end\n"
              "does not match\n"
              "  class c : object method m : int method n : int end\n"
              "The first class type has no method n");
  }
  // A public method cannot be hidden; the same class is included and
  // takes a place.
  EXPECT_THROW(Includemod::signatures_included_identity(r.env, intf, impl), Includemod::Error);
  // This class has its own identifier and path but the same name and methods as the one in impl,
  // so it shows that components are paired by name and not by identity.
  signature same{Tsig_class(Ident::create_fresh("c"), class_with({{"m", i}}, i),
                            rec_status::Trec_not)};
  signature both{impl[0], Tsig_value(Ident::create_fresh("v"), make_value(i, Val_reg()))};
  signature want{same[0], Tsig_value(Ident::create_fresh("v"), make_value(i, Val_reg()))};
  EXPECT_EQ(shape(Includemod::signatures_included_identity(r.env, both, want)), "none");
  // With the class dropped from the expectation, v must be selected from position 1, which proves
  // that the class occupies position 0. In the check before, both components keep their positions
  // and no coercion is needed.
  EXPECT_EQ(shape(Includemod::signatures_included_identity(r.env, both, {want[1]})), "[1:none]");
}

}  // namespace

namespace {

TEST_F(Inclusion, PrivateRowManifests) {
  // Provided: type t = [ `A | `B ]. Expected: a private row whose rest is
  // the abstract row (here already renamed to the provided t).
  r.declare("type t = [ `A | `B ]");
  type_expr* t1 = r.decl("t")->type_manifest;
  // The rest of the expected row is the constructor t itself, not a variable. This is what makes
  // the row private: the tags it doesn't list are hidden behind t.
  type_expr* row_of_t = Btype::new_generic_type(Tconstr(r.path("t"), {}, new_memo_cell()));
  auto expected = [&](row_field_list fields, bool closed) {
    // The fields are sorted first, so callers may list tags in whatever order they like.
    return Btype::new_generic_type(Tvariant(make_row(Ctype::sort_row_fields(fields), row_of_t,
                                                     closed, false, nullptr)));
  };
  EXPECT_TRUE(Includecore::is_abstract_row(r.env, row_of_t));
  // Only `A is required and the row is open, so the provided `B may stay hidden in the abstract
  // rest.
  EXPECT_TRUE(Includecore::type_manifests_included(r.env, t1, {},
                                                   expected({{"A", Rpresent(nullptr)}}, false), {}));
  // A tag the provided type lacks cannot be required.
  EXPECT_FALSE(Includecore::type_manifests_included(
      r.env, t1, {}, expected({{"A", Rpresent(nullptr)}, {"C", Rpresent(nullptr)}}, false), {}));
  // A closed expectation allows no present tag beyond its own.
  EXPECT_FALSE(Includecore::type_manifests_included(r.env, t1, {},
                                                    expected({{"A", Rpresent(nullptr)}}, true), {}));
  // A tag with an argument against a constant one.
  EXPECT_FALSE(Includecore::type_manifests_included(
      r.env, t1, {}, expected({{"A", Rpresent(r.read("int"))}}, false), {}));
}

}  // namespace

namespace {

TEST_F(Inclusion, PrivateObjectManifests) {
  r.declare("type t = < m : int; n : bool >");
  type_expr* t1 = r.decl("t")->type_manifest;
  type_expr* rest = Btype::new_generic_type(Tconstr(r.path("t"), {}, new_memo_cell()));
  // Method types as the reader makes them (monomorphic polytypes).
  auto m = [&](const char* t) { return Btype::new_generic_type(Tpoly(r.scheme(t), {})); };
  auto expected = [&](std::vector<std::pair<std::string, type_expr*>> methods) {
    // The chain ends in the abstract t where class_with ends in a variable. Methods are again
    // wrapped from last to first, so that the first one given is outermost.
    type_expr* chain = rest;
    for (auto it = methods.rbegin(); it != methods.rend(); ++it)
      chain = Btype::new_generic_type(Tfield(it->first, Fpresent(), it->second, chain));
    return Btype::new_generic_type(Tobject(chain, new_name_cell(nullptr)));
  };
  // The provided n isn't mentioned by the expectation and is absorbed by the abstract rest. The
  // next two checks fail for separate reasons: m with another type, and a method o that the
  // provided object lacks.
  EXPECT_TRUE(Includecore::type_manifests_included(r.env, t1, {}, expected({{"m", m("int")}}), {}));
  EXPECT_FALSE(Includecore::type_manifests_included(r.env, t1, {}, expected({{"m", m("bool")}}), {}));
  EXPECT_FALSE(Includecore::type_manifests_included(
      r.env, t1, {}, expected({{"m", m("int")}, {"o", m("int")}}), {}));
}

}  // namespace
