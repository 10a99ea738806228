// The module language: signatures and module types, structures and module
// expressions, recursive modules, and the entries through which the driver
// types a whole unit.
//
// Items are typed one by one in order, each in the environment the previous
// one produced; before each item Ctype's current and non-generalisable levels
// are set to the identifier stamp counter, so each item's variables are
// generalisable relative to that item only. Every structure and signature
// keeps three name sets (types with classes and class types, modules, module
// types) that make those names unique within it; values and exceptions may be
// redefined, and remove_shadowed_items drops the earlier ones before a
// signature is printed.
//
// Class items are typed by Typeclass, called directly. The inclusion checks
// and the typers of expressions are other modules'; they are reached through
// the hooks below, which those modules fill at start-up. Until then an item
// that needs expression typing stops
// with Misc::fatal_error naming the missing typer, module inclusions are not
// checked (their coercion is Tcoerce_none), and a `with type` constraint is
// compared with the declaration it constrains by kinds, names and arities.
#pragma once

#include <exception>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "parsing/location.h"
#include "parsing/longident.h"
#include "parsing/parsetree.h"
#include "typing/env/env.h"
#include "typing/core/typedtree.h"
#include "typing/types/types.h"

namespace Kset {
struct t;  // the overload-instance set of a top-level structure
}

namespace Format {
class formatter;
}

namespace Typemod {

using namespace Types;
using Typedtree::module_coercion;

// ---------------------------------------------------------------------------
// Errors.

struct error {
  enum class Tag {
    Unbound_module,
    Unbound_modtype,
    Cannot_apply,
    Not_included,
    Cannot_eliminate_dependency,
    Signature_expected,
    Structure_expected,
    With_no_component,
    With_mismatch,
    Repeated_name,
    Non_generalizable,
    Non_generalizable_class,
    Non_generalizable_module,
    Implementation_is_required,
    Interface_not_compiled,
    Overload_resolution_failed,
  };
  Tag tag;
  const Longident::t* lid = nullptr;     // Unbound_module, Unbound_modtype, With_*
  const module_type* mty = nullptr;      // Cannot_apply, Cannot_eliminate_dependency, ...
  std::exception_ptr errors;             // Not_included, With_mismatch: the inclusion checker's
  std::string kind, name;                // Repeated_name; name: the file of the last two
  type_expr* t1 = nullptr;               // Non_generalizable, Overload_resolution_failed
  type_expr* t2 = nullptr;               // Overload_resolution_failed
  Ident::t* id = nullptr;                // Non_generalizable_class
  const class_declaration* cls = nullptr;  // Non_generalizable_class
  explicit error(Tag t) : tag(t) {}
};

struct Error : std::exception {
  Location::t loc;
  error err;
  Error(Location::t l, error e) : loc(std::move(l)), err(std::move(e)) {}
  const char* what() const noexcept override { return "Typemod.Error"; }
};

// The path extraction of a module expression fails; never leaves the module.
struct Not_a_path : std::exception {
  const char* what() const noexcept override { return "Typemod.Not_a_path"; }
};

void print_error(Format::formatter& ppf, const error& e);

// ---------------------------------------------------------------------------
// Hooks.

// An inclusion failure: the exception the inclusion checker raised, kept
// whole so that its own printer prints it.
struct Inclusion_failure : std::exception {
  std::exception_ptr errors;
  explicit Inclusion_failure(std::exception_ptr e) : errors(std::move(e)) {}
  const char* what() const noexcept override { return "Includemod.Error"; }
};

// The inclusion checks; each raises Inclusion_failure when the first
// argument is not included in the second.
struct inclusion_checker {
  const module_coercion* (*modtypes)(Env::env env, const module_type* m1, const module_type* m2) = nullptr;
  void (*type_declarations)(Env::env env, Ident::t* id, const type_declaration* d1,
                            const type_declaration* d2) = nullptr;
  const module_coercion* (*compunit)(const std::string& impl_name, const signature& sg,
                                     const std::string& intf_name, const signature& intf) = nullptr;
  void (*print_errors)(Format::formatter& ppf, const std::exception_ptr& errors) = nullptr;
};
extern inclusion_checker includemod;

using typed_items = std::tuple<Typedtree::structure, signature, Env::env>;

// The typers of the items that hold expressions. (Class items are typed by
// Typeclass, which the module typer calls directly.)
struct item_typers {
  // Pstr_eval, Pstr_value, Pstr_genprimitive.
  typed_items (*structure_item)(Env::env env, Kset::t* set, const Parsetree::structure_item* item) = nullptr;
  // Emptied at the start of a unit, run after its structure is typed.
  void (*reset_delayed_checks)() = nullptr;
  void (*run_delayed_checks)() = nullptr;
};
extern item_typers typers;

// Start-up: the environment's check of functor arguments in paths goes
// through the inclusion checker's hook (until it is filled, arguments are
// accepted). Leaves a check the environment already has in place.
void init();

// ---------------------------------------------------------------------------
// Structures and module expressions.

// SET is the overload-instance set of the enclosing top-level structure,
// shared by its nested structures and module expressions.
typed_items type_structure_items(const Path::t* anchor, Env::env env, Kset::t* set,
                                 const Parsetree::structure& items);
// Records a module annotation for the ".annot" file and returns the node.
const Typedtree::module_expr* record_module_annotation(const Typedtree::module_expr* m);
const Typedtree::module_expr* type_module_expression(const Path::t* anchor, Env::env env, Kset::t* set,
                                                     const Parsetree::module_expr* e);

std::pair<const Path::t*, const module_type*> type_module_path(Env::env env, const Location::t& loc,
                                                               const Longident::t* lid);
const signature& expect_structure(Env::env env, const Location::t& loc, const module_type* m);
const signature& expect_signature(Env::env env, const Location::t& loc, const module_type* m);
const Path::t* path_of_module_expression(const Typedtree::module_expr* m);
std::vector<Ident::t*> bound_value_identifiers(const signature& sg);
// The names of one kind met so far in a structure or signature. Names are
// interned, so a name is its one copy's address. Most signatures have a
// few names of each kind: the first ones are kept in place and searched in
// order; past them, the set becomes an open-addressed table of addresses
// (an item then adds one name and allocates nothing until the table
// doubles).
class name_set {
 public:
  // Adds NAME; false when it was there already.
  bool insert(Asttypes::interned name);

