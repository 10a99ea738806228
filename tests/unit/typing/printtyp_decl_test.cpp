// Declarations and signatures built by hand, printed as "-i" prints them:
// values, externals, every kind of type declaration, exceptions, modules,
// module types, functors, classes and class types.
#include <gtest/gtest.h>

#include "tests/unit/typing/print_support.h"
#include "typing/types/btype.h"
#include "typing/types/ctype.h"
#include "typing/types/predef.h"

namespace {

using namespace typing_test;
using print_reader::reader;
using Asttypes::private_flag;

struct Printtyp_decl_test : Typing_test {};

// Every call makes a distinct identifier, even for the same name. Where a path must refer to a
// declared item, keep the pointer and use it in both places.
Ident::t* id(const std::string& n) { return Ident::create_fresh(n); }

// The kind is left at its default, which prints as an abstract type; tests that need a variant or
// a record fill in type_kind afterwards.
type_declaration* decl(type_list params, type_expr* manifest = nullptr,
                       std::vector<variance> var = {}) {
  auto* d = Arena::make<type_declaration>();
  d->type_params = params;
  d->type_arity = static_cast<int>(params.size());
  d->type_manifest = manifest;
  // Without explicit variances each parameter gets {true, true, false}, which prints no sign. In
  // the tests below {true, false, false} prints as + and {false, true, false} as -.
  d->type_variance = var.empty() ? std::vector<variance>(params.size(), {true, true, false}) : var;
  return d;
}

// The name is taken whole as one identifier without going through the parser, which allows names
// such as t#row that cannot be written in a type expression.
type_expr* gconstr_path(const std::string& n) {
  return Btype::new_generic_type(Tconstr(Path::Pident(id(n)), {}, new_memo_cell()));
}

signature_item value(const std::string& n, type_expr* t) {
  return Tsig_value(id(n), make_value(t, Val_reg()));
}

TEST_F(Printtyp_decl_test, ValuesAndExternals) {
  reader r;
  Primitive::description prim{"virla_add", 2, true, "", false};
  // Differs from prim in its flags: the false third field shows up as "noalloc" and the true last
  // one as "float", with the native name between them.
  Primitive::description noalloc{"virla_neg", 1, false, "virla_neg_native", true};
  signature sg{
      value("map", r.read("('a -> 'b) -> 'a list -> 'b list")),
      value("+", r.read("int -> int -> int")),
      value("mod", r.read("int -> int -> int")),
      Tsig_value(id("add"), make_value(r.read("int -> int -> int"), Val_prim(prim))),
      Tsig_value(id("neg"), make_value(r.read("float -> float"), Val_prim(noalloc))),
  };
  // Operators and the keyword mod must come out in parentheses. The last external is 72 columns
  // wide up to the native name; "float" would bring it to 80, so it moves to a continuation line
  // indented by two.
  EXPECT_EQ(signature_text(sg),
            "val map : ('a -> 'b) -> 'a list -> 'b list\n"
            "val ( + ) : int -> int -> int\n"
            "val ( mod ) : int -> int -> int\n"
            "external add : int -> int -> int = \"virla_add\"\n"
            "external neg : float -> float = \"virla_neg\" \"noalloc\" \"virla_neg_native\"\n"
            "  \"float\"");
}

TEST_F(Printtyp_decl_test, TypeDeclarationsOfEveryKind) {
  reader r;
  // These are the nodes that r.read uses for 'a and 'b, so the parameters and the bodies read
  // below share their variables.
  type_expr *a = r.var("a"), *b = r.var("b");
  auto* abstract_co = decl({a}, nullptr, {{true, false, false}});
  auto* abstract_contra = decl({a}, nullptr, {{false, true, false}});
  auto* abbrev = decl({a, b}, r.read("'a * 'b -> 'a"));
  // The same node is used for both parameters. The printer must still give them two names, so it
  // prints 'b for the second and adds the constraint 'b = 'a.
  auto* repeated = decl({a, a}, r.read("'a list"));
  auto* variant = decl({a});
  variant->type_kind.tag = type_kind_tag::Type_variant;
  variant->type_kind.constructors = {{"A", {}}, {"B", {Predef::int_type, a}}, {"C", {r.read("'a list")}}};
  auto* record = decl({});
  record->type_kind.tag = type_kind_tag::Type_record;
  record->type_kind.labels = {{"x", Asttypes::mutable_flag::Immutable, Predef::int_type},
                              {"y", Asttypes::mutable_flag::Mutable, Predef::string_type}};
  // Has both a manifest and a variant kind, so two equations are printed: first M.t, then the
  // constructors, with private before them.
  auto* priv = decl({}, r.read("M.t"));
  priv->type_kind.tag = type_kind_tag::Type_variant;
  priv->type_kind.constructors = {{"A", {}}, {"B", {}}};
  priv->type_kind.priv = private_flag::Private;
  signature sg{
      Tsig_type(id("t"), decl({}), rec_status::Trec_not),
      Tsig_type(id("co"), abstract_co, rec_status::Trec_not),
      Tsig_type(id("contra"), abstract_contra, rec_status::Trec_not),
      Tsig_type(id("ab"), abbrev, rec_status::Trec_not),
      Tsig_type(id("rep"), repeated, rec_status::Trec_not),
      Tsig_type(id("v"), variant, rec_status::Trec_first),
      Tsig_type(id("r"), record, rec_status::Trec_next),
      Tsig_type(id("p"), priv, rec_status::Trec_not),
  };
  // Variable names start again at 'a in each declaration. The items v and r show the recursion
  // marks: Trec_first prints type, and Trec_next joins r to it with and.
  EXPECT_EQ(signature_text(sg),
            "type t\n"
            "type +'a co\n"
            "type -'a contra\n"
            "type ('a, 'b) ab = 'a * 'b -> 'a\n"
            "type ('a, 'b) rep = 'a list constraint 'b = 'a\n"
            "type 'a v = A | B of int * 'a | C of 'a list\n"
            "and r = { x : int; mutable y : string; }\n"
            "type p = M.t = private A | B");
}

TEST_F(Printtyp_decl_test, ConstrainedParametersAndPrivateRows) {
  reader r;
  // A parameter that is not a variable is printed as a variable with a constraint, and the
  // variance sign stays on that variable.
  type_expr* param = r.read("int list");
  auto* constrained = decl({param}, nullptr, {{true, false, false}});
  // An abstract type whose manifest is a row ending in a constructor.
  type_expr* row_end = gconstr_path("t#row");
  // The row is not closed, hence the [> in the text. Ending in a constructor instead of a variable
  // is what makes the type print as private.
  const row_desc* row = make_row({{"A", Rpresent(nullptr)}}, row_end, false, false, nullptr);
  auto* private_row = decl({}, Btype::new_generic_type(Tvariant(row)));
  signature sg{
      Tsig_type(id("c"), constrained, rec_status::Trec_not),
      Tsig_type(id("pr"), private_row, rec_status::Trec_not),
      Tsig_type(id("pr#row"), decl({}), rec_status::Trec_not),
  };
  // Three items go in and two come out: the companion type pr#row must leave no trace in the text.
  EXPECT_EQ(signature_text(sg),
            "type +'a c constraint 'a = int list\n"
            "type pr = private [> `A ]");
}

TEST_F(Printtyp_decl_test, ExceptionsModulesAndModuleTypes) {
  reader r;
  // Kept in a variable because the declaration of S and the paths that mention it have to use the
  // same identifier.
  Ident::t* s = id("S");
  // Shared by the definition of S, the module M and the functor's result. It is spelled out in all
  // three places, whereas uses of the path S print as the name.
  const module_type* inner =
      Tmty_signature({Tsig_type(id("t"), decl({}), rec_status::Trec_not),
                      value("x", r.read("int"))});
  auto* abstract_mt = Arena::make<modtype_declaration>(
      modtype_declaration{modtype_declaration_tag::Tmodtype_abstract, nullptr});
  auto* manifest_mt = Arena::make<modtype_declaration>(
      modtype_declaration{modtype_declaration_tag::Tmodtype_manifest, inner});
  Ident::t* x = id("X");
  const module_type* functor = Tmty_functor(x, Tmty_ident(Path::Pident(s)), inner);
  // F names both an exception and a module, which is fine because they live in separate
  // namespaces. P and Q form a recursive group, printed as module rec and then and.
  signature sg{
      Tsig_exception(id("E"), Arena::make<exception_declaration>()),
      Tsig_exception(id("F"), Arena::make<exception_declaration>(
                                  exception_declaration{Predef::int_type, r.read("string list")})),
      Tsig_modtype(id("A"), abstract_mt),
      Tsig_modtype(s, manifest_mt),
      Tsig_module(id("M"), inner, rec_status::Trec_not),
      Tsig_module(id("F"), functor, rec_status::Trec_not),
      Tsig_module(id("P"), Tmty_ident(Path::Pident(s)), rec_status::Trec_first),
      Tsig_module(id("Q"), Tmty_ident(Path::Pident(s)), rec_status::Trec_next),
  };
  EXPECT_EQ(signature_text(sg),
            "exception E\n"
            "exception F of int * string list\n"
            "module type A\n"
            "module type S = sig type t val x : int end\n"
            "module M : sig type t val x : int end\n"
            "module F : functor (X : S) -> sig type t val x : int end\n"
            "module rec P : S\n"
            "and Q : S");
}

// A signature too wide for the margin opens vertically, nested items
// indented by two.
TEST_F(Printtyp_decl_test, LongItemsBreakAtTheMargin) {
  reader r;
  signature inner;
  // The widest item, second_function, takes 64 columns, or 68 with its indentation of four. Each
  // value therefore stays on one line although the signature as a whole does not fit.
  for (const char* n : {"first_function", "second_function", "third_function"})
    inner.push_back(value(n, r.read("(string -> int) -> string list -> int list")));
  auto* variant = decl({});
  variant->type_kind.tag = type_kind_tag::Type_variant;
  // The eleven " of string" parts alone take 110 columns, so the declaration has to break. It then
  // puts one constructor on each line, the first without a bar but aligned with the others.
  for (const char* c : {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta", "Theta",
                        "Iota", "Kappa", "Lambda"})
    variant->type_kind.constructors.push_back({c, {Predef::string_type}});
  signature sg{Tsig_module(id("M"), Tmty_signature(inner), rec_status::Trec_not),
               Tsig_type(id("greek"), variant, rec_status::Trec_not)};
  EXPECT_EQ(signature_text(sg),
            "module M :\n"
            "  sig\n"
            "    val first_function : (string -> int) -> string list -> int list\n"
            "    val second_function : (string -> int) -> string list -> int list\n"
            "    val third_function : (string -> int) -> string list -> int list\n"
            "  end\n"
            "type greek =\n"
            "    Alpha of string\n"
            "  | Beta of string\n"
            "  | Gamma of string\n"
            "  | Delta of string\n"
            "  | Epsilon of string\n"
            "  | Zeta of string\n"
            "  | Eta of string\n"
            "  | Theta of string\n"
            "  | Iota of string\n"
            "  | Kappa of string\n"
            "  | Lambda of string");
}

// ---------------------------------------------------------------- classes

struct class_parts {
  // The same node as sign->cty_self, kept at hand so that a test can mention the self type
  // elsewhere.
  type_expr* self;
  class_signature* sign;
  const class_type* cty;
};

// An object type with the given methods and an open row, as the self type
// of a class; CONCRETE lists the methods that have a body.
class_parts class_sig(std::vector<std::pair<std::string, type_expr*>> methods,
                      std::vector<std::string> concrete, class_vars vars = {}) {
  // The chain of methods ends in this variable, which leaves the self type open. It is built from
  // the back, so the fields end up in the order of the list.
  type_expr* rest = Btype::new_generic_var();
  for (auto it = methods.rbegin(); it != methods.rend(); ++it)
    rest = Btype::new_generic_type(Tfield(it->first, Fpresent(), it->second, rest));
  type_expr* self = Btype::new_generic_type(Tobject(rest, new_name_cell(nullptr)));
  auto* sign = Arena::make<class_signature>();
  sign->cty_self = self;
  sign->cty_vars = std::move(vars);
  // A method of the list that is missing here has no body and prints as virtual.
  sign->cty_concr = Concr(concrete.begin(), concrete.end());
  auto* cty = Arena::make<class_type>();
  cty->tag = class_type_tag::Tcty_signature;
  cty->sign = sign;
  return {self, sign, cty};
}

// A class item with its three companion items, as the type checker makes them.
void add_class(signature& sg, const std::string& name, class_declaration* d) {
  // The three companions directly follow the class. The printer shows none of them, yet it needs
  // them: a class on its own raises Assert_failure, as the last test checks.
  sg.push_back(Tsig_class(id(name), d, rec_status::Trec_not));
  auto* ct = Arena::make<cltype_declaration>();
  // Parameters, type and path are taken from the class, so the class type describes the same
  // object as the class.
  ct->clty_params = d->cty_params;
  ct->clty_type = d->cty_type;
  ct->clty_path = d->cty_path;
  sg.push_back(Tsig_cltype(id(name), ct, rec_status::Trec_not));
  // Bare abstract declarations are enough for the two type items, since their contents never reach
  // the expected text.
  sg.push_back(Tsig_type(id(name), decl({}), rec_status::Trec_not));
  sg.push_back(Tsig_type(id("#" + name), decl({}), rec_status::Trec_not));
}

TEST_F(Printtyp_decl_test, ClassesAndClassTypes) {
  reader r;
  // One node serves as the class parameter and as the type of get, which is why both print as 'a.
  type_expr* a = r.var("a");
  class_vars vars;
  vars["v"] = {Asttypes::mutable_flag::Mutable, Asttypes::virtual_flag::Concrete,
               Predef::int_type};
  // get is listed before area, but the expected text has area first: methods print in order of
  // name, not of declaration.
  class_parts plain = class_sig({{"get", a}, {"area", Predef::float_type}}, {"get", "area"}, vars);
  auto* c = Arena::make<class_declaration>();
  c->cty_params = {a};
  c->cty_type = plain.cty;
  c->cty_path = Path::Pident(id("point"));
  // point has a type for new and prints as an ordinary class; shape below leaves cty_new unset and
  // prints as virtual.
  c->cty_new = r.read("'a -> int");
  c->cty_variance = {{true, true}};

  // draw is left out of the concrete list, so it prints as a virtual method.
  class_parts virt = class_sig({{"draw", Predef::unit_type}}, {});
  // Wraps the object type in an int parameter, which prints as an arrow in front of the object.
  auto* fun = Arena::make<class_type>();
  fun->tag = class_type_tag::Tcty_fun;
  fun->lbl = "";
  fun->arg = Predef::int_type;
  fun->body = virt.cty;
  auto* v = Arena::make<class_declaration>();
  v->cty_type = fun;
  v->cty_path = Path::Pident(id("shape"));

  class_parts ct_parts = class_sig({{"draw", Predef::unit_type}}, {});
  auto* ct = Arena::make<cltype_declaration>();
  ct->clty_type = ct_parts.cty;
  ct->clty_path = Path::Pident(id("drawable"));

  signature sg;
  add_class(sg, "point", c);
  add_class(sg, "shape", v);
  // drawable is a class type without a class, so add_class does not apply and its two companion
  // type items are pushed by hand.
  sg.push_back(Tsig_cltype(id("drawable"), ct, rec_status::Trec_not));
  sg.push_back(Tsig_type(id("drawable"), decl({}), rec_status::Trec_not));
  sg.push_back(Tsig_type(id("#drawable"), decl({}), rec_status::Trec_not));
  EXPECT_EQ(signature_text(sg),
            "class ['a] point :\n"
            "  object val mutable v : int method area : float method get : 'a end\n"
            "class virtual shape : int -> object method virtual draw : unit end\n"
            "class type virtual drawable = object method virtual draw : unit end");
}

// A class type given by a class path prints the path with its arguments,
// unless the arguments mention the self type, which prints the expansion.
TEST_F(Printtyp_decl_test, ClassTypesGivenByAPath) {
  class_parts body = class_sig({{"m", Predef::int_type}}, {"m"});
  auto* named = Arena::make<class_type>();
  named->tag = class_type_tag::Tcty_constr;
  named->path = Path::Pident(id("other"));
  named->args = {Predef::int_type};
  // The body is the expansion of the path. It stays unused in the first check and becomes the
  // whole text in the second.
  named->body = body.cty;
  EXPECT_EQ(laid_out([&](Format::formatter& f) { Printtyp::print_class_type(f, named); }),
            "[int] other");
  // Works on a copy, so named keeps its int argument; the path and the body are shared between the
  // two.
  auto* self_arg = Arena::make<class_type>(*named);
  // This is the self type of the body itself, not a similar object type, so the argument really
  // mentions self. The path form is then given up and the object is printed in full.
  self_arg->args = {body.self};
  EXPECT_EQ(laid_out([&](Format::formatter& f) { Printtyp::print_class_type(f, self_arg); }),
            "object method m : int end");
}

// A class item without its companion items is a fault of the caller.
TEST_F(Printtyp_decl_test, AClassWithoutItsCompanionsIsAnInternalError) {
  class_parts p = class_sig({}, {});
  auto* c = Arena::make<class_declaration>();
  c->cty_type = p.cty;
  c->cty_path = Path::Pident(id("c"));
  // Holds the class item alone, without the class type and the two types that add_class would
  // append.
  signature sg{Tsig_class(id("c"), c, rec_status::Trec_not)};
  EXPECT_THROW(signature_text(sg), Assert_failure);
}

}  // namespace
