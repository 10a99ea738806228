// The predefined types and exceptions that every program sees without
// opening anything. init() creates them once, in a fixed order, before any
// other identifier exists: the types take stamps 1 to 15, the exceptions 16
// to 28, and the ten parameterless type nodes the first node ids.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "typing/types/types.h"

namespace Predef {

using namespace Types;

void init();

extern Ident::t *ident_int, *ident_char, *ident_string, *ident_float, *ident_bool,
    *ident_unit, *ident_exn, *ident_array, *ident_list, *ident_format6, *ident_option,
    *ident_nativeint, *ident_int32, *ident_int64, *ident_lazy_t;

extern const Path::t *int_path, *char_path, *string_path, *float_path, *bool_path,
    *unit_path, *exn_path, *array_path, *list_path, *format6_path, *option_path,
    *nativeint_path, *int32_path, *int64_path, *lazy_t_path;

extern type_expr *int_type, *char_type, *string_type, *float_type, *bool_type, *unit_type,
    *exn_type, *nativeint_type, *int32_type, *int64_type;

type_expr* array_type(type_expr* t);
type_expr* list_type(type_expr* t);
type_expr* option_type(type_expr* t);
type_expr* lazy_type(type_expr* t);

extern Ident::t *ident_match_failure, *ident_out_of_memory, *ident_invalid_argument,
    *ident_failure, *ident_not_found, *ident_sys_error, *ident_end_of_file,
    *ident_division_by_zero, *ident_stack_overflow, *ident_sys_blocked_io,
    *ident_assert_failure, *ident_undefined_recursive_module, *ident_assert_exception;

extern const Path::t *match_failure_path, *assert_failure_path, *assert_exception_path,
    *undefined_recursive_module_path;

// (name, identifier) of the predefined exceptions, each marked global.
extern std::vector<std::pair<std::string, Ident::t*>> builtin_exception_bindings;
// The fifteen type paths in stamp order.
extern std::vector<const Path::t*> builtin_type_paths;

template <class Env>
Env build_initial_environment(
    const std::function<Env(Ident::t*, const type_declaration*, Env)>& add_type,
    const std::function<Env(Ident::t*, const exception_declaration*, Env)>& add_exception,
    Env empty);

// Makes the declarations and exception arguments one by one, in the order
// they are entered, handing each to SINK as soon as it is made.
struct initial_item {
  bool is_type;
  Ident::t* id;
  const type_declaration* decl;
  const exception_declaration* exn;
};
void make_initial_items(const std::function<void(const initial_item&)>& sink);

template <class Env>
Env build_initial_environment(
    const std::function<Env(Ident::t*, const type_declaration*, Env)>& add_type,
    const std::function<Env(Ident::t*, const exception_declaration*, Env)>& add_exception,
    Env env) {
  make_initial_items([&](const initial_item& i) {
    env = i.is_type ? add_type(i.id, i.decl, env) : add_exception(i.id, i.exn, env);
  });
  return env;
}

}  // namespace Predef
