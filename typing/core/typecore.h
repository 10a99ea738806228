// Typing of patterns and expressions.
//
// How it works. A parse-tree pattern or expression is typed in one walk that
// builds the typed tree (Typedtree) and unifies types on the way. Levels
// drive generalisation: every place whose type may be generalised or lowered
// afterwards is bracketed by Ctype::enter_definition_level and
// leave_definition_level, and fresh variables are made at the current level.
// The order of unifications is part of the behaviour (it decides which error
// a program gets and which names printed variables get), so each phase
// follows its algorithm step by step rather than a simpler equivalent.
//
// Pattern variables are collected in module cells while one pattern is typed
// and bound in the environment only once the whole pattern is typed. Checks
// that need the types of the whole unit (unused cases, statements whose type
// is still a variable) are registered on the delayed-check list and run at
// the end of the unit under an undo-log snapshot, so they leave no trace.
//
// The module reaches the module typer, the class typer, the type-expression
// translator and the match analysis through forward references (`hooks`)
// that those modules set at start-up; until they do, the defaults reject the
// forms that need them with one clear error.
//
// Sources: typecore_errors.cpp (the error type and its printer),
// typecore_pat.cpp (patterns), typecore_format.cpp (format strings),
// typecore_helpers.cpp (delayed checks, non-expansiveness, small helpers),
// typecore_expr.cpp (expressions, cases, constructors),
// typecore_record.cpp (record construction, field access and assignment),
// typecore_apply.cpp (applications and labelled arguments),
// typecore_let.cpp (let-bindings, approximations, structure-level entries),
// typecore_object.cpp (method calls, new, instance variables, immediate
// objects, coercions).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "parsing/location.h"
#include "parsing/longident.h"
#include "parsing/parsetree.h"
#include "typing/types/ctype.h"
#include "typing/env/env.h"
#include "typing/core/typedtree.h"
#include "typing/types/types.h"
#include "utils/clflags.h"
#include "typing/core/typertype.h"
#include "utils/format.h"
#include "utils/warnings.h"

namespace Kset {
struct t;  // the overload-instance set of a structure (nullptr: none yet)
struct elem;  // one use of a value
}

