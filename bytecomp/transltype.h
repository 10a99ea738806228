// Transltype: the code that builds the run-time declarations of a unit's
// type declarations (values of the library type Rtype.type_declaration).
//
// Each type item of a structure defines, besides its types, one value per
// declared type: its run-time declaration, bound to the type's own
// identifier (so the unit translator binds the terms of transl_type_bindings
// with one Lletrec around the rest of the structure, and stores each in the
// type's field of the module block). A run-time declaration reaches the
// declarations of the types it mentions through the values at their paths:
// a type of the same group or of the unit through its identifier, a type of
// another module through that module's block, a predefined type through the
// library value Builtintypes.<name> (the unqualified <name> under
// -nobuiltintypes, where the unit is the one that defines them).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bytecomp/lambda.h"
#include "typing/env/env.h"
#include "typing/types/ident.h"
#include "typing/types/path.h"
#include "typing/types/types.h"

namespace Transltype {

using declarations = std::vector<std::pair<Ident::t*, const Types::type_declaration*>>;

// For each declared identifier, in order, its group set: the members of the
// group that its declaration reaches through the types it mentions, directly
// or through other members (itself included when it is reached), listed
// starting after the member itself and continuing cyclically in the group's
// order.
std::vector<std::pair<Ident::t*, std::vector<Ident::t*>>> transl_type_group(const declarations& decls);

// For each declaration, in order, its identifier and the term that builds
// its run-time declaration (type_defined_with: its group set without
// itself). The terms refer to each other by the identifiers: bind them with
// one Lletrec. `env` is the environment in which the type item was typed
// (the environment after the items before it); it is where the values of
// Builtintypes are looked up, so a unit compiled with -nobuiltintypes finds
// its own earlier definitions. Typertype::Error (Missing_runtime_declaration)
// when a predefined type's run-time declaration is not found.
std::vector<std::pair<Ident::t*, Lambda::term>> transl_type_bindings(Env::env env, const declarations& decls);

// The term that builds the run-time declaration of decl, named `name`, whose
// type_defined_with lists the declarations at the paths of defined_with.
// Typertype::Error (Missing_runtime_declaration) as above.
Lambda::term rtype_terms_of_declarations(Env::env env, const std::string& name,
                                         const std::vector<const Path::t*>& defined_with,
                                         const Types::type_declaration& decl);

// The term of a run-time declaration expression (Texp_typedecl p): the
// run-time declaration of the type at p, named by the printed path, with an
// empty defined-with list. The declaration is found in env, the
// expression's own environment (exp_env), where the typer resolved p: so a
// type declared in the program works as well as a predefined one.
Lambda::term rtype_term_of_typedecl(Env::env env, const Path::t* p);

// The path of the value holding the run-time declaration of the type at
// path: for a predefined type the value Builtintypes.<name> (unqualified
// under -nobuiltintypes) looked up in env; any other type's declaration is
// the value at the type's own path, returned unchanged. Typertype::Error
// (Missing_runtime_declaration, at no location) when the look-up fails.
const Path::t* rtype_value_path(Env::env env, const Path::t* path);

}  // namespace Transltype
