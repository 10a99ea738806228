// The class typer driven through the module typer on small programs: the
// class counter, the items a class adds to a signature and their order, the
// dummy classes of a group, the class expressions recorded for the
// annotation file, and the messages that no program reaches yet.
#include <gtest/gtest.h>

#include "parsing/parse.h"
#include "tests/unit/typing/stderr_capture.h"
#include "tests/unit/typing/support.h"
#include "typing/types/predef.h"
#include "typing/print/printtyp.h"
#include "typing/core/stypes.h"
#include "utils/clflags.h"
#include "typing/core/kset.h"
#include "typing/classes/typeclass.h"
#include "typing/core/typecore.h"
#include "typing/modules/typemod.h"
#include "typing/core/typetexp.h"
#include "utils/lexing.h"
#include "utils/warnings.h"

namespace {

using namespace typing_test;

struct Typeclass_test : Typing_test {
  Typetexp::state texp = Typetexp::cells;
  Typeclass::state tcls = Typeclass::cells;
  ~Typeclass_test() override {
    Typetexp::cells = texp;
    Typeclass::cells = tcls;
  }

  static Types::signature structure(const std::string& text) {
    Lexing::lexbuf lb = Lexing::from_string(text);
    Parsetree::structure ast = Parse::implementation(lb);
    Kset::t set;
    return std::get<1>(Typemod::type_structure_items(nullptr, Env::initial_env, &set, ast));
  }
  static Types::signature signature(const std::string& text) {
    Lexing::lexbuf lb = Lexing::from_string(text);
    return Typemod::translate_signature(Env::initial_env, Parse::interface(lb));
  }
};

std::string items(const Types::signature& sg) {
  std::string out;
  for (const Types::signature_item& it : sg) {
    const char* kind = it.tag == Types::signature_item_tag::Tsig_class    ? "class"
                       : it.tag == Types::signature_item_tag::Tsig_cltype ? "cltype"
                       : it.tag == Types::signature_item_tag::Tsig_type   ? "type"
                                                                          : "other";
    const char* rs = it.rs == Types::rec_status::Trec_first ? "first" : it.rs == Types::rec_status::Trec_next ? "next" : "not";
    out += std::string(kind) + " " + Ident::get_name(it.id) + " " + rs + "; ";
  }
  return out;
}

// Each class of a group adds its class, class type, object type and "#"
// type, in that order; a class type declaration all but the class.
TEST_F(Typeclass_test, SignatureItemsOfAGroup) {
  EXPECT_EQ(items(structure("class a = object end and b = object end")),
            "class a first; cltype a first; type a first; type #a first; "
            "class b next; cltype b next; type b next; type #b next; ");
  EXPECT_EQ(items(signature("class type t = object end")), "cltype t first; type t first; type #t first; ");
  EXPECT_EQ(items(signature("class c : object end")), "class c first; cltype c first; type c first; type #c first; ");
}

// Every class body takes the next class number, and numbers never restart;
// class types and class descriptions take none.
TEST_F(Typeclass_test, ClassCounterGrowsAcrossGroups) {
  int before = Typeclass::cells.class_counter;
  structure("class a = object end and b = object end");
  EXPECT_EQ(Typeclass::cells.class_counter, before + 2);
  structure("class c = object end class type t = object end");
  EXPECT_EQ(Typeclass::cells.class_counter, before + 3);
  signature("class d : object end");
  EXPECT_EQ(Typeclass::cells.class_counter, before + 3);
}

// The object abbreviation of a class is its closed public object type; the
// "#" abbreviation is the open object type named after the class.
TEST_F(Typeclass_test, AbbreviationsOfAClass) {
  Types::signature sg = structure("class ['a] c (x : 'a) = object val v = x method get = 1 method private p = 2 end");
  ASSERT_EQ(sg.size(), 4u);
  EXPECT_EQ(Format::sprintf("%a", Printtyp::print_signature, Types::signature{sg[2], sg[3]}),
            "type 'a c = < get : int >\ntype 'a #c = 'a #c");
  EXPECT_EQ(sg[0].cls->cty_params.size(), 1u);
  EXPECT_NE(sg[0].cls->cty_new, nullptr);
  EXPECT_EQ(sg[0].cls->cty_type->tag, Types::class_type_tag::Tcty_fun);
}

// The group's approximation of class types for recursive modules keeps the
// names and gives every class an empty signature.
TEST_F(Typeclass_test, ApproximateClassDeclarationsHaveEmptyBodies) {
  Lexing::lexbuf lb = Lexing::from_string("class c : int -> object method m : int end");
  Parsetree::signature ast = Parse::interface(lb);
  const auto& decls = Parsetree::as<Parsetree::Psig_class>(ast.front()->psig_desc).decls;
  std::vector<Typeclass::description_result> r = Typeclass::approximate_class_declarations(Env::initial_env, decls);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].cl_id, nullptr);
  EXPECT_EQ(Format::sprintf("%a", [](Format::formatter& f, const Typeclass::description_result& d) {
              Printtyp::print_class_type_declaration(d.clty_id, f, d.clty_decl);
            }, r[0]),
            "class type c = object  end");
}

