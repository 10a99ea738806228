// Translobj: the per-unit state and small services of the translation of
// objects: the functions of the object library by name, constant blocks
// shared across a unit, method labels (with cache slots in native code when
// caches are required), the wrapping of a unit's code with what those need,
// and the class-table caches of classes defined inside functions.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bytecomp/lambda.h"

namespace Translobj {

// The value DovointernalOO.name; a fatal error when it cannot be found.
Lambda::term object_library_function(const std::string& name);

// A constant block of one field or more is bound once per unit to a
// "shared" identifier; other constants are themselves.
Lambda::term share_constant(Lambda::constant c);

// (tag term, cache arguments) of a method sent to obj.
std::pair<Lambda::term, std::vector<Lambda::term>> method_label_term(Lambda::term obj, const std::string& name);

void reset_label_tables();
// The unit's code inside the lets of the shared constants; resets the tables.
Lambda::term with_label_init(Lambda::term t);
// The stored unit's code (f applied to the global block's size) with, when
// method caches were handed out, the store of their array into one more
// field: (new size, term).
template <class F>
std::pair<int, Lambda::term> with_label_init_stored(Ident::t* global, int size, F&& f);

// (top environment, caches required) for a class registered in the
// outermost wrapper.
std::pair<Env::env, bool> register_class(Ident::t* id);

namespace detail {
struct wrapper_state {
  bool saved_caches;
  bool outermost;
};
wrapper_state enter_object_cache(Env::env env, bool caches);
Lambda::term leave_object_cache(const wrapper_state& s, Lambda::term t);
void abandon_object_cache(const wrapper_state& s);
// Sets the method-cache term to field size of the global; returns whether
// cache slots were handed out since, with their count.
void set_method_cache(Ident::t* global, int size);
int method_cache_count();
Lambda::term cache_array_store(Ident::t* global, int size);
}  // namespace detail

// f() inside the object-cache wrapper: the class-table caches of classes
// registered in the outermost wrapper are bound around its result.
template <class F>
Lambda::term with_object_cache(Env::env env, bool caches, F&& f) {
  detail::wrapper_state s = detail::enter_object_cache(env, caches);
  Lambda::term t;
  try {
    t = f();
  } catch (...) {
    detail::abandon_object_cache(s);
    throw;
  }
  return detail::leave_object_cache(s, t);
}

template <class F>
std::pair<int, Lambda::term> with_label_init_stored(Ident::t* global, int size, F&& f) {
  detail::set_method_cache(global, size);
  Lambda::term t = f();
  if (detail::method_cache_count() == 0) return {size, with_label_init(t)};
  return {size + 1, with_label_init(Lambda::Lsequence(detail::cache_array_store(global, size), t))};
}

}  // namespace Translobj
