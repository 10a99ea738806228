// Typing of classes: class definitions (structures), class descriptions
// (signatures), class type declarations (both), and the structures of
// immediate objects on behalf of the expression typer.
//
// How it works. A group of mutually recursive class items is typed in three
// passes (typeclass.cpp). The first enters, for every class, temporary object
// and "#" abbreviations (open object types) and a dummy class whose path is
// unbound_class_path, so that a class of the group may be named before it is
// typed (a use of a dummy is reported as "not yet completely defined"). The
// second types each body in source order, checks the body's self type
// against the two temporary abbreviations and the constructor against its
// approximation, and enters the class provisionally. The third generalises
// and checks closedness, last class first. Variances are then computed for
// the whole group, the final definitions entered, and the coercions of self
// to the class's own type checked.
//
// Class expressions and structures are typed in typeclass_expr.cpp, class
// type expressions in typeclass_type.cpp, the errors in typeclass_errors.cpp.
//
// Module state: class_counter numbers every class body and immediate object
// of the run and is never reset; delayed_method_types holds the checks of
// polymorphic public methods of the class type being read.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "parsing/location.h"
#include "parsing/longident.h"
#include "parsing/parsetree.h"
#include "typing/types/ctype.h"
#include "typing/env/env.h"
#include "typing/core/typedtree.h"
#include "typing/types/types.h"
#include "utils/warnings.h"

namespace Format {
class formatter;
}