// The structure of the first immediate object of a one-line program
// "let o = object ... end" (parsed, not typed), with the levels set as the
// module typer sets them before an item.
const Parsetree::class_structure& object_of(const std::string& text) {
  Ctype::init_definition_level(Ident::stamp_counter());
  Lexing::lexbuf lb = Lexing::from_string(text);
  Parsetree::structure ast = Parse::implementation(lb);
  const auto& v = Parsetree::as<Parsetree::Pstr_value>(ast.front()->pstr_desc);
  return Parsetree::as<Parsetree::Pexp_object>(v.bindings.front().exp->pexp_desc).str;
}

std::string object_type(const Typeclass::object_result& r) {
  return Format::sprintf("%a", Printtyp::print_type_scheme, r.sign->cty_self);
}

// An immediate object is typed in final mode: its self type is closed, its
// private methods are left out of the public names, and every object
// structure takes a class number.
TEST_F(Typeclass_test, ImmediateObjectIsClosed) {
  int before = Typeclass::cells.class_counter;
  const auto& str = object_of("let o = object val v = 1 method b = 2 method a = \"a\" method private p = 3 end");
  Typeclass::object_result r = Typeclass::type_object_structure(Env::initial_env, Location::none, str);
  EXPECT_EQ(Typeclass::cells.class_counter, before + 1);
  EXPECT_EQ(r.pub_meths, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(object_type(r), "< a : string; b : int >");
  EXPECT_EQ(r.str->cl_field.size(), 4u);
  EXPECT_EQ(r.str->cl_meths.size(), 3u);
}

TEST_F(Typeclass_test, ImmediateObjectErrors) {
  auto message_of = [](const std::string& text) {
    try {
      Typeclass::type_object_structure(Env::initial_env, Location::none, object_of(text));
    } catch (const Typeclass::Error& e) {
      return Format::sprintf("%a", Typeclass::print_error, e.err);
    }
    return std::string("accepted");
  };
  EXPECT_EQ(message_of("let o = object method virtual m : int val virtual v : int end"),
            "This class should be virtual.\nThe following methods and variables are undefined : m v");
  // A method of the self type annotation that the object does not define.
  EXPECT_EQ(message_of("let o = object (_ : < m : int; n : int >) method m = 1 end"),
            "This class should be virtual. The following methods are undefined : n");
  EXPECT_EQ(message_of("let o = object (_ : int) end"),
            "This pattern cannot match self: it only matches values of type int");
}

// A private method that a constraint on the self type makes public is
// reported (letter x); one the annotation already names is public from the
// start.
TEST_F(Typeclass_test, ImplicitPublicMethodsWarn) {
  Warnings::parse_options(false, "A");
  const auto& str = object_of(
      "let o = object (_ : 'a) constraint 'a = < m : int; .. > method private m = 1 method private q = 2 end");
  Typeclass::object_result r;
  std::string err = stderr_of([&] { r = Typeclass::type_object_structure(Env::initial_env, Location::none, str); });
  EXPECT_EQ(r.pub_meths, (std::vector<std::string>{"m"}));
  EXPECT_NE(err.find("Warning X: the following private methods were made public implicitly:\n m.\n"),
            std::string::npos)
      << err;
  const auto& named = object_of("let o = object (_ : < m : int; .. >) method private m = 1 end");
  err = stderr_of([&] { r = Typeclass::type_object_structure(Env::initial_env, Location::none, named); });
  EXPECT_EQ(r.pub_meths, (std::vector<std::string>{"m"}));
  EXPECT_EQ(err, "");
}

template <class E, void (*P)(Format::formatter&, const E&)>
std::string message(const E& e) {
  return Format::sprintf("%a", P, e);
}

// Messages of errors that only the object side of expressions raises, or
// that no program reaches: their texts, misspellings included.
TEST_F(Typeclass_test, MessagesNotReachedByTheCases) {
  using E = Typeclass::error;
  using T = Typeclass::error_tag;
  E vc(T::Virtual_class);
  vc.flag = false;
  vc.meths = {"m"};
  vc.vars = {"v"};
  EXPECT_EQ((message<E, Typeclass::print_error>(vc)),
            "This class type should be virtual.\nThe following methods and variables are undefined : m v");
  E uv(T::Unbound_val);
  uv.name = "x";
  EXPECT_EQ((message<E, Typeclass::print_error>(uv)), "Unbound instance variable x");
  E bp(T::Bad_parameters);
  bp.id = Ident::create_fresh("c");
  bp.t1 = Predef::int_type;
  bp.t2 = Predef::string_type;
  EXPECT_EQ((message<E, Typeclass::print_error>(bp)),
            "The abbreviation c is used with parameters int\nwich are incompatible with constraints string");
  E cs(T::Cannot_coerce_self);
  cs.t1 = Predef::int_type;
  EXPECT_EQ((message<E, Typeclass::print_error>(cs)),
            "The type of self cannot be coerced to the type of the current class: int.\n"
            "Some occurences are contravariant");
  E mn(T::Make_nongen_seltype);
  mn.t1 = Predef::int_type;
  EXPECT_EQ((message<E, Typeclass::print_error>(mn)),
            "Self type should not occur in the non-generic type int\nIt would escape the scope of its class");
  E fs(T::Final_self_clash);
  fs.tr = {{Predef::int_type, Predef::int_type}, {Predef::string_type, Predef::string_type}};
  EXPECT_EQ((message<E, Typeclass::print_error>(fs)),
            "This object is expected to have type int but has actually type string");
  E ct(T::Constructor_type_mismatch);
  ct.name = "c";
  ct.tr = fs.tr;
  EXPECT_EQ((message<E, Typeclass::print_error>(ct)),
            "The expression \"new c\" has type int but is used with type string");
}

}  // namespace

