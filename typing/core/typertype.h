// Typertype: compile-time copies of the run-time type values of the
// language's Rtype library, built from the type checker's types and
// declarations.
//
// A run-time type value is built in the host model of target values
// (Marshal::value of utils/marshal.h, in a Marshal::heap the caller owns),
// laid out exactly as the library's Rtype types are in memory (the table
// `layout` below, which a unit test checks against the compiled interface
// of Rtype), so that Metacomp can turn it into the code that rebuilds it:
//   - a type expression is the record {desc}; its description is Tvar, or
//     Tarrow (label, argument, result), Ttuple (list), Tconstr ((run-time
//     path, Box declaration), arguments);
//   - a run-time path is Pident (name, stamp), Pdot (path, name, position)
//     or Papply (path, path);
//   - a declaration is the seven-field record type_name, type_params,
//     type_arity, type_kind, type_manifest, type_variance, type_defined_with.
//
// Every type constructor met gets a fresh placeholder declaration (named
// "dummy") in its Box, listed with the constructor's path: the translation
// binds each placeholder to the code that reaches the real declaration (the
// value stored at the type's path, or Builtintypes' for a predefined type),
// so the rebuilt value points at the declarations the program has. Shared
// compile-time nodes give shared values (type variables in particular: all
// occurrences of a parameter are one node, as the library expects).
//
// Types with no run-time form (objects, polymorphic variants, universal
// variables, polymorphic schemes, constraint and overload nodes) raise
// Error (Unsupported) after the warning Wendle_related "unsupported data
// type for runtime_type_declaration" and the type; a declaration with such a
// type is converted as an abstract declaration instead.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "parsing/location.h"
#include "parsing/parsetree.h"
#include "typing/env/env.h"
#include "typing/types/path.h"
#include "typing/types/types.h"
#include "utils/format.h"
#include "utils/marshal.h"

namespace Typertype {

// ---------------------------------------------------------------------------
// Errors.

enum class error_tag {
  Unsupported,
  Cannot_have_full_path,
  Multiply_bound_type_variable,
  // The library value holding a predefined type's run-time declaration is
  // missing (name: the value looked for, "Builtintypes.int" for example).
  Missing_runtime_declaration,
};

struct error {
  error_tag tag;
  std::string name;  // Missing_runtime_declaration
  explicit error(error_tag t, std::string n = {}) : tag(t), name(std::move(n)) {}
};

struct Error : std::exception {
  Location::t loc;
  error err;
  Error(Location::t l, error e) : loc(std::move(l)), err(std::move(e)) {}
  const char* what() const noexcept override { return "Typertype.Error"; }
};

void print_error(Format::formatter& ppf, const error& e);

// ---------------------------------------------------------------------------
// Memory layout of the library's Rtype values: constructor numbers (the tag
// of a block constructor, the integer of a constant one) and record sizes.

namespace layout {
// raw_type_desc
inline constexpr int Tvar = 0;      // constant
inline constexpr int Tarrow = 0;    // block: label, argument, result
inline constexpr int Ttuple = 1;    // block: list
inline constexpr int Tconstr = 2;   // block: attachment, argument list
// Path.t
inline constexpr int Pident = 0;    // block: (name, stamp)
inline constexpr int Pdot = 1;      // block: path, name, position
inline constexpr int Papply = 2;    // block: path, path
// type_declaration_box
inline constexpr int Box = 0;       // block: declaration
// raw_type_kind
inline constexpr int Type_abstract = 0;  // constant
inline constexpr int Type_variant = 0;   // block: constructors, private flag
inline constexpr int Type_record = 1;    // block: labels, representation, private flag
// mutable_flag, private_flag, record_representation (constants)
inline constexpr int Immutable = 0, Mutable = 1;
inline constexpr int Private = 0, Public = 1;
inline constexpr int Record_regular = 0, Record_float = 1;
// raw_type_expr: {desc}
inline constexpr int type_expr_size = 1;
// raw_type_declaration, fields in order
inline constexpr int type_name = 0, type_params = 1, type_arity = 2, type_kind = 3,
                     type_manifest = 4, type_variance = 5, type_defined_with = 6;
inline constexpr int declaration_size = 7;
// The name of the placeholder declarations.
inline constexpr const char* placeholder_name = "dummy";
}  // namespace layout

// ---------------------------------------------------------------------------
// Conversion.

// What a conversion made besides its result: the run-time expression built
// for each compile-time node (in the order they were converted), and every
// placeholder declaration with the path of the type constructor it stands
// for (in the order they were met).
struct conversion {
  std::vector<std::pair<Types::type_expr*, Marshal::value>> nodes;
  std::vector<std::pair<Marshal::value, const Path::t*>> placeholders;
};

// The run-time type expression of each type, in order, sharing one
// conversion state.
struct types_conversion : conversion {
  std::vector<Marshal::value> types;
};
types_conversion runtime_type_declarations(Marshal::heap& heap, const Types::type_list& types);

// The run-time declaration of decl under the name `name`. Each path of
// defined_with (the other members of the declaration's recursive group, in
// the order the declaration lists them) becomes the pair (run-time path,
// Box placeholder) of type_defined_with, its placeholder listed like those
// of the type constructors. When a type of the declaration has no run-time
// form, the result is the abstract declaration of the same name, parameters,
// arity, variance and defined-with list, with empty node and placeholder
// lists.
struct declaration_conversion : conversion {
  Marshal::value declaration;
};
declaration_conversion runtime_type_declarations_with_env(Marshal::heap& heap,
                                                          const std::string& name,
                                                          const std::vector<const Path::t*>& defined_with,
                                                          const Types::type_declaration& decl);

// The library types of run-time values: Rtype.type_expr (looked up among
// the compiled units alone; a new generic node each call) and the type of
// run-time declarations (Rtype.type_declaration, or type_declaration
// unqualified in env under -nobuiltintypes). A missing library type is a
// fatal error naming it.
Types::type_expr* rtype_type_expr();
Types::type_expr* rtype_type_declaration(Env::env env);

// A run-time type pattern ([: t :] in a pattern) as an ordinary pattern over
// Rtype.type_expr: each node the record pattern {Rtype.desc = ...}, a type
// variable 'a the pattern variable "'a", a type constructor its run-time
// path (LOOKUP gives the path of a written constructor) with its
// declaration box bound to a fresh variable. A variable written several
// times binds one fresh variable per occurrence, listed in its
// non-linear information: the case then requires them to be equal. Without
// WHOLE (a pattern inside a larger one, where no guard is added) that is
// Error (Multiply_bound_type_variable).
struct non_linear_type_variable_info {
  std::string varinfo_name;
  std::vector<std::string> varinfo_variables;
};
struct rtype_pattern {
  Parsetree::pattern* pat;
  std::vector<non_linear_type_variable_info> non_linear;
};
rtype_pattern type_rtype_pattern(bool whole, const std::function<const Path::t*(const Longident::t*)>& lookup,
                                 const Parsetree::core_type* t);

// The run-time path of a path: Pident (name, stamp), Pdot (path, name,
// position), Papply (path, path).
Marshal::value runtime_path(Marshal::heap& heap, const Path::t* p);

}  // namespace Typertype
