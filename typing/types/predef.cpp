/*
 * Creates the identifiers, paths and shared type nodes of the built-in types and exceptions, and
 * produces their declarations. init fills the globals and must run first, since the type builders
 * and make_initial_items read them. make_initial_items then passes one item per built-in to a
 * callback, types before exceptions. The order of creation is part of the contract, because it
 * decides stamps and node ids.
 */
#include "typing/types/predef.h"

#include "typing/types/btype.h"

namespace Predef {

// These and the globals below are null until init has run.
Ident::t *ident_int, *ident_char, *ident_string, *ident_float, *ident_bool, *ident_unit,
    *ident_exn, *ident_array, *ident_list, *ident_format6, *ident_option, *ident_nativeint,
    *ident_int32, *ident_int64, *ident_lazy_t;
const Path::t *int_path, *char_path, *string_path, *float_path, *bool_path, *unit_path,
    *exn_path, *array_path, *list_path, *format6_path, *option_path, *nativeint_path,
    *int32_path, *int64_path, *lazy_t_path;
type_expr *int_type, *char_type, *string_type, *float_type, *bool_type, *unit_type, *exn_type,
    *nativeint_type, *int32_type, *int64_type;
Ident::t *ident_match_failure, *ident_out_of_memory, *ident_invalid_argument, *ident_failure,
    *ident_not_found, *ident_sys_error, *ident_end_of_file, *ident_division_by_zero,
    *ident_stack_overflow, *ident_sys_blocked_io, *ident_assert_failure,
    *ident_undefined_recursive_module, *ident_assert_exception;
const Path::t *match_failure_path, *assert_failure_path, *assert_exception_path,
    *undefined_recursive_module_path;
std::vector<std::pair<std::string, Ident::t*>> builtin_exception_bindings;
std::vector<const Path::t*> builtin_type_paths;

namespace {

// Makes a new generic node with its own memo cell on each call, so equal types built twice are
// distinct nodes.
type_expr* constr(const Path::t* p, type_list args) {
  return Btype::new_generic_type(Tconstr(p, std::move(args), new_memo_cell()));
}

}  // namespace

void init() {
  // The three tables run in parallel: entry i of each must describe the same type, and the loop
  // bound 15 is their common length. A new type needs an entry in all three and a new bound, and
  // it shifts every later stamp.
  Ident::t** type_ids[] = {&ident_int,   &ident_char,    &ident_string,    &ident_float,
                           &ident_bool,  &ident_unit,    &ident_exn,       &ident_array,
                           &ident_list,  &ident_format6, &ident_option,    &ident_nativeint,
                           &ident_int32, &ident_int64,   &ident_lazy_t};
  const char* type_names[] = {"int",  "char",   "string",    "float", "bool",
                              "unit", "exn",    "array",     "list",  "format6",
                              "option", "nativeint", "int32", "int64", "lazy_t"};
  const Path::t** paths[] = {&int_path,   &char_path,    &string_path,    &float_path,
                             &bool_path,  &unit_path,    &exn_path,       &array_path,
                             &list_path,  &format6_path, &option_path,    &nativeint_path,
                             &int32_path, &int64_path,   &lazy_t_path};
  // Clearing first keeps the list at one entry per type if init runs again.
  builtin_type_paths.clear();
  for (int i = 0; i < 15; ++i) {
    *type_ids[i] = Ident::create_fresh(type_names[i]);
    *paths[i] = Path::Pident(*type_ids[i]);
    builtin_type_paths.push_back(*paths[i]);
  }

  // Each of these nodes is made once and shared by every use of the type. They need the paths set
  // above, and their sequence settles their node ids.
  int_type = constr(int_path, {});
  char_type = constr(char_path, {});
  string_type = constr(string_path, {});
  float_type = constr(float_path, {});
  bool_type = constr(bool_path, {});
  unit_type = constr(unit_path, {});
  exn_type = constr(exn_path, {});
  nativeint_type = constr(nativeint_path, {});
  int32_type = constr(int32_path, {});
  int64_type = constr(int64_path, {});

  // The fifteen types come first, so the thirteen exceptions take stamps 16 (Match_failure) to 28
  // (Assert_exception). Moving a line here renumbers the ones after it.
  ident_match_failure = Ident::create_predef_exn("Match_failure");
  ident_out_of_memory = Ident::create_predef_exn("Out_of_memory");
  ident_invalid_argument = Ident::create_predef_exn("Invalid_argument");
  ident_failure = Ident::create_predef_exn("Failure");
  ident_not_found = Ident::create_predef_exn("Not_found");
  ident_sys_error = Ident::create_predef_exn("Sys_error");
  ident_end_of_file = Ident::create_predef_exn("End_of_file");
  ident_division_by_zero = Ident::create_predef_exn("Division_by_zero");
  ident_stack_overflow = Ident::create_predef_exn("Stack_overflow");
  ident_sys_blocked_io = Ident::create_predef_exn("Sys_blocked_io");
  ident_assert_failure = Ident::create_predef_exn("Assert_failure");
  ident_undefined_recursive_module = Ident::create_predef_exn("Undefined_recursive_module");
  ident_assert_exception = Ident::create_predef_exn("Assert_exception");

  // Only these four exceptions have a ready-made path; the others are reached through their
  // identifiers.
  match_failure_path = Path::Pident(ident_match_failure);
  assert_failure_path = Path::Pident(ident_assert_failure);
  assert_exception_path = Path::Pident(ident_assert_exception);
  undefined_recursive_module_path = Path::Pident(ident_undefined_recursive_module);

  builtin_exception_bindings.clear();
  // This order is not the creation order: Stack_overflow follows Out_of_memory here but was
  // created ninth. Since the stamps are already fixed, the list affects only the order of the
  // bindings.
  for (Ident::t* id : {ident_match_failure, ident_out_of_memory, ident_stack_overflow,
                       ident_invalid_argument, ident_failure, ident_not_found, ident_sys_error,
                       ident_end_of_file, ident_division_by_zero, ident_sys_blocked_io,
                       ident_assert_failure, ident_undefined_recursive_module,
                       ident_assert_exception}) {
    // Only the exception identifiers are marked global; the type identifiers are not.
    Ident::set_global(id);
    builtin_exception_bindings.emplace_back(id->name, id);
  }
}

type_expr* array_type(type_expr* t) { return constr(array_path, {t}); }
type_expr* list_type(type_expr* t) { return constr(list_path, {t}); }
type_expr* option_type(type_expr* t) { return constr(option_path, {t}); }
type_expr* lazy_type(type_expr* t) { return constr(lazy_t_path, {t}); }

namespace {

const type_declaration* decl(type_list params, type_kind_desc kind, std::vector<variance> var) {
  // The arity is read before params is moved into the declaration; afterwards the vector could no
  // longer be relied on for its size. Callers must pass one variance per parameter.
  int arity = static_cast<int>(params.size());
  return Arena::make<type_declaration>(
      type_declaration{std::move(params), arity, std::move(kind), nullptr, std::move(var)});
}

// An empty list still gives a variant, one without constructors, as used for exn.
type_kind_desc variant(std::vector<constructor_decl> cs) {
  type_kind_desc k;
  k.tag = type_kind_tag::Type_variant;
  k.constructors = std::move(cs);
  k.priv = Asttypes::private_flag::Public;
  return k;
}

// The payload of the exceptions that report a source position: a string and two integers in one
// tuple node, built anew on each call.
type_expr* position_tuple() {
  return Btype::new_generic_type(Ttuple({string_type, int_type, int_type}));
}

}  // namespace

// Requires init. Items reach the callback one at a time in the order written, and type nodes are
// created along the way, so reordering items also changes node ids.
void make_initial_items(const std::function<void(const initial_item&)>& r) {
  // The first sets every flag and serves array and format6, whose parameters may not vary; the
  // second sets only the first flag, for the covariant list, option and lazy_t.
  const variance all{true, true, true}, co{true, false, false};
  auto ty = [](Ident::t* id, const type_declaration* d) {
    return initial_item{true, id, d, nullptr};
  };
  auto ex = [](Ident::t* id, type_list args) {
    return initial_item{false, id, nullptr, Arena::make<exception_declaration>(std::move(args))};
  };
  // One declaration object serves seven types, from int to int64, so changing it for one would
  // change it for all.
  const type_declaration* abstr = decl({}, type_kind_desc{}, {});
  r(ty(ident_int, abstr));
  r(ty(ident_char, abstr));
  r(ty(ident_string, abstr));
  r(ty(ident_float, abstr));
  r(ty(ident_bool, decl({}, variant({{"false", {}}, {"true", {}}}), {})));
  r(ty(ident_unit, decl({}, variant({{"()", {}}}), {})));
  // exn gets no constructors here; its cases arrive as the separate exception items below.
  r(ty(ident_exn, decl({}, variant({}), {})));
  {
    type_expr* a = Btype::new_generic_var();
    r(ty(ident_array, decl({a}, type_kind_desc{}, {all})));
  }
  {
    type_expr* a = Btype::new_generic_var();
    // The same node a is the declared parameter, the head's type and the argument of the tail's
    // type, which ties them together. The recursion goes through list_path, so list can mention
    // itself before its declaration is delivered.
    type_expr* la = list_type(a);
    r(ty(ident_list, decl({a}, variant({{"[]", {}}, {"::", {a, la}}}), {co})));
  }
  {
    type_list ps;
    for (int i = 0; i < 6; ++i) ps.push_back(Btype::new_generic_var());
    // The six variances must match the six parameters made by the loop.
    r(ty(ident_format6, decl(std::move(ps), type_kind_desc{}, std::vector<variance>(6, all))));
  }
  {
    type_expr* a = Btype::new_generic_var();
    r(ty(ident_option, decl({a}, variant({{"None", {}}, {"Some", {a}}}), {co})));
  }
  r(ty(ident_nativeint, abstr));
  r(ty(ident_int32, abstr));
  r(ty(ident_int64, abstr));
  {
    type_expr* a = Btype::new_generic_var();
    r(ty(ident_lazy_t, decl({a}, type_kind_desc{}, {co})));
  }
  // The single argument is a pair of an exn and a position triple, not two or four separate
  // arguments.
  r(ex(ident_assert_exception,
                 {Btype::new_generic_type(Ttuple({exn_type, position_tuple()}))}));
  // The braces hold one argument, the triple itself, so the exception takes one value and not
  // three.
  r(ex(ident_undefined_recursive_module, {position_tuple()}));
  r(ex(ident_assert_failure, {position_tuple()}));
  r(ex(ident_division_by_zero, {}));
  r(ex(ident_end_of_file, {}));
  r(ex(ident_sys_error, {string_type}));
  r(ex(ident_sys_blocked_io, {}));
  r(ex(ident_not_found, {}));
  r(ex(ident_failure, {string_type}));
  r(ex(ident_invalid_argument, {string_type}));
  r(ex(ident_stack_overflow, {}));
  r(ex(ident_out_of_memory, {}));
  r(ex(ident_match_failure, {position_tuple()}));
}

}  // namespace Predef
