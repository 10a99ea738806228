// The translation's invariants that no run shows by itself: the block of a
// structure lists its components in the order the signature gives their
// positions (class groups included), and the check of recursive
// right-hand sides accepts and refuses what it should.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytecomp/translcore.h"
#include "bytecomp/translmod.h"
#include "parsing/parse.h"
#include "tests/unit/typing/support.h"
#include "typing/types/predef.h"
#include "typing/core/typecore.h"
#include "typing/modules/typemod.h"
#include "typing/core/typetexp.h"
#include "utils/lexing.h"

namespace {

// Adds the Typetexp cells to what the base fixture looks after. The copy is taken as the fixture
// is built, before the test body runs, and put back in the destructor, which runs before the
// base's, so type variables named in one source don't reach the next test.
struct Translate_test : typing_test::Typing_test {
  Typetexp::state texp = Typetexp::cells;
  ~Translate_test() override { Typetexp::cells = texp; }

  // Parses the text as an implementation and types it from the initial environment, so a source
  // can use only predefined names and its own. Callers unpack the result as typed structure,
  // signature and final environment.
  Typemod::typed_items type(const std::string& text) {
    Lexing::lexbuf lb = Lexing::from_string(text);
    Parsetree::structure str = Parse::implementation(lb);
    return Typemod::type_toplevel_structure(Env::initial_env, str);
  }
};

// Reduces identifiers to their names, keeping order and duplicates, so that two lists compare by
// spelling and not by pointer.
std::vector<std::string> names(const std::vector<Ident::t*>& ids) {
  std::vector<std::string> r;
  for (Ident::t* id : ids) r.push_back(Ident::get_name(id));
  return r;
}

TEST_F(Translate_test, TheBlockListsTheComponentsInTheSignaturesOrder) {
  const char* sources[] = {
      "let x = 1 let (a, b) = (2, 3) type t = A | B exception E external p : int -> int = \"%identity\" "
      "module M = struct let y = 1 end module type S = sig end let z = 4",
      "module rec A : sig val f : int -> int end = struct let f x = B.g x end "
      "and B : sig val g : int -> int end = struct let g x = x end let after = 1",
      "module I = struct let u = 1 type t = int exception F end include I let v = u",
      "class type ca = object method x : int end and cb = object method y : int end let w = 1",
      "class c1 = object method x = 1 end and c2 = object method y = 2 end let w = 1",
      "class c = object end class type d = object end and e = object end type t = int",
  };
  for (const char* src : sources) {
    auto [str, sg, env] = type(src);
    // Vector equality checks length as well as order, so a type or class type wrongly given a
    // position fails just as two swapped names do.
    EXPECT_EQ(names(Translmod::defined_idents(str)), names(Typemod::bound_value_identifiers(sg))) << src;
  }
}

// The run-time declaration of a type of the program's own is found where
// the expression was typed (the initial environment does not hold it).
TEST_F(Translate_test, ATypeDeclarationOfTheProgramIsFoundWhereItIsUsed) {
  auto [str, sg, env] = type("type t = A | B of t");
  ASSERT_EQ(str.size(), 1u);
  // The path must be built from the identifier that typing made: a new one, though also spelled t,
  // would not be the declared type.
  Ident::t* t = str[0]->types[0].first;
  Typedtree::expression_desc d;
  d.tag = Typedtree::expression_tag::Texp_typedecl;
  d.path = Path::Pident(t);
  // transl_exp is passed no environment, so the one that knows t has to travel inside the
  // expression.
  const Typedtree::expression* e = Typecore::make_expression(std::move(d), Typedtree::no_loc(), Predef::unit_type, env);
  Lambda::term r = Translcore::transl_exp(e);
  ASSERT_NE(r, nullptr);
  // Shows that the translation above could not have found t in the initial environment.
  EXPECT_EQ(Env::find_type_by_path_opt(Path::Pident(t), Env::initial_env), nullptr);
}

// let rec right-hand sides, as terms over the group's identifiers.
TEST(LetrecCheck, AcceptsWhatCanBeBuiltBeforeItsNamesAreDefined) {
  using namespace Lambda;
  Ident::t* x = Ident::create_fresh("x");
  Ident::t* y = Ident::create_fresh("y");
  Ident::t* z = Ident::create_fresh("z");
  // x is applied only when the function is called, so building the closure doesn't need its value.
  term fn = Lfunction(function_kind::Curried, {z}, Lapply(Lvar(x), {Lvar(z)}));
  term cons = Lprim(Pmakeblock(0, Asttypes::mutable_flag::Immutable), {Lconst(Const_int(1)), Lvar(x)});
  term add = Lprim(P(prim_tag::Paddint), {Lvar(x), Lconst(Const_int(1))});
  // y is an alias of x. Here a closure merely captures it, while let_var returns it and so yields
  // x itself, which is refused.
  term let_fn = Llet(let_kind::Strict, y, Lvar(x), Lfunction(function_kind::Curried, {z}, Lvar(y)));
  term let_var = Llet(let_kind::Strict, y, Lvar(x), Lvar(y));
  // A generic array must inspect its element to choose a float or address layout; an address array
  // just stores the pointer.
  term gen_array = Lprim(Parray(prim_tag::Pmakearray, array_kind::Pgenarray), {Lvar(x)});
  term addr_array = Lprim(Parray(prim_tag::Pmakearray, array_kind::Paddrarray), {Lvar(x)});
  Ident::t* copy = Ident::create_fresh("newrecord");
  // Duplicates y, which is outside the group, then stores x in field 1 of the copy without reading
  // it.
  term record_copy =
      Llet(let_kind::Strict, copy, Lprim(Pduprecord(Types::record_representation::Record_regular, 3), {Lvar(y)}),
           Lsequence(Lprim(Psetfield(1, true), {Lvar(copy), Lvar(x)}), Lvar(copy)));
  struct row {
    const char* what;
    term t;
    bool ok;
  } rows[] = {
      {"a function", fn, true},
      {"a block of the group's names", cons, true},
      {"arithmetic on a name of the group", add, false},
      {"the name itself", Lvar(x), false},
      {"a let whose body is a function", let_fn, true},
      {"a let whose body is the dangerous name", let_var, false},
      {"a generic array", gen_array, false},
      {"an array of addresses", addr_array, true},
      {"a record copied and updated", record_copy, true},
  };
  // The group is x alone in each row; y, z and copy are never dangerous in themselves.
  for (const row& r : rows) EXPECT_EQ(Translcore::check_letrec_rhs({x}, r.t), r.ok) << r.what;
}

}  // namespace
