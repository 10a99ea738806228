// What the sources of Translmod share.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "bytecomp/lambda.h"
#include "bytecomp/translmod.h"
#include "typing/core/typedtree.h"

namespace Translmod::detail {

using rhs_builder = std::function<Lambda::term(Ident::t*, const Typedtree::module_expr*)>;

// A group of recursive modules evaluated around the continuation.
Lambda::term compile_recmodule(const rhs_builder& build,
                               const std::vector<std::pair<Ident::t*, const Typedtree::module_expr*>>& bindings,
                               Lambda::term cont);

// The identifiers a structure item adds to its block, in order.
void item_idents(const Typedtree::structure_item* it, std::vector<Ident::t*>& out);

// The (identifier, run-time declaration) bindings of a type item.
std::vector<std::pair<Ident::t*, Lambda::term>> type_bindings(const Typedtree::structure_item* it);

// The (identifier, class value) bindings of a class definition.
std::vector<std::pair<Ident::t*, Lambda::term>> class_bindings(const std::vector<Typedtree::class_definition>& cls);

}  // namespace Translmod::detail

namespace Translmod {
Lambda::term transl_structure(coercion c, const Path::t* root, const Typedtree::structure& items);
}
