// Translmod: a typed unit (structure and the coercion to its interface) to
// one Lambda term.
//
// How it works. A structure evaluates to an immutable block of tag 0 whose
// fields are its run-time components in definition order: every identifier
// a value definition binds, every type (its run-time declaration), every
// exception and module, every class, and the components of an included
// module; primitives, module types, opens and class types have none. That is
// the order in which Typemod::bound_value_identifiers lists a signature, so
// the positions of a coercion (computed on signatures) index these blocks.
// A functor is a one-parameter curried function.
//
// The block form (transl_unit, bytecode) builds the unit's block and stores
// it into the unit's global. The stored form (transl_unit_stored, native
// code) stores each definition into its field of the unit's static global
// block as soon as it is computed: the components the interface exports
// take fields 0 .. n-1 in the interface's order, the hidden ones follow in
// definition order; later definitions read the fields back.
//
// Recursive modules: those whose signature allows a placeholder (functions,
// lazy values, classes and structures of these) are made as placeholders by
// the library module DovointernalMod ("init_mod") and filled in once their
// value is known ("update_mod"); the others are evaluated in an order that
// follows their dependencies, a cycle among them being Error.
#pragma once

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "bytecomp/lambda.h"
#include "typing/core/typedtree.h"

namespace Format {
class formatter;
}

namespace Translmod {

enum class error_tag { Circular_dependency };
struct error {
  error_tag tag;
  Ident::t* id;
};
struct Error : std::exception {
  Location::t loc;
  error err;
  Error(Location::t l, error e) : loc(l), err(e) {}
  const char* what() const noexcept override { return "Translmod.Error"; }
};
void print_error(Format::formatter& ppf, const error& e);

using coercion = const Typedtree::module_coercion*;

Lambda::term transl_unit(const std::string& name, const Typedtree::structure& str, coercion c);
std::pair<int, Lambda::term> transl_unit_stored(const std::string& name, const Typedtree::structure& str,
                                                coercion c);

Lambda::term transl_module(coercion c, const Path::t* root, const Typedtree::module_expr* m);
Lambda::term apply_coercion(coercion c, Lambda::term t);
// The coercion that applies inner, then outer.
coercion compose_coercions(coercion outer, coercion inner);

// The term that builds a pack's block from its components (the members'
// globals in member order, null for a member without code) and stores it
// into the target's global.
Lambda::term transl_pack(const std::vector<Ident::t*>& components, Ident::t* target, coercion c);

// The run-time components of a structure, in definition order.
std::vector<Ident::t*> defined_idents(const Typedtree::structure& str);

// The names of the C primitives the unit declares, newest first.
extern std::vector<std::string> primitive_declarations;

// The shape constant of a module's placeholder, or null when it has none.
// A structure's shape has one component per field of its block: a function
// (0), a lazy value (1), a class (2), a structure, or a value copied as it
// is (3, the run-time declaration of a type).
Lambda::constant init_shape(const Typedtree::module_expr* m);

// Sets Translcore's forward reference; called once before translating.
void init();

// The stored form of transl_pack (native code): field k of the target's
// static global receives the pack's k-th component after the coercion. The
// result is the size of the block and the term.
std::pair<int, Lambda::term> transl_pack_stored(const std::vector<Ident::t*>& components, Ident::t* target,
                                                coercion c);

}  // namespace Translmod