namespace Typeclass {

using namespace Types;

// ---------------------------------------------------------------------------
// Errors.

enum class error_tag {
  Unconsistent_constraint, Field_type_mismatch, Structure_expected, Cannot_apply,
  Apply_wrong_label, Pattern_type_clash, Repeated_parameter, Unbound_class, Unbound_class_2,
  Unbound_class_type, Unbound_class_type_2, Abbrev_type_clash, Constructor_type_mismatch,
  Virtual_class, Parameter_arity_mismatch, Parameter_mismatch, Bad_parameters,
  Class_match_failure, Unbound_val, Unbound_type_var, Make_nongen_seltype,
  Non_generalizable_class, Cannot_coerce_self, Non_collapsable_conjunction, Final_self_clash,
  Mutability_mismatch
};

// One record for every constructor; each uses the fields its message needs.
struct error {
  explicit error(error_tag t) : tag(t) {}
  error_tag tag;
  Ctype::trace tr;
  std::string kind, name;                       // Field_type_mismatch; names, labels
  const class_type* cty = nullptr;              // Structure_expected, Cannot_apply
  type_expr* t1 = nullptr;                      // clashes, Bad_parameters, ...
  type_expr* t2 = nullptr;
  type_expr* t3 = nullptr;                      // Abbrev_type_clash: expected
  const Longident::t* lid = nullptr;            // Unbound_*, Parameter_arity_mismatch
  int n1 = 0, n2 = 0;                           // Parameter_arity_mismatch
  bool flag = true;                             // Virtual_class: class (true) or class type
  std::vector<std::string> meths, vars;         // Virtual_class
  Ident::t* id = nullptr;                       // Bad_parameters, Non_generalizable_class, ...
  const class_declaration* cls = nullptr;       // Non_generalizable_class, Non_collapsable_conjunction
  Ctype::class_match_failures failures;         // Class_match_failure
  std::function<void(Format::formatter&)> printer;  // Unbound_type_var: the declaration
  Ctype::closed_class_failure reason{};         // Unbound_type_var
  Asttypes::mutable_flag mut = Asttypes::mutable_flag::Immutable;  // Mutability_mismatch
};

struct Error : std::exception {
  Location::t loc;
  error err;
  Error(Location::t l, error&& e) : loc(std::move(l)), err(std::move(e)) {}
  const char* what() const noexcept override { return "Typeclass.Error"; }
};

// The error is taken by reference, never by value: GCC 12 at -O3 frees the
// buffers of a by-value argument that the callee moved from before throwing
// (its clean-up on the exception path uses the argument's old contents).
[[noreturn]] void raise(const Location::t& loc, error&& e);
// Field_type_mismatch: the KIND ("method" or "instance variable") NAME does
// not have the type it is expected to have, as the trace TR shows.
[[noreturn]] void raise_field_type_mismatch(const Location::t& loc, const char* kind, const std::string& name,
                                            const Ctype::trace& tr);
// The message alone, with no final newline except where the text has "@.".
void print_error(Format::formatter& ppf, const error& e);

// ---------------------------------------------------------------------------
// Module state.

struct state {
  int class_counter = 0;
  std::vector<std::function<void()>> delayed_method_types;  // newest first
  const Path::t* unbound_class_path = nullptr;
  type_expr* variable_option_type = nullptr;
};
extern state cells;

// Start-up: the path of the dummy classes and the generic option type.
void init();

// ---------------------------------------------------------------------------
// Entries of the module typer.

// One class of a group, as the group typer returns it. For class type
// declarations the class identifier and declaration are absent (nullptr).
template <class Body>
struct class_result {
  Ident::t* cl_id;
  class_declaration* cl_decl;
  Ident::t* clty_id;
  const cltype_declaration* clty_decl;
  Ident::t* obj_id;
  const type_declaration* obj_abbr;
  Ident::t* hash_id;
  const type_declaration* hash_abbr;
  int arity;
  std::vector<std::string> pub_meths;
  Body body;
};

using definition_result = class_result<const Typedtree::class_expr*>;
using description_result = class_result<const class_type*>;

std::pair<std::vector<definition_result>, Env::env> type_class_definitions(
    Env::env env, const Parsetree::list<Parsetree::class_declaration*>& items);
std::pair<std::vector<description_result>, Env::env> type_class_descriptions(
    Env::env env, const Parsetree::list<Parsetree::class_description*>& items);
std::pair<std::vector<description_result>, Env::env> type_class_type_declarations(
    Env::env env, const Parsetree::list<Parsetree::class_type_declaration*>& items);
// The class type declarations of the items with empty bodies, for the
// approximation of recursive modules; the environment is discarded.
std::vector<description_result> approximate_class_declarations(
    Env::env env, const Parsetree::list<Parsetree::class_description*>& items);

// The names of the virtual methods of a signature: fields of the self type
// that are neither the dummy method nor concrete, in reverse sorted order.
std::vector<std::string> virtual_method_names(const class_signature* sign);
// Raises Virtual_class for a class that must be concrete when its signature
// still has virtual methods or virtual instance variables.
void check_concrete(const Location::t& loc, const class_signature* sign);

// Immediate objects.
struct object_result {
  const Typedtree::class_structure* str;
  const class_signature* sign;
  std::vector<std::string> pub_meths;
};
object_result type_object_structure(Env::env env, const Location::t& loc,
                                    const Parsetree::class_structure& str);

// ---------------------------------------------------------------------------
// Class expressions and structures (typeclass_expr.cpp).

const Typedtree::class_expr* type_class_expression(const std::string& cl_num, Env::env val_env,
                                                   Env::env met_env,
                                                   const Parsetree::class_expr* e);
std::pair<const Typedtree::class_structure*, const class_signature*> type_class_structure(
    const std::string& cl_num, bool final, Env::env val_env, Env::env met_env,
    const Location::t& loc, const Parsetree::class_structure& str);
// Merges a parent class type into self: the parent's signature and the
// updated concrete and warned method sets.
struct inherited_parent {
  const class_signature* sign;
  Concr concr;
  Concr warned;
};
inherited_parent inherit_parent(type_expr* self, Env::env env, const Concr& concr,
                                const Concr& warned, const Location::t& loc,
                                const class_type* parent);
void check_type_constraint(Env::env env, const Parsetree::core_type* a,
                           const Parsetree::core_type* b, const Location::t& loc);

// ---------------------------------------------------------------------------
// Class type expressions (typeclass_type.cpp).

const class_type* type_class_type(Env::env env, const Parsetree::class_type* t);
const class_type* type_class_type_expression(Env::env env, const Parsetree::class_type* t);

// ---------------------------------------------------------------------------
// Small helpers shared by the sources.

class_type* make_class_type(class_type_tag tag);
const class_type* Tcty_signature(const class_signature* s);
const class_type* Tcty_constr(const Path::t* p, type_list args, const class_type* body);
const class_type* Tcty_fun(const std::string& l, type_expr* arg, const class_type* body);
// The class type after its function arrows.
const class_type* class_body(const class_type* c);
// Generalises the parts of a class type as far as reachable from ROOT.
void generalize_class_type_reachable(type_expr* root, const class_type* c);
void warn(const Location::t& loc, const Warnings::t& w);

}  // namespace Typeclass

namespace Typeclass {

// The signature items of a typed group, each class with its status (first
// of the group, next): the class (when there is one), the class type, the
// object type and the "#" type.
template <class Body>
Types::signature class_signature_items(const std::vector<class_result<Body>>& rs) {
  Types::signature out;
  for (std::size_t k = 0; k < rs.size(); ++k) {
    rec_status s = k == 0 ? rec_status::Trec_first : rec_status::Trec_next;
    if (rs[k].cl_id) out.push_back(Tsig_class(rs[k].cl_id, rs[k].cl_decl, s));
    out.push_back(Tsig_cltype(rs[k].clty_id, rs[k].clty_decl, s));
    out.push_back(Tsig_type(rs[k].obj_id, rs[k].obj_abbr, s));
    out.push_back(Tsig_type(rs[k].hash_id, rs[k].hash_abbr, s));
  }
  return out;
}

}  // namespace Typeclass