namespace Typecore {

using namespace Types;
using Ctype::trace;

// ---------------------------------------------------------------------------
// Errors.

enum class error_tag {
  Unbound_value, Unbound_constructor, Unbound_label, Polymorphic_label,
  Constructor_arity_mismatch, Label_mismatch, Pattern_type_clash, Multiply_bound_variable,
  Orpat_vars, Expr_type_clash, Apply_non_function, Apply_wrong_label, Label_multiply_defined,
  Label_missing, Label_not_mutable, Incomplete_format, Bad_conversion, Undefined_method,
  Undefined_inherited_method, Unbound_class, Virtual_class, Private_type, Private_label,
  Unbound_instance_variable, Instance_variable_not_mutable, Not_subtype, Outside_class,
  Value_multiply_overridden, Coercion_failure, Too_many_arguments, Abstract_wrong_label,
  Scoping_let_module, Masked_instance_variable, Not_a_variant_type, Incoherent_label_order,
  Less_general, Generic_primitive_type_mismatch, Not_generic_primitive_type,
  Should_not_be_generic, Orpat_with_non_linear_tvar, Generic_incompatible_type,
  // A regular-expression literal that cannot be lexed or analysed (the
  // message in s).
  Regexp_error,
  // The library's Regexp.t has n1 parameters, not the one a literal's type
  // gives it.
  Regexp_type_arity,
  // Not one of the language's errors: a form whose typing is not part of
  // the compiler yet (objects, classes, generic values).
  Unsupported_form
};

// One record for every constructor; each uses the fields its message needs.
struct error {
  explicit error(error_tag t) : tag(t) {}
  error_tag tag;
  const Longident::t* lid = nullptr;
  trace tr, tr2;
  type_expr* t1 = nullptr;
  type_expr* t2 = nullptr;
  std::string s;                   // names, labels, format strings, kinds
  int n1 = 0, n2 = 0;              // arities; Bad_conversion position
  char c = 0;                      // Bad_conversion
  bool flag = false;               // Coercion_failure, Too_many_arguments
  const Ident::t* id = nullptr;    // Orpat_vars
  std::vector<std::string> names;  // Label_missing
};

struct Error : std::exception {
  Location::t loc;
  error err;
  Error(Location::t l, error e) : loc(l), err(std::move(e)) {}
  const char* what() const noexcept override { return "Typecore.Error"; }
};

// The message, without location and trailing newline.
void print_error(Format::formatter& ppf, const error& e);
// By reference, like Typeclass::raise: no by-value argument is moved from
// before a throw (see there).
[[noreturn]] void raise(const Location::t& loc, const error& e);

// ---------------------------------------------------------------------------
// Forward references, set by the modules that type what this one cannot.

using translate_fn = std::function<type_expr*(Env::env, bool fixed, const Parsetree::core_type*)>;
using delayed_translate_fn = std::function<std::pair<type_expr*, std::function<void()>>(
    Env::env, const Parsetree::core_type*)>;
using module_typer_fn = std::function<const Typedtree::module_expr*(
    Env::env, Kset::t*, const Parsetree::module_expr*)>;
// What the typer of immediate objects returns for `object ... end`: the
// typed class structure, its class signature (cty_self is the object's
// type) and the names of the object's methods.
struct object_structure {
  const Typedtree::class_structure* str;
  const class_signature* sign;
  std::vector<std::string> meths;
};
using object_typer_fn = std::function<object_structure(Env::env, const Location::t&,
                                                       const Parsetree::class_structure*)>;
using trace_printer_fn =
    std::function<void(Format::formatter&, const trace&, const std::function<void(Format::formatter&)>&,
                       const std::function<void(Format::formatter&)>&)>;

struct forward_refs {
  module_typer_fn type_module;  // Typemod's module-expression typer
  // The type-expression translator (Typetexp).
  translate_fn translate_simple_type;
  std::function<type_expr*(Env::env, const Parsetree::core_type*)> translate_type_scheme;
  // A run-time type: its identifiers are given to the handler.
  std::function<type_expr*(const std::function<type_expr*(const Location::t&, const Longident::t*)>&, Env::env,
                            const Parsetree::core_type*)>
      translate_runtime_type;
  delayed_translate_fn translate_type_delayed;
  std::function<void()> reset_type_variables;
  std::function<std::pair<int, const void*>()> save_type_variables;
  std::function<void(std::pair<int, const void*>)> restore_type_variables;
  // Typetexp's errors raised from here (Variant_tags, Unbound_type_constructor).
  std::function<void(const Location::t&, const std::string&, const std::string&)> variant_tags;
  std::function<void(const Location::t&, const Longident::t*)> unbound_type_constructor;
  // The match analysis (Parmatch).
  std::function<Typedtree::partial(Parsetree::src_loc, const Typedtree::case_list&)> check_partial;
  std::function<void(Env::env, const Typedtree::case_list&)> check_unused;
  std::function<void(Env::env, const std::vector<const Typedtree::pattern*>&)> variant_pressure;
  // The trace printer (Printtyp.print_unification_error with its flag set).
  trace_printer_fn print_unification_error;
  // The class typer's typer of immediate objects: (environment, location of
  // the object expression, its class structure) -> typed structure, class
  // signature, method names. Typeclass sets it at start-up; while it is
  // empty, an object expression is rejected as not supported.
  object_typer_fn type_object;
};

// The references with their start-up defaults.
forward_refs default_hooks();
extern forward_refs hooks;

// ---------------------------------------------------------------------------
// Module state (per entry-point call or per unit; single-threaded).

struct state {
  std::vector<std::pair<Ident::t*, type_expr*>> pattern_variables;  // most recent first
  std::vector<std::function<void()>> pattern_forces;                // most recent first
  // Oldest first. A unit registers one for nearly every matching: the list
  // grows in blocks, never moving (or touching again) what it holds.
  std::deque<std::function<void()>> delayed_checks;
  // Coercions of self to its own class, `(self :> c)` inside class c: one
  // entry per class body being typed, innermost class at the back (the class
  // typer pushes an entry with an empty list before typing a body and pops
  // it after). A coercion of the Val_self value to the innermost class's
  // type only records its location (most recent first); the class typer
  // checks those locations once the class is complete.
  std::vector<std::pair<const Path::t*, std::vector<Location::t>*>> self_coercions;
  // The repeated type variables of the run-time type patterns of the
  // pattern being typed.
  std::vector<Typertype::non_linear_type_variable_info> non_linear;
};
extern state cells;

// ---------------------------------------------------------------------------
// Patterns.

struct case_pattern {
  const Typedtree::pattern* pat;
  Env::env env;
  std::vector<std::function<void()>> forces;
  std::vector<Typertype::non_linear_type_variable_info> non_linear;
};

type_expr* type_of_constant(const Asttypes::constant& c);
type_expr* option_type(type_expr* t);
void reset_pattern_state();
case_pattern type_case_pattern(Env::env env, const Parsetree::pattern* p);
// The patterns of a group of let bindings, in order, each beside a null
// expression: the list that the caller completes with the typed
// expressions.
struct binding_patterns {
  Typedtree::case_list cases;
  Env::env env;
  std::vector<std::function<void()>> forces;
};
binding_patterns type_binding_patterns(Env::env env, const Parsetree::list<Parsetree::binding>& bs);
// Class parameters: the pattern, the (fresh identifier, pattern identifier,
// type) triples, and the two environments with the variables bound as
// values and as instance variables.
struct class_parameter_pattern {
  const Typedtree::pattern* pat;
  std::vector<std::tuple<Ident::t*, Ident::t*, type_expr*>> vars;
  Env::env val_env;
  Env::env met_env;
};
class_parameter_pattern type_pattern(const std::string& class_number, Env::env val_env,
                                     Env::env met_env, const std::string& label,
                                     const Parsetree::pattern* p);
struct self_pattern {
  const Typedtree::pattern* pat;
  self_meths* meths;
  self_vars* vars;
  Env::env val_env;
  Env::env met_env;
  Env::env par_env;
};
self_pattern type_self_pattern(const std::string& class_number, type_expr* private_self,
                               Env::env val_env, Env::env met_env, Env::env par_env,
                               const Parsetree::pattern* p);
void unify_pattern_type(Env::env env, const Typedtree::pattern* p, type_expr* expected);
void finalize_variant_pattern(const Typedtree::pattern* p);
// Applies F to the pattern and to each of its sub-patterns, outermost first.
template <class F>
void iter_pattern(F&& f, const Typedtree::pattern* p);
bool has_variant_patterns(const Typedtree::pattern* p);
// Qualifies every unqualified label with the module path of the first
// qualified one, then applies F to each (label, item) in order.
template <class List, class F>
auto qualify_record_labels(F&& f, const List& l);

// ---------------------------------------------------------------------------
// Format strings.

type_expr* type_format_string(const Location::t& loc, const std::string& fmt);

// ---------------------------------------------------------------------------
// Delayed checks and non-expansiveness.

void reset_delayed_checks();
void add_delayed_check(std::function<void()> f);
void run_delayed_checks();
bool is_nonexpansive_expression(const Typedtree::expression* e);
bool is_nonexpansive_option(const Typedtree::expression* e);

// ---------------------------------------------------------------------------
// Helpers.

const Typedtree::expression* option_none_expression(type_expr* t, Parsetree::src_loc loc);
const Typedtree::expression* option_some_expression(const Typedtree::expression* e);
type_expr* option_argument_type(Env::env env, type_expr* t);
std::vector<std::string> record_label_names(Env::env env, type_expr* t);
type_expr* approximate_type_expression(Env::env env, const Parsetree::core_type* t);
// The labels of the arrows of a function type, outermost first, and whether
// it ends in a type variable (an arrow met again ends the walk).
std::pair<std::vector<std::string>, bool> function_type_labels(Env::env env, type_expr* t);
// The same walk, calling F on each label instead of listing them: most
// function types have a few arrows, whose heads are remembered in place.
template <class F>
bool for_each_function_label(Env::env env, type_expr* t, F&& f);
void check_universal_variables(Env::env env, const std::string& kind,
                               const Typedtree::expression* e, type_expr* expected,
                               const type_list& vars);
void check_application_result(Env::env env, bool statement, const Typedtree::expression* e);
void unify_expression_type(Env::env env, const Typedtree::expression* e, type_expr* expected);
// The same for an expression whose type is an instance made since node FIRST
// (see Ctype::unify_fresh_instance).
void unify_expression_type(Env::env env, const Typedtree::expression* e, type_expr* expected,
                           int first);
void warn(const Location::t& loc, const Warnings::t& w);

// ---------------------------------------------------------------------------
// Expressions.

// The function whose cases are being typed: its span and its type, for the
// error of a function applied to too many arguments.
using function_context = std::optional<std::pair<Parsetree::src_loc, type_expr*>>;

const Typedtree::expression* infer_expression(Env::env env, Kset::t* set,
                                              const Parsetree::expression* e);
const Typedtree::expression* check_expression_against(const function_context& ctx, Env::env env,
                                                      Kset::t* set, const Parsetree::expression* e,
                                                      type_expr* expected);
const Typedtree::expression* type_statement(Env::env env, Kset::t* set,
                                            const Parsetree::expression* e);
// The cases of a matching, typed, and whether they are exhaustive (checked
// when check_loc is given). The unused-case check is the caller's, on the
// node that keeps the list (with_unused_case_check in typecore_expr.cpp).
std::pair<Typedtree::case_list, Typedtree::partial> type_cases(
    const function_context& ctx, Env::env env, Kset::t* set, type_expr* arg, type_expr* res,
    const std::optional<Parsetree::src_loc>& check_loc, const Parsetree::list<Parsetree::binding>& cases);
const Typedtree::expression* type_construct(Env::env env, Kset::t* set, Parsetree::src_loc loc,
                                            const Longident::t* lid,
                                            const Parsetree::expression* arg, bool explicit_arity,
                                            type_expr* expected);
const Typedtree::expression* type_argument_expression(Env::env env, Kset::t* set,
                                                      const Parsetree::expression* a,
                                                      type_expr* expected);
std::pair<Typedtree::arg_list, type_expr*> type_application(
    Env::env env, Kset::t* set, const Typedtree::expression* f,
    const Parsetree::list<Parsetree::label_arg>& args);
const Typedtree::expression* type_apply(Env::env env, Kset::t* set,
                                        const Parsetree::expression* e);
// Records (the arms of inference).
const Typedtree::expression* type_record(Env::env env, Kset::t* set,
                                         const Parsetree::expression* e);
const Typedtree::expression* type_field(Env::env env, Kset::t* set,
                                        const Parsetree::expression* e);
const Typedtree::expression* type_setfield(Env::env env, Kset::t* set,
                                           const Parsetree::expression* e);

// Objects (the arms of inference). An identifier whose value is an
// instance variable (Val_ivar) or self (Val_self) is typed by
// type_class_value_ident with its path, description and instance type.
const Typedtree::expression* type_class_value_ident(Env::env env, const Parsetree::expression* e,
                                                    const Path::t* path,
                                                    const value_description* desc,
                                                    type_expr* instance);
const Typedtree::expression* type_send(Env::env env, Kset::t* set,
                                       const Parsetree::expression* e);
const Typedtree::expression* type_new(Env::env env, const Parsetree::expression* e);
const Typedtree::expression* type_setinstvar(Env::env env, Kset::t* set,
                                             const Parsetree::expression* e);
const Typedtree::expression* type_override(Env::env env, Kset::t* set,
                                           const Parsetree::expression* e);
const Typedtree::expression* type_immediate_object(Env::env env, const Parsetree::expression* e);
// (e : t1 :> t2) and (e :> t2).
const Typedtree::expression* type_coercion(Env::env env, Kset::t* set,
                                           const Parsetree::expression* e);

// ---------------------------------------------------------------------------
// Let-bindings and the structure-level entries.

std::pair<Typedtree::case_list, Env::env> type_let_bindings(
    Env::env env, Kset::t* set, Asttypes::rec_flag flag,
    const Parsetree::list<Parsetree::binding>& bindings);
type_expr* approximate_expression_type(Env::env env, const Parsetree::expression* e);

// Generic values (`generic e1 | (: s2 =>) e2 | ...`, the right-hand side of
// a let-binding). Each case's type: its annotation's scheme, or its
// expression's generalised type, constrained by the overloaded uses that
// the type abstracts.
std::vector<std::pair<type_expr*, const Typedtree::expression*>> approximate_generic_cases(
    Env::env env, const Parsetree::list<Parsetree::generic_case>& cases);
// The Texp_generic of a binding whose pattern P got the overloaded type T.
const Typedtree::expression* type_generic_binding(Env::env env, Kset::t* set, const Typedtree::pattern* p,
                                                  const Parsetree::expression* e, type_expr* t);
// One case: (its type, its typed expression). With a pattern, the uses the
// case abstracts are marked FA_overload of it.
std::pair<type_expr*, const Typedtree::expression*> type_generic_case(Env::env env, Kset::t* set,
                                                                      const Typedtree::pattern* p,
                                                                      const Parsetree::core_type* annot,
                                                                      const Parsetree::expression* e);
// The uses of SET related to TY (some generic variable of the use's
// instance type or of its value's declared type is one of TY's variables),
// and the others; both in the set's order reversed (oldest first).
std::pair<std::vector<Kset::elem>, std::vector<Kset::elem>> partition_instances(type_expr* ty, const Kset::t* set);
// Constrained generalisation of a group (each binding beside its own set):
// gives the bindings that abstract overloaded uses their constrained types,
// marks those uses FA_konst, and returns the uses left to the enclosing set.
std::vector<Kset::elem> generalize_overloaded_instances(Asttypes::rec_flag flag, Env::env env,
                                                        const Typedtree::case_list& bindings,
                                                        const Kset::t* sets);

std::pair<const Typedtree::expression*, const Typedtree::pattern*> type_toplevel_expression(
    Env::env env, Kset::t* set, const Parsetree::expression* e);

// `generic val name : scheme = e`: (the declared scheme, e typed against
// the scheme's run-time-type-taking form, Gtype::generic_primitive_type).
std::pair<type_expr*, const Typedtree::expression*> type_generic_primitive(Env::env env, Kset::t* set,
                                                                           const Parsetree::core_type* sty,
                                                                           const Parsetree::expression* e);

// Run-time type expressions and type declarations as values.
const Typedtree::expression* type_rtype_expression(Env::env env, Kset::t* set, const Parsetree::expression* e);
const Typedtree::expression* type_typedecl_expression(Env::env env, const Parsetree::expression* e);
// A regular-expression literal (typecore_regexp.cpp).
const Typedtree::expression* type_regexp_expression(Env::env env, Kset::t* set, const Parsetree::expression* e);

// Definition levels entered here and left on every way out, so that an
// error raised in between leaves the level as it found it.
struct level_scope {
  int depth = 0;
  void enter() {
    Ctype::enter_definition_level();
    ++depth;
  }
  void leave() {
    Ctype::leave_definition_level();
    --depth;
  }
  level_scope() = default;
  level_scope(const level_scope&) = delete;
  level_scope& operator=(const level_scope&) = delete;
  ~level_scope() {
    while (depth-- > 0) Ctype::leave_definition_level();
  }
};

// A typer's short working list of plain values, on its frame: N elements
// in place, then the heap. The typers whose lists are short but made for
// every node of their form (applications, matchings, records) keep them
// here instead of a heap block each. Elements are copied as bytes, so a
// copy of the list is a copy of its elements (a list is never moved).
template <class T, std::size_t N>
class frame_list {
  static_assert(std::is_trivially_copy_constructible_v<T> && std::is_trivially_destructible_v<T>,
                "frame_list elements are copied as bytes");

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  // Written out, so that a value-initialised list ({}) does not clear its room.
  frame_list() noexcept {}
  frame_list(const frame_list& o) { append(o.begin(), o.end()); }
  frame_list& operator=(const frame_list& o) {
    if (this != &o) {
      size_ = 0;
      append(o.begin(), o.end());
    }
    return *this;
  }
  ~frame_list() {
    if (data_ != in_place()) ::operator delete(data_);
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& front() { return data_[0]; }
  const T& front() const { return data_[0]; }

  void reserve(std::size_t n) {
    if (n > capacity_) grow_to(n);
  }
  template <class... A>
  T& emplace_back(A&&... a) {
    if (size_ == capacity_) grow_to(2 * capacity_);
    return *new (data_ + size_++) T{std::forward<A>(a)...};
  }
  void push_back(const T& x) { emplace_back(x); }
  // Appends the elements of another list (never of this one).
  void append(const T* first, const T* last) {
    std::size_t n = static_cast<std::size_t>(last - first);
    reserve(size_ + n);
    if (n) std::memcpy(static_cast<void*>(data_ + size_), first, n * sizeof(T));
    size_ += n;
  }
  // Removes the elements of [first, last), keeping the order of the others.
  void erase(T* first, T* last) {
    std::memmove(static_cast<void*>(first), last, static_cast<std::size_t>(end() - last) * sizeof(T));
    size_ -= static_cast<std::size_t>(last - first);
  }
  void erase(T* pos) { erase(pos, pos + 1); }

 private:
  T* in_place() { return reinterpret_cast<T*>(room_); }
  void grow_to(std::size_t n) {
    T* fresh = static_cast<T*>(::operator new(n * sizeof(T)));
    if (size_) std::memcpy(static_cast<void*>(fresh), data_, size_ * sizeof(T));
    if (data_ != in_place()) ::operator delete(data_);
    data_ = fresh;
    capacity_ = n;
  }

  alignas(T) std::byte room_[N * sizeof(T)];
  T* data_ = in_place();
  std::size_t size_ = 0;
  std::size_t capacity_ = N;
};

// Node builders shared by the sources. Every node of the typed tree is made
// here and owned by the typer until it returns the tree, so the typer
// replaces a node's type or environment in place (mut) rather than copying
// the node.
inline Typedtree::expression* mut(const Typedtree::expression* e) {
  return const_cast<Typedtree::expression*>(e);
}
inline Typedtree::expression_desc edesc(Typedtree::expression_tag t) {
  Typedtree::expression_desc d;
  d.tag = t;
  return d;
}
inline Typedtree::pattern_desc pdesc(Typedtree::pattern_tag t) {
  Typedtree::pattern_desc d;
  d.tag = t;
  return d;
}
// The description is moved into the node (taken by reference: a description
// is large, and each move by value builds and destroys all its members); the
// second form builds the node from a copy. Inline and built in place: the
// compiler then writes a description the typer has just filled straight
// into the node, rather than filling it on the frame and copying it.
inline Typedtree::expression* make_expression(Typedtree::expression_desc&& d, Parsetree::src_loc loc,
                                              type_expr* ty, Env::env env) {
  void* p = Arena::allocate(sizeof(Typedtree::expression), alignof(Typedtree::expression));
  return new (p) Typedtree::expression{std::move(d), loc, ty, env, -1};
}
inline Typedtree::expression* make_expression(const Typedtree::expression_desc& d, Parsetree::src_loc loc,
                                              type_expr* ty, Env::env env) {
  Typedtree::expression_desc copy = d;
  return make_expression(std::move(copy), loc, ty, env);
}
inline Typedtree::pattern* make_pattern(Typedtree::pattern_desc&& d, Parsetree::src_loc loc, type_expr* ty,
                                        Env::env env) {
  void* p = Arena::allocate(sizeof(Typedtree::pattern), alignof(Typedtree::pattern));
  return new (p) Typedtree::pattern{std::move(d), loc, ty, env};
}
inline Typedtree::pattern* make_pattern(const Typedtree::pattern_desc& d, Parsetree::src_loc loc, type_expr* ty,
                                        Env::env env) {
  Typedtree::pattern_desc copy = d;
  return make_pattern(std::move(copy), loc, ty, env);
}
// Record a pattern or expression annotation for the ".annot" file (under
// -dtypes) and return the node unchanged. Every node asks; without
// "-dtypes" the answer is known inline.
void record_pattern_annotation_now(const Typedtree::pattern* p);
void record_expression_annotation_now(const Typedtree::expression* e);
inline const Typedtree::pattern* record_pattern_annotation(const Typedtree::pattern* p) {
  if (Clflags::annotations) record_pattern_annotation_now(p);
  return p;
}
inline const Typedtree::expression* record_expression_annotation(const Typedtree::expression* e) {
  if (Clflags::annotations) record_expression_annotation_now(e);
  return e;
}
// A new type variable at the current level (inline: most nodes make one).
inline type_expr* fresh_variable() { return Btype::new_type_at_level(Ctype::current_level, Tvar()); }
// Ctype::unify_types with no universal variables paired yet.
inline void unify_types(Env::env env, type_expr* t1, type_expr* t2) {
  Ctype::universal_pairs.clear();
  Ctype::unify_types(env, t1, t2);
}
// Ctype::expand_head_abbrevs, answering at once for the heads that cannot
// expand (variables, arrows, tuples, the predefined types without looking
// them up, constructors without a manifest), so that the common case raises
// and catches nothing. The first three are answered inline (most heads the
// typer asks about are arrows and variables); expand_other_head takes the
// representative R of any other head.
type_expr* expand_other_head(Env::env env, type_expr* r);
inline type_expr* expand_head(Env::env env, type_expr* t) {
  type_expr* r = Btype::representative(t);
  switch (r->desc->tag()) {
    case desc_tag::Tvar:
    case desc_tag::Tarrow:
    case desc_tag::Ttuple:
      return r;
    default:
      return expand_other_head(env, r);
  }
}
inline bool principal() { return Clflags::principal; }
// Ctype::instantiate, answering at once for a type whose root is neither
// generic nor constrained: such a type (an instance already, as the types
// an application walks mostly are) is its own instance, which shares it
// whole, and the copy would touch nothing.
inline type_expr* instance(type_expr* t) {
  type_expr* r = Btype::representative(t);
  desc_tag tag = r->desc->tag();
  if (r->level != Btype::generalised_level && tag != desc_tag::Tkonst && tag != desc_tag::Toverload) return r;
  return Ctype::instantiate(t);
}

// An expression node built and at once recorded for the annotation file, as
// every expression of the typed tree is.
inline Typedtree::expression* node(Typedtree::expression_desc&& d, const Parsetree::expression* se, type_expr* ty,
                                   Env::env env) {
  Typedtree::expression* e = make_expression(std::move(d), se->pexp_loc, ty, env);
  record_expression_annotation(e);
  return e;
}

// The match an optional argument with a default is rewritten to:
//   match *opt* with Some *sth* -> *sth* | None -> default
// located at the default.
Parsetree::expression* default_argument_match(Parsetree::expression* default_val);

// ---------------------------------------------------------------------------
// Template definitions.

// The arrows a walk along a function type has met (the type may be
// cyclic): the first few in place, since most function types are short.
class arrows_met {
 public:
  bool contains(type_expr* h) const {
    std::size_t n = std::min(count_, in_place);
    for (std::size_t i = 0; i < n; ++i)
      if (first_[i] == h) return true;
    return count_ > in_place && std::find(more_.begin(), more_.end(), h) != more_.end();
  }
  void add(type_expr* h) {
    if (count_ < in_place) first_[count_] = h;
    else more_.push_back(h);
    ++count_;
  }

