// Typeopt: the questions about types that decide how the translation
// represents values: whether an expression has a given predefined type,
// whether its values may be heap pointers (stores then need the write
// barrier, comparisons cannot be plain integer ones), the array kind of an
// array type and the element kind and layout of a bigarray type.
//
// Types are read, never changed: each question takes the head of the type
// (the type copied with consistent levels where the question needs it, then
// expanded in the environment and taken to its representative) and looks at
// its constructor, and at the constructor's declaration in the environment
// when the head is a type of the program's own.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bytecomp/lambda.h"
#include "typing/core/typedtree.h"

namespace Typeopt {

bool is_base_type(const Typedtree::expression* e, const Path::t* p);
bool may_be_pointer(const Typedtree::expression* e);
Lambda::array_kind array_kind_of_expression(const Typedtree::expression* e);
Lambda::array_kind array_kind_of_pattern(const Typedtree::pattern* p);
std::pair<Lambda::bigarray_kind, Lambda::bigarray_layout> bigarray_kind_layout(const Typedtree::expression* e);
Lambda::array_kind array_type_kind(Env::env env, Types::type_expr* ty);
Lambda::array_kind array_kind_of_type(Types::type_expr* ty, Env::env env);

// The entry of a constructor `Bigarray.name` (no type arguments) in the
// table, or the default for any other type.
template <class T>
T bigarray_decode(Types::type_expr* ty, const std::vector<std::pair<std::string, T>>& table, T dflt);

extern const std::vector<std::pair<std::string, Lambda::bigarray_kind>> kind_table;
extern const std::vector<std::pair<std::string, Lambda::bigarray_layout>> layout_table;

}  // namespace Typeopt