 private:
  static constexpr std::size_t few_limit = 8;
  bool insert_few(Asttypes::interned name);
  bool insert_hashed(Asttypes::interned name);
  void grow();
  Asttypes::interned few_[few_limit];      // the first few_count_, until slots_ is made
  std::size_t few_count_ = 0;
  std::vector<Asttypes::interned> slots_;  // the empty text marks a free slot
  int bits_ = 0;                           // slots_ has 2^bits_ slots
  std::size_t count_ = 0;
  bool has_empty_ = false;                 // the empty name, which no slot can hold
};
void check_unique_name(const char* kind, const Location::t& loc, name_set& names, Asttypes::interned name);
// The same with the item's span, converted only for the message.
void check_unique_name(const char* kind, const Parsetree::src_loc& loc, name_set& names, Asttypes::interned name);

// The three name sets of one structure or signature.
struct name_sets {
  name_set types, modules, modtypes;
};
void check_included_item_name(name_sets& names, const Location::t& loc, const signature_item& item);

// ---------------------------------------------------------------------------
// Signatures and module types.

signature translate_signature(Env::env env, const Parsetree::signature& sg);
const module_type* translate_module_type(Env::env env, const Parsetree::module_type* m);
const modtype_declaration* translate_modtype_declaration(Env::env env, const Parsetree::module_type* m);
std::pair<std::vector<std::pair<Ident::t*, const module_type*>>, Env::env> translate_recursive_module_types(
    const Location::t& loc, Env::env env, const std::vector<std::pair<std::string, const Parsetree::module_type*>>& decls);
signature merge_with_constraint(Env::env env, const Location::t& loc, const signature& sg,
                                const Longident::t* lid, const Parsetree::with_constraint& c);

// ---------------------------------------------------------------------------
// Units.

typed_items type_toplevel_structure(Env::env env, const Parsetree::structure& str);
std::pair<Typedtree::structure, const module_coercion*> type_unit_implementation(
    const std::string& sourcefile, const std::string& outputprefix, const std::string& modulename,
    Env::env env, const Parsetree::structure& str);
void check_generalizable(Env::env env, const Typedtree::structure& str);
bool module_type_is_closed(const module_type* m);
signature remove_shadowed_items(const signature& sg);
void normalize_signature(Env::env env, const signature& sg);

// The compiled interfaces of the members as components of one pack, checked
// against the pack's interface or written as its compiled interface.
const module_coercion* pack_units(const std::vector<std::string>& members, const std::string& target_zvi,
                                  const std::string& modulename);

}  // namespace Typemod
