// Type expressions of the syntax tree turned into type nodes.
//
// Every typer goes through this module: declarations and constraints, value
// descriptions, annotations on patterns and expressions, method types. The
// module owns the bookkeeping of named type variables ('a in the source): the
// named parameters of the declaration being translated (bound_type_variables,
// which survives several translations), the variables met while translating
// one expression (occurring_variables), the universal variables of the
// enclosing polymorphic types, the variables that become universal at the end
// of a translation under Univars, and the aliases of overloaded types of the
// current value scheme. Three policies say what an unknown variable means:
// Fixed (it must be a named parameter), Extensible (it becomes one), Univars
// (it becomes universally quantified).
//
// transl_type resets nothing; each entry below resets what it needs, and the
// declaration typers call reset_type_variables before every declaration.
// Constrained and overloaded forms are accepted only at the top of a value's
// type scheme (translate_type_scheme); the run-time-type form (Ptyp_lident)
// only through a handler its caller passes.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "parsing/location.h"
#include "parsing/longident.h"
#include "parsing/parsetree.h"
#include "typing/types/ctype.h"
#include "typing/env/env.h"
#include "typing/types/types.h"

namespace Format {
class formatter;
}

namespace Typetexp {

using namespace Types;

enum class policy { Fixed, Extensible, Univars };

// The translation of the run-time-type form (Ptyp_lident).
using runtime_handler = std::function<type_expr*(const Location::t&, const Longident::t*)>;

// ---------------------------------------------------------------------------
// Errors.

struct error {
  enum class Tag {
    Unbound_type_variable,
    Unbound_type_constructor,
    Unbound_type_constructor_2,
    Type_arity_mismatch,
    Bound_type_variable,
    Recursive_type,
    Unbound_class,
    Unbound_row_variable,
    Type_mismatch,
    Alias_type_mismatch,
    Present_has_conjunction,
    Present_has_no_type,
    Constructor_mismatch,
    Not_a_variant,
    Variant_tags,
    Invalid_variable_name,
    Cannot_quantify,
    Cannot_have_lident,
    Cannot_have_etype,
  };
  Tag tag;
  std::string name;                       // variable, label, first tag
  std::string name2;                      // Variant_tags: second tag
  const Longident::t* lid = nullptr;      // constructor, class, row variable
  const Path::t* path = nullptr;          // Unbound_type_constructor_2
  int declared = 0, given = 0;            // Type_arity_mismatch
  Ctype::trace tr;                        // Type_mismatch, Alias_type_mismatch
  type_expr* t1 = nullptr;                // Constructor_mismatch, Not_a_variant, Cannot_quantify
  type_expr* t2 = nullptr;                // Constructor_mismatch
  explicit error(Tag t) : tag(t) {}
};

struct Error : std::exception {
  Location::t loc;
  error err;
  Error(Location::t l, error e) : loc(std::move(l)), err(std::move(e)) {}
  const char* what() const noexcept override { return "Typetexp.Error"; }
};

// A named parameter given twice; the callers report their own error.
struct Already_bound : std::exception {
  const char* what() const noexcept override { return "Typetexp.Already_bound"; }
};

void print_error(Format::formatter& ppf, const error& e);

// The printer of unification traces used by the messages of this module and
// of the declaration and module typers: (trace, first text, second text).
// The default is the trace printer of Printtyp (unification flag true).
using unification_printer = void (*)(Format::formatter& ppf, const Ctype::trace& tr,
                                     const char* text1, const char* text2);
extern unification_printer print_unification_error;

// ---------------------------------------------------------------------------
// State.

// A table of type-variable names in the order they were entered. It holds
// a handful of names (the parameters of one declaration, the variables of
// one expression), so a linear search beats a tree, and clearing it keeps
// its storage for the next declaration: the common translation allocates
// nothing for its variables. Names are interned: equal names are one
// address.
template <class V>
struct name_table {
  std::vector<std::pair<Asttypes::interned, V>> entries;