 private:
  static constexpr std::size_t in_place = 8;
  type_expr* first_[in_place];
  std::size_t count_ = 0;
  std::vector<type_expr*> more_;
};

template <class F>
void iter_pattern(F&& f, const Typedtree::pattern* p) {
  f(p);
  Typedtree::iter_subpatterns([&f](const Typedtree::pattern* q) { iter_pattern(f, q); }, p->pat_desc);
}

template <class F>
bool for_each_function_label(Env::env env, type_expr* t, F&& f) {
  arrows_met met;
  for (;;) {
    type_expr* h = expand_head(env, t);
    if (met.contains(h) || h->desc->tag() != desc_tag::Tarrow) return h->desc->tag() == desc_tag::Tvar;
    f(h->desc->name());
    met.add(h);
    t = h->desc->t2();
  }
}

template <class List, class F>
auto qualify_record_labels(F&& f, const List& l) {
  const Longident::t* prefix = nullptr;
  for (const auto& [lid, item] : l)
    if (lid->tag == Longident::t::Tag::Ldot) {
      prefix = lid->prefix;
      break;
    }
  using R = decltype(f(l.front().first, l.front().second));
  std::vector<R> out;
  out.reserve(l.size());
  for (const auto& [lid, item] : l) {
    const Longident::t* q = lid;
    if (prefix && lid->tag == Longident::t::Tag::Lident) q = Longident::Ldot(prefix, lid->name);
    out.push_back(f(q, item));
  }
  return out;
}

}  // namespace Typecore
