// Type-directed representation choices, on the type algebra's head
// expansion (Ctype::expand_head_abbrevs) and level correction
// (Ctype::duplicate_type_with_levels).
#include "bytecomp/typeopt.h"

#include "typing/types/btype.h"
#include "typing/types/ctype.h"
#include "typing/env/env.h"
#include "typing/types/predef.h"

namespace Typeopt {

using Lambda::array_kind;
using Lambda::bigarray_kind;
using Lambda::bigarray_layout;
using Types::desc_tag;
using Types::type_expr;

// Keys are the last component of a path under Bigarray, matched by exact name in bigarray_decode.
// A name with no entry here decodes to the caller's default, so a new element type needs its own
// entry.
const std::vector<std::pair<std::string, bigarray_kind>> kind_table = {
    {"float32_elt", bigarray_kind::Pbigarray_float32},
    {"float64_elt", bigarray_kind::Pbigarray_float64},
    {"int8_signed_elt", bigarray_kind::Pbigarray_sint8},
    {"int8_unsigned_elt", bigarray_kind::Pbigarray_uint8},
    {"int16_signed_elt", bigarray_kind::Pbigarray_sint16},
    {"int16_unsigned_elt", bigarray_kind::Pbigarray_uint16},
    {"int32_elt", bigarray_kind::Pbigarray_int32},
    {"int64_elt", bigarray_kind::Pbigarray_int64},
    {"int_elt", bigarray_kind::Pbigarray_dovo_int},
    {"nativeint_elt", bigarray_kind::Pbigarray_native_int},
    {"complex32_elt", bigarray_kind::Pbigarray_complex32},
    {"complex64_elt", bigarray_kind::Pbigarray_complex64},
};

const std::vector<std::pair<std::string, bigarray_layout>> layout_table = {
    {"c_layout", bigarray_layout::Pbigarray_c_layout},
    {"fortran_layout", bigarray_layout::Pbigarray_fortran_layout},
};

namespace {

// The head without level correction.
type_expr* expanded_head(Env::env env, type_expr* ty) {
  // Callers read desc directly from the result, so it must be the representative and not a node
  // linked to it.
  return Btype::representative(Ctype::expand_head_abbrevs(env, ty));
}

// Compares the head as it stands, without expanding it: t must come from scrape or expanded_head,
// otherwise an abbreviation of p compares unequal.
bool is_constr(type_expr* t, const Path::t* p) {
  return t->desc->tag() == desc_tag::Tconstr && Path::equal(t->desc->path(), p);
}

// A predefined type constructor, which has no expansion.
bool is_predefined_constr(type_expr* t) {
  if (t->desc->tag() != desc_tag::Tconstr) return false;
  for (const Path::t* p : Predef::builtin_type_paths)
    if (Path::equal(t->desc->path(), p)) return true;
  return false;
}

// The head of a copy with consistent levels. A predefined constructor is
// its own head: copying it (with all of its arguments, as deep as they go)
// would change nothing but the time.
type_expr* scrape(Env::env env, type_expr* ty) {
  type_expr* r = Btype::representative(ty);
  // An abbreviation such as type t = int is not itself predefined, so it takes the copying path
  // below and becomes int only after expansion.
  if (is_predefined_constr(r)) return r;
  return expanded_head(env, Ctype::duplicate_type_with_levels(ty));
}

// Turns a failed look-up into nullptr, for which the callers pick their most general answer.
const Types::type_declaration* declaration(Env::env env, const Path::t* p) {
  try {
    return Env::find_type_by_path(p, env);
  } catch (const Not_found&) {
    return nullptr;
  }
}

// True for an empty constructor list as well, which is why may_be_pointer tests for emptiness
// before it asks.
bool all_constant(const Types::type_kind_desc& k) {
  for (const auto& c : k.constructors)
    if (!c.second.empty()) return false;
  return true;
}

}  // namespace

bool is_base_type(const Typedtree::expression* e, const Path::t* p) {
  return is_constr(scrape(e->exp_env, e->exp_type), p);
}

// The answer is false only when the values are known to be immediate: int, char, or a variant
// whose constructors all lack arguments. A | B gives false, A | B of int gives true, and whatever
// cannot be decided gives true, which costs speed but not correctness.
bool may_be_pointer(const Typedtree::expression* e) {
  type_expr* t = scrape(e->exp_env, e->exp_type);
  if (t->desc->tag() != desc_tag::Tconstr) return true;
  if (is_constr(t, Predef::int_path) || is_constr(t, Predef::char_path)) return false;
  const Types::type_declaration* d = declaration(e->exp_env, t->desc->path());
  if (!d) return true;
  const Types::type_kind_desc& k = d->type_kind;
  if (k.tag == Types::type_kind_tag::Type_variant && !k.constructors.empty()) return !all_constant(k);
  return true;
}

// ty is the element type, not the array type. Pgenarray is the answer whenever the elements might
// turn out to be floats: a type variable, an abstract type, or a constructor with no declaration
// in env.
array_kind array_type_kind(Env::env env, type_expr* ty) {
  type_expr* t = expanded_head(env, ty);
  switch (t->desc->tag()) {
    case desc_tag::Tvar: return array_kind::Pgenarray;
    case desc_tag::Tnil: case desc_tag::Tunivar: return array_kind::Paddrarray;
    case desc_tag::Tconstr: break;
    default: return array_kind::Paddrarray;
  }
  // The predefined types are settled by path before the environment is consulted, so their kind
  // does not depend on how they are declared there.
  if (is_constr(t, Predef::int_path) || is_constr(t, Predef::char_path)) return array_kind::Pintarray;
  if (is_constr(t, Predef::float_path)) return array_kind::Pfloatarray;
  for (const Path::t* p : {Predef::string_path, Predef::array_path, Predef::nativeint_path, Predef::int32_path,
                           Predef::int64_path})
    if (is_constr(t, p)) return array_kind::Paddrarray;
  const Types::type_declaration* d = declaration(env, t->desc->path());
  if (!d) return array_kind::Pgenarray;
  switch (d->type_kind.tag) {
    case Types::type_kind_tag::Type_abstract: return array_kind::Pgenarray;
    case Types::type_kind_tag::Type_variant:
      return all_constant(d->type_kind) ? array_kind::Pintarray : array_kind::Paddrarray;
    // A record is an address even when its fields are all floats, because the array holds the
    // records and not their fields.
    case Types::type_kind_tag::Type_record: return array_kind::Paddrarray;
  }
  return array_kind::Pgenarray;
}

array_kind array_kind_of_type(type_expr* ty, Env::env env) {
  type_expr* t = scrape(env, ty);
  // A Tpoly node wraps the type proper in t1; left in place, it would fail the array test below
  // and yield Pgenarray.
  if (t->desc->tag() == desc_tag::Tpoly) t = Btype::representative(t->desc->t1());
  if (is_constr(t, Predef::array_path) && t->desc->args().size() == 1) return array_type_kind(env, t->desc->args()[0]);
  return array_kind::Pgenarray;
}

array_kind array_kind_of_expression(const Typedtree::expression* e) {
  return array_kind_of_type(e->exp_type, e->exp_env);
}

array_kind array_kind_of_pattern(const Typedtree::pattern* p) { return array_kind_of_type(p->pat_type, p->pat_env); }

// Only the representative is taken, with no expansion, and the path must be exactly one name under
// an identifier called Bigarray. Bigarray.int_elt is looked up; int_elt alone, a deeper path or a
// constructor with arguments gives dflt.
template <class T>
T bigarray_decode(type_expr* ty, const std::vector<std::pair<std::string, T>>& table, T dflt) {
  type_expr* t = Btype::representative(ty);
  if (t->desc->tag() != desc_tag::Tconstr || !t->desc->args().empty()) return dflt;
  const Path::t* p = t->desc->path();
  if (p->kind != Path::Kind::Pdot || p->prefix->kind != Path::Kind::Pident || p->prefix->ident->name != "Bigarray")
    return dflt;
  for (const auto& [name, v] : table)
    if (name == p->name) return v;
  return dflt;
}

// The template's body is visible only in this source file, so both element types used with it are
// instantiated here; a third would need its own line to link.
template bigarray_kind bigarray_decode(type_expr*, const std::vector<std::pair<std::string, bigarray_kind>>&,
                                       bigarray_kind);
template bigarray_layout bigarray_decode(type_expr*, const std::vector<std::pair<std::string, bigarray_layout>>&,
                                         bigarray_layout);

// The second type argument gives the element kind and the third the layout; the first is not read.
// They are decoded separately, so a known kind may come with an unknown layout: with arguments
// float, Bigarray.float64_elt and a type variable, the result is Pbigarray_float64 and
// Pbigarray_unknown_layout.
std::pair<bigarray_kind, bigarray_layout> bigarray_kind_layout(const Typedtree::expression* e) {
  type_expr* t = expanded_head(e->exp_env, e->exp_type);
  if (t->desc->tag() != desc_tag::Tconstr || t->desc->args().size() != 3)
    return {bigarray_kind::Pbigarray_unknown, bigarray_layout::Pbigarray_unknown_layout};
  return {bigarray_decode(t->desc->args()[1], kind_table, bigarray_kind::Pbigarray_unknown),
          bigarray_decode(t->desc->args()[2], layout_table, bigarray_layout::Pbigarray_unknown_layout)};
}

}  // namespace Typeopt