  V* find(Asttypes::interned name) {
    for (auto& e : entries)
      if (e.first == name) return &e.second;
    return nullptr;
  }
  bool contains(Asttypes::interned name) const {
    for (const auto& e : entries)
      if (e.first == name) return true;
    return false;
  }
  // The caller has found no entry of NAME.
  void add(Asttypes::interned name, V v) { entries.emplace_back(name, std::move(v)); }
  bool empty() const { return entries.empty(); }
  void clear() { entries.clear(); }
};

// A variable met in an expression, with the type expression where it was
// first met (its location is the one errors report).
struct occurrence {
  type_expr* var;
  const Parsetree::core_type* where;
};

// A variable met, bound to the named parameter W by unifying V (a copy of
// it at the binding level) with W.
struct pending_binding {
  const Parsetree::core_type* where;
  type_expr* v;
  type_expr* w;
};

struct state {
  name_table<type_expr*> bound_type_variables;
  name_table<occurrence> occurring_variables;
  std::vector<std::pair<std::string, type_expr*>> universal_variable_scope;  // innermost first
  std::vector<type_expr*> pending_univars;                                   // most recent last
  std::vector<std::pair<std::string, type_expr*>> scheme_alias_variables;    // most recent first
  // Set by the forms that can leave a variant row ending in a universal
  // variable in the result (structure brought from elsewhere):
  // translate_simple_type fixes such rows only when it is set, or when the
  // translation both quantified a variable and made a variant row (the two
  // flags below, which are set together only where such a row can be).
  bool univar_rows_possible = false;
  bool quantified_variables = false;
  bool made_variant_rows = false;
  // Set by the forms that take structure they did not build or unify
  // structures (see takes_structure_from_elsewhere), from one
  // reset_type_variables to the next: without them, the types a declaration
  // translates reach no constructor but those the translation made, each of
  // a declaration without constraints.
  bool structure_from_elsewhere = false;
  // Set when a translation makes the row variable of an open object type
  // (".."), from one reset_type_variables to the next.
  bool open_object_rows = false;
  // The variables bind_used_variables_now binds, empty between calls
  // (neither recording nor unifying translates types).
  std::vector<pending_binding> recorded_bindings;
  // The variables of the type scheme being translated (schemes do not
  // nest), whose table keeps its storage for the next scheme.
  name_table<type_expr*> scheme_variables;
};
extern state cells;

struct variable_context {
  int global_level;
  name_table<type_expr*> table;
};

// ---------------------------------------------------------------------------
// Entries.

// Raises Error (loc, Cannot_have_etype).
type_expr* refuse_runtime_only_form(const Location::t& loc, const Longident::t* lid);

type_expr* transl_type(Env::env env, const runtime_handler& handler, policy pol,
                       const Parsetree::core_type* t);
type_expr* transl_type(Env::env env, policy pol, const Parsetree::core_type* t);
type_expr* translate_object_fields(Env::env env, const runtime_handler& handler, policy pol,
                                   const Parsetree::list<Parsetree::core_field_type*>& fields,
                                   std::size_t from = 0);

type_expr* translate_simple_type(Env::env env, bool fixed, const Parsetree::core_type* t);
type_expr* translate_type_univars(Env::env env, const Parsetree::core_type* t);
std::pair<type_expr*, std::function<void()>> translate_type_delayed(Env::env env,
                                                                    const Parsetree::core_type* t);
type_expr* translate_type_scheme(Env::env env, const Parsetree::core_type* t);
type_expr* translate_runtime_type(const runtime_handler& handler, Env::env env,
                                  const Parsetree::core_type* t);

void reset_type_variables();
// LOC, where an invalid name is reported, is converted only then.
type_expr* enter_type_variable(bool strict, const Parsetree::src_loc& loc, Asttypes::interned name);
variable_context save_type_variables();
void restore_type_variables(const variable_context& c);

// Binds the variables met to named parameters; the result performs the
// unifications recorded.
std::function<void()> bind_used_variables(Env::env env, bool fixed);
void fix_univar_rows(type_expr* t);
type_expr* new_pending_univar();
Ctype::trace swap_trace_pairs(const Ctype::trace& tr);

}  // namespace Typetexp