namespace {

// Every class expression node is recorded for the annotation file, in the
// order it is built (inner nodes first); a reference to a class is a
// constraint around the class's identifier, both recorded; the structure of
// an immediate object is no class expression and records nothing.
TEST_F(Typeclass_test, ClassExpressionsAreRecordedForTheAnnotationFile) {
  using Typedtree::class_expr_tag;
  struct flags_back {
    ~flags_back() {
      Clflags::annotations = false;
      Stypes::cells = {};
    }
  } restore;
  Clflags::annotations = true;
  Stypes::cells = {};
  structure(
      "class a = object end\n"
      "class b (x : int) = let y = x in object inherit a val v = y end\n"
      "class c = (a : object end)\n"
      "class d = b 1\n"
      "let o = object method m = 1 end\n");
  std::vector<class_expr_tag> tags;
  for (const Stypes::type_info& ti : Stypes::cells.annotations)
    if (ti.tag == Stypes::type_info_tag::Ti_class) tags.push_back(ti.cl->cl_desc.tag);
  using T = class_expr_tag;
  EXPECT_EQ(tags, (std::vector<class_expr_tag>{
                      T::Tclass_structure,                                                          // a
                      T::Tclass_ident, T::Tclass_constraint, T::Tclass_structure, T::Tclass_let,  // b
                      T::Tclass_fun,                                                                //
                      T::Tclass_ident, T::Tclass_constraint, T::Tclass_constraint,                 // c
                      T::Tclass_ident, T::Tclass_constraint, T::Tclass_apply}));                   // d
}

}  // namespace
