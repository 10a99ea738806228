// Translsig: the typed structure of an interface that has no
// implementation, when its signature needs none (types, primitives,
// exceptions, module types, class types, and submodules of these), so that
// the unit's global block and its components exist. Anything else raises
// Not_pure.
//
// Every item that takes a field in the module's block gets a structure
// item, so that the block is laid out as the signature says: an exception
// too is defined (its field holds its name, like any exception's).
#pragma once

#include <exception>
#include <utility>

#include "typing/core/typedtree.h"

namespace Translsig {

struct Not_pure : std::exception {
  const char* what() const noexcept override { return "Translsig.Not_pure"; }
};

std::pair<Typedtree::structure, Env::env> structure_of_signature(Env::env env, const Types::signature& sg);
const Typedtree::module_expr* module_of_module_type(Env::env env, const Types::module_type* mty);

}  // namespace Translsig
