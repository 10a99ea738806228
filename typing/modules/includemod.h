// Inclusion of modules and signatures: whether a module of one type can be
// used where another is expected, and the coercion that turns a block of
// the first shape into one of the second (kept as data for the
// translation). Failures raise Error with the list of errors, outermost
// first: the unit's interface mismatch, one Module_types per enclosing
// module, Modtype_infos for module type declarations, then the innermost
// cause (or every missing field of the innermost signature).
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "typing/types/ctype.h"
#include "typing/types/subst.h"
#include "typing/core/typedtree.h"

namespace Format {
class formatter;
}

namespace Includemod {

using namespace Types;
using Typedtree::module_coercion;

enum class error_tag {
  Missing_field,
  Value_descriptions,
  Type_declarations,
  Exception_declarations,
  Module_types,
  Modtype_infos,
  Modtype_permutation,
  Interface_mismatch,
  Class_type_declarations,
  Class_declarations,
  Unbound_modtype_path
};

// One error; the expected side is always the substituted one (named in the
// provided signature's terms).
struct error {
  error_tag tag;
  Ident::t* id = nullptr;
  const value_description *val1 = nullptr, *val2 = nullptr;
  const type_declaration *type1 = nullptr, *type2 = nullptr;
  const exception_declaration *exn1 = nullptr, *exn2 = nullptr;
  const module_type *mty1 = nullptr, *mty2 = nullptr;
  const modtype_declaration *mtd1 = nullptr, *mtd2 = nullptr;
  std::string impl_name, intf_name;
  const cltype_declaration *clty1 = nullptr, *clty2 = nullptr;
  const class_declaration *cls1 = nullptr, *cls2 = nullptr;
  Ctype::class_match_failures failures;
  const Path::t* path = nullptr;
};

struct Error : std::exception {
  std::vector<error> errors;
  explicit Error(std::vector<error> e) : errors(std::move(e)) {}
  const char* what() const noexcept override { return "Includemod.Error"; }
};
// The two module types have different shapes (internal).
struct Dont_match : std::exception {
  const char* what() const noexcept override { return "Includemod.Dont_match"; }
};

// The key of a signature component.
enum class field_kind_tag {
  Field_value, Field_type, Field_exception, Field_module, Field_modtype, Field_class,
  Field_classtype
};

// Module start-up: fills Env's hook for functor applications in paths.
void init();

const module_coercion* modtypes_included(Env::env env, const module_type* m1,
                                         const module_type* m2);
const module_coercion* signatures_included_identity(Env::env env, const signature& sig1,
                                                    const signature& sig2);
const module_coercion* check_unit_against_interface(const std::string& impl_name,
                                                    const signature& impl_sig,
                                                    const std::string& intf_name,
                                                    const signature& intf_sig);
void type_declarations_included_identity(Env::env env, Ident::t* id, const type_declaration* d1,
                                         const type_declaration* d2);
const module_coercion* check_module_type_inclusion(Env::env env, const Subst::t& s,
                                                   const module_type* m1, const module_type* m2);
const module_coercion* signatures_included(Env::env env, const Subst::t& s,
                                           const signature& sig1, const signature& sig2);
void check_modtype_equivalence(Env::env env, const module_type* m1, const module_type* m2);
// The hook of Env: a mismatch becomes Not_found.
void check_modtype_inclusion_for_env(Env::env env, const module_type* m1, const Path::t* p1,
                                     const module_type* m2);

void print_error(Format::formatter& ppf, const std::vector<error>& errors);

}  // namespace Includemod
