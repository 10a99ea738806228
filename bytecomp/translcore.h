// Translcore: typed expressions to Lambda terms.
//
// How it works. transl_exp dispatches on the form of the expression; the
// externals map to Lambda primitives through two constant tables (the
// comparisons, specialised by the type of their first argument, and the
// other "%" names), every other external being a C call. Let-bindings,
// functions, matches and handlers hand their patterns to the matching
// compiler (Matching), except the patterns that bind one variable or none,
// which need no test and become plain lets. A `let rec` is checked to be
// evaluable before its names are defined (check_letrec_rhs).
//
// The translation is a pure function of the typed tree but for the fresh
// identifiers it makes; source errors are Translcore::Error with their
// location. Module expressions (`let module`) are translated through the
// forward reference transl_module, which Translmod fills.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bytecomp/lambda.h"
#include "parsing/location.h"
#include "typing/core/typedtree.h"

namespace Format {
class formatter;
}

namespace Translcore {

enum class error {
  Illegal_letrec_pat,
  Illegal_letrec_expr,
  Free_super_var,
  Unsupported_type_constructor,
};

struct Error : std::exception {
  Location::t loc;
  error err;
  Error(Location::t l, error e) : loc(l), err(e) {}
  const char* what() const noexcept override { return "Translcore.Error"; }
};

void print_error(Format::formatter& ppf, error e);

// A form that the translation does not handle yet (classes and objects):
// the compiler that needs the code reports it as a fatal error.
struct Not_yet_translated : std::exception {
  std::string form;
  explicit Not_yet_translated(std::string f) : form(std::move(f)) {}
  const char* what() const noexcept override { return form.c_str(); }
};

// Forward reference to Translmod::transl_module (coercion, root path or
// null, module expression).
extern Lambda::term (*transl_module)(const Typedtree::module_coercion*, const Path::t*,
                                     const Typedtree::module_expr*);

Lambda::term transl_exp(const Typedtree::expression* e);

// fn applied to the arguments; absent (null) arguments make the result a
// function of them.
Lambda::term transl_apply(Lambda::term fn, const Typedtree::arg_list& args);

// The bindings around body (already translated).
// Type flows (translcore_flow.cpp). The binding of a constrained value is a
// function of its flow parameter, that of an overloaded value the tuple of
// its alternatives; TRANSL translates the expression itself.
Lambda::term wrap_type_flows(const Typedtree::pattern* pat,
                             const std::function<Lambda::term(const Typedtree::expression*)>& transl,
                             const Typedtree::expression* e);
Lambda::term transl_exp_with_flows(const Typedtree::pattern* pat, const Typedtree::expression* e);
// A use (the term P) of a value of declared type DECL_TYPE, applied to the
// flows its instance information gives.
Lambda::term transl_flow_application(Env::env env, Lambda::term p, Types::type_expr* decl_type,
                                     const Typedtree::instance_info& info);
Lambda::term transl_flow(Env::env env, const Typedtree::flow* f);
// The terms that build the run-time type values of the types.
std::vector<Lambda::term> rtype_terms_of_types(Env::env env, const Types::type_list& types);

Lambda::term transl_let_bindings(Asttypes::rec_flag rf, const Typedtree::case_list& bindings, Lambda::term body);

// The term of an external used as a value: a function of its arity.
Lambda::term transl_external(const Primitive::description& p);

// The primitive of an external applied to at least its arity, specialised by
// its arguments' types.
Lambda::prim transl_prim(const Primitive::description& p, const std::vector<const Typedtree::expression*>& args);

// The block of an exception: its name (the printed path of a rebinding).
Lambda::term transl_exception_def(Ident::t* id, const Path::t* path);

// The identifier of the first variable or alias pattern of the cases, else a
// fresh one named dflt.
Ident::t* param_ident_of_patterns(const std::string& dflt, const Typedtree::case_list& cases);

// Whether term can be evaluated while the identifiers are not yet defined.
bool check_letrec_rhs(const std::vector<Ident::t*>& ids, Lambda::term t);

// The (file, line, column) constant of a location's start, the file being
// the current input when the position has none.
Lambda::constant location_constant(const Location::t& loc);

}  // namespace Translcore
