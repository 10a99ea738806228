// Inclusion of core declarations: whether a value, type or exception
// declaration provided by an implementation (or a larger signature) can
// stand where an interface (or a smaller signature) expects another. The
// caller has already put both declarations in one naming (the expected one
// substituted) and builds the error reports; here the value test answers
// with the coercion the translation will apply, the other two with yes or
// no. Types are compared with the algebra's equality up to renaming and its
// instance test.
#pragma once

#include <exception>

#include "typing/core/typedtree.h"
#include "typing/types/types.h"

namespace Includecore {

using namespace Types;

struct Dont_match : std::exception {
  const char* what() const noexcept override { return "Includecore.Dont_match"; }
};

// Tcoerce_none, or Tcoerce_primitive when a provided primitive must be
// wrapped into a value; raises Dont_match.
const Typedtree::module_coercion* value_descriptions_included(Env::env env,
                                                              const value_description* d1,
                                                              const value_description* d2);
bool check_type_declaration_inclusion(Env::env env, Ident::t* id, const type_declaration* d1,
                                      const type_declaration* d2);
bool exception_declarations_included(Env::env env, const exception_declaration& a1,
                                     const exception_declaration& a2);

// Internal steps, exposed for their tests.
bool private_flag_included(Asttypes::private_flag p1, Asttypes::private_flag p2);
bool is_abstract_row(Env::env env, type_expr* t);
bool type_manifests_included(Env::env env, type_expr* t1, const type_list& params1,
                             type_expr* t2, const type_list& params2);

}  // namespace Includecore
