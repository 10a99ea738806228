// Groups of type declarations and their checks.
//
// A group is entered as approximations (abstract, one generic variable per
// parameter, a fresh variable standing for each manifest), so that every
// member may use every other one; each member is then translated in that
// environment (the approximations are made and bound only when a body names
// a member or is private: otherwise they change nothing), the real declarations are
// bound (the last one first), and each approximate manifest is unified with
// its constructor so that uses made before the definition agree with it.
// The checks then run over the whole group in a fixed order, each one over
// every member before the next begins, and last the variances are computed:
// in place, in that same environment, for a group without constructors and
// labels; by binding copies for the others.
// A group whose bodies name no member (and none of which is private) cannot
// reach a member: it skips the regularity walk, checks an abbreviation's
// recursion only when the manifest reaches a constrained constructor, and
// gets its variances in one round that also runs their checks. Any group
// looks for constrained constructors only when a member has constraints or
// its translation took structure from elsewhere (the members of a group
// without either are unconstrained themselves), and for variables that are
// not parameters only when a member has constraints, is private, or its
// translation made an open object row or took structure from elsewhere
// (Typetexp records these forms). Every walk that could only confirm what
// holds anyway is skipped, never one that can report an error, and the
// stamps drawn stay those of the full procedure.
// Levels: the group sets the current and non-generalisable levels to the
// identifier stamp counter and works one definition level above it.
#include "typing/core/typedecl.h"

#include <unordered_set>
#include <type_traits>

#include "typing/types/arena.h"
#include "typing/types/btype.h"
#include "typing/types/predef.h"
#include "typing/types/subst.h"
#include "typing/core/typetexp.h"
#include "utils/clflags.h"
#include "utils/misc.h"

namespace Typedecl {

state cells;

namespace {

using Types::type_declaration;
using Types::label_decl;
using Types::constructor_decl;
using Types::variance;
using PT = Parsetree::type_declaration;

constexpr int max_nonconstant_constructors = 246;

[[noreturn]] void fail(const Location::t& loc, error e) { throw Error(loc, std::move(e)); }

error with_trace(error::Tag tag, Ctype::trace tr) {
  error e(tag);
  e.tr = std::move(tr);
  return e;
}
error with_types(error::Tag tag, type_expr* a, type_expr* b) {
  error e(tag);
  e.t1 = a;
  e.t2 = b;
  return e;
}

Location::t loc_of(const PT* d) { return d->ptype_loc; }

// Parameters entered strictly; a repeated name is this module's error.
type_list enter_parameters(const PT* sdecl) {
  type_list params;
  params.reserve(sdecl->ptype_params.size());
  for (Asttypes::interned name : sdecl->ptype_params) {
    try {
      params.push_back(Typetexp::enter_type_variable(true, sdecl->ptype_loc, name));
    } catch (const Typetexp::Already_bound&) {
      fail(loc_of(sdecl), error(error::Tag::Repeated_parameter));
    }
  }
  return params;
}

// The variances the source asks of the parameters, with the place to
// report them. A parameter without a requirement needs no entry: when none
// has one (the common case), the list stays empty.
required_variance required_variance_of(const PT* sdecl) {
  required_variance r{{}, sdecl->ptype_loc};
  bool any = false;
  for (const auto& v : sdecl->ptype_variance) any = any || v.co || v.contra;
  if (!any) return r;
  r.first.reserve(sdecl->ptype_variance.size());
  for (const auto& v : sdecl->ptype_variance) r.first.emplace_back(v.co, v.contra);
  return r;
}

std::vector<variance> invariant(std::size_t n) {
  return std::vector<variance>(n, variance{true, true, true});
}

type_declaration* approximation(const PT* sdecl) {
  auto* d = Arena::make<type_declaration>();
  for (std::size_t i = 0; i < sdecl->ptype_params.size(); i++)
    d->type_params.push_back(Btype::new_generic_var());
  d->type_arity = (int)sdecl->ptype_params.size();
  d->type_manifest = sdecl->ptype_manifest ? Ctype::new_variable() : nullptr;
  d->type_variance = invariant(sdecl->ptype_params.size());
  return d;
}

// The first of NAMES (constructors or labels, each with its interned
// `name`) that repeats an earlier one, or null. Interned names are equal
// when they are the same text: few are compared with each other, many go
// through a set of their texts.
template <class L>
const std::string* first_repeated_name(const L& names) {
  constexpr std::size_t compared_up_to = 16;
  if (names.size() <= compared_up_to) {
    for (std::size_t i = 1; i < names.size(); i++)
      for (std::size_t k = 0; k < i; k++)
        if (names[k].name == names[i].name) return &names[i].name.str();
    return nullptr;
  }
  std::unordered_set<const std::string*> seen;
  for (const auto& n : names)
    if (!seen.insert(&n.name.str()).second) return &n.name.str();
  return nullptr;
}

type_kind_desc translate_variant(Env::env env, const PT* sdecl) {
  if (const std::string* repeated = first_repeated_name(sdecl->ptype_kind.constructors)) {
    error e(error::Tag::Duplicate_constructor);
    e.name = *repeated;
    fail(loc_of(sdecl), std::move(e));
  }
  int nonconstant = 0;
  for (const auto& c : sdecl->ptype_kind.constructors)
    if (!c.args.empty()) nonconstant++;
  if (nonconstant > max_nonconstant_constructors)
    fail(loc_of(sdecl), error(error::Tag::Too_many_constructors));
  type_kind_desc k;
  k.tag = type_kind_tag::Type_variant;
  k.priv = sdecl->ptype_kind.priv;
  k.constructors.reserve(sdecl->ptype_kind.constructors.size());
  for (const auto& c : sdecl->ptype_kind.constructors) {
    type_list args;
    args.reserve(c.args.size());
    for (const Parsetree::core_type* a : c.args)
      args.push_back(Typetexp::translate_simple_type(env, true, a));
    k.constructors.emplace_back(c.name, std::move(args));
  }
  return k;
}

type_kind_desc translate_record(Env::env env, const PT* sdecl) {
  if (const std::string* repeated = first_repeated_name(sdecl->ptype_kind.labels)) {
    error e(error::Tag::Duplicate_label);
    e.name = *repeated;
    fail(loc_of(sdecl), std::move(e));
  }
  type_kind_desc k;
  k.tag = type_kind_tag::Type_record;
  k.priv = sdecl->ptype_kind.priv;
  bool all_float = true;
  k.labels.reserve(sdecl->ptype_kind.labels.size());
  for (const auto& l : sdecl->ptype_kind.labels) {
    type_expr* ty = Typetexp::translate_simple_type(env, true, l.ty);
    type_expr* r = Btype::representative(ty);
    if (r->desc->tag() == desc_tag::Tpoly && r->desc->args().empty()) ty = r->desc->t1();
    all_float = all_float && is_float_type(env, ty);
    k.labels.push_back(label_decl{l.name, l.mut, ty});
  }
  k.repres = all_float ? record_representation::Record_float : record_representation::Record_regular;
  return k;
}

struct translated_constraint {
  type_expr* left;
  type_expr* right;
  Location::t loc;
};

// Runs f one definition level up, leaving the level on every exit.
template <class F>
auto at_definition_level(F&& f) -> decltype(f()) {
  Ctype::enter_definition_level();
  try {
    if constexpr (std::is_void_v<decltype(f())>) {
      f();
      Ctype::leave_definition_level();
      return;
    } else {
      auto r = f();
      Ctype::leave_definition_level();
      return r;
    }
  } catch (...) {
    Ctype::leave_definition_level();
    throw;
  }
}

void set_desc(type_expr* t, const type_desc* d) {
  Btype::log_type_change(t);
  t->desc = d;
}

type_declaration* translate_body(Env::env env, const syntax_decl& sd, Ident::t* id) {
  const PT* sdecl = sd.second;
  type_list params = enter_parameters(sdecl);
  std::vector<translated_constraint> cstrs;
  for (const auto& c : sdecl->ptype_cstrs) {
    type_expr* right = Typetexp::translate_simple_type(env, false, c.right);
    type_expr* left = Typetexp::translate_simple_type(env, false, c.left);
    cstrs.push_back({left, right, c.loc});
  }
  type_expr* manifest = nullptr;
  if (sdecl->ptype_manifest) {
    manifest = Typetexp::translate_simple_type(env, !is_private_kind(sdecl), sdecl->ptype_manifest);
    if (Ctype::abbreviation_is_cyclic(env, id, manifest)) {
      error e(error::Tag::Recursive_abbrev);
      e.name = sd.first;
      fail(loc_of(sdecl), std::move(e));
    }
  }
  auto* decl = Arena::make<type_declaration>();
  using K = Parsetree::type_kind::Tag;
  if (sdecl->ptype_kind.tag == K::Ptype_variant) decl->type_kind = translate_variant(env, sdecl);
  if (sdecl->ptype_kind.tag == K::Ptype_record) decl->type_kind = translate_record(env, sdecl);
  decl->type_params = std::move(params);
  decl->type_arity = (int)decl->type_params.size();
  decl->type_manifest = manifest;
  decl->type_variance = invariant(decl->type_params.size());
  for (const auto& c : cstrs) {
    try {
      Ctype::unify_types_fresh(env, c.left, c.right);
    } catch (const Ctype::Unify& u) {
      fail(c.loc, with_trace(error::Tag::Unconsistent_constraint, u.tr));
    }
  }
  return decl;
}

type_declaration* translate_declaration(Env::env env, const syntax_decl& sd, Ident::t* id) {
  Typetexp::reset_type_variables();
  type_declaration* decl = at_definition_level([&] { return translate_body(env, sd, id); });
  if (!is_private_kind(sd.second)) return decl;
  Env::pathed<const type_declaration*> row;
  try {
    row = Env::lookup_type_by_longident(Longident::Lident(Ident::get_name(id) + "#row"), env);
  } catch (const Not_found&) {
    Misc::fatal_error("Typedecl.translate_type_declarations: a private type without its row");
  }
  fix_row_of_private_type(env, loc_of(sd.second), row.first, decl);
  return decl;
}

// ---------------------------------------------------------------------------
// Regularity of recursive abbreviations.

struct regularity {
  Env::env env;
  Location::t loc;
  const Path::t* path;  // the declaration's own path
  type_list args;       // its instantiated parameters
  const std::function<bool(const Path::t*)>& to_check;
  node_marks visited;

  bool expanded_contains(const std::vector<const Path::t*>& l, const Path::t* p) {
    for (const Path::t* q : l)
      if (Path::equal(p, q)) return true;
    return false;
  }

  void expand(type_expr* ty, const Path::t* p, const type_list& actual,
              const std::vector<const Path::t*>& expanded) {
    try {
      auto [params, body] = Env::find_type_expansion(p, env);
      auto [iparams, ibody] = Ctype::instantiate_parameterized(params, body);
      for (std::size_t i = 0; i < iparams.size() && i < actual.size(); i++) {
        try {
          Ctype::unify_types_fresh(env, iparams[i], actual[i]);
        } catch (const Ctype::Unify&) {
          fail(loc, with_types(error::Tag::Constraint_failed, ty, Ctype::new_constructor_type(p, params)));
        }
      }
      std::vector<const Path::t*> more = expanded;
      more.push_back(p);
      walk(ibody, p, more);
    } catch (const Not_found&) {
    }
  }

  void walk(type_expr* ty, const Path::t* cpath, const std::vector<const Path::t*>& expanded) {
    ty = Btype::representative(ty);
    if (!visited.visit(ty)) return;
    const type_desc* d = ty->desc;
    if (d->tag() == desc_tag::Tconstr) {
      const Path::t* p = d->path();
      if (Path::equal(p, path)) {
        if (!Ctype::types_equal(env, false, d->args(), args)) {
          error e = with_types(error::Tag::Parameters_differ, ty, Ctype::new_constructor_type(path, args));
          e.path = cpath;
          fail(loc, std::move(e));
        }
      } else if (to_check(p) && !expanded_contains(expanded, p)) {
        expand(ty, p, d->args(), expanded);
      }
      for (type_expr* a : d->args()) walk(a, cpath, expanded);
      return;
    }
    if (d->tag() == desc_tag::Tpoly) {
      walk(Ctype::instantiate_polymorphic(false, d->args(), d->t1()).second, cpath, expanded);
      return;
    }
    Btype::iter_subtypes([&](type_expr* t) { walk(t, cpath, expanded); }, ty);
  }
};

// ---------------------------------------------------------------------------
// Constraint satisfaction.

// Whether the parameters are distinct variables: the declaration then puts
// no constraint on its arguments, and enforcing its constraints changes
// nothing (the common case, checked without unifying).
bool unconstrained(const Types::type_declaration* d) {
  for (std::size_t i = 0; i < d->type_params.size(); i++) {
    type_expr* p = Btype::representative(d->type_params[i]);
    if (p->desc->tag() != desc_tag::Tvar) return false;
    for (std::size_t k = 0; k < i; k++)
      if (Btype::representative(d->type_params[k]) == p) return false;
  }
  return true;
}

// What the walks over a group's types learn of the constructors they meet:
// whether each one's declaration is unconstrained. The types of a group
// name few constructors, most of them many times.
// The first constructors met are remembered in place, with no allocation.
struct constructor_lookups {
  static constexpr std::size_t known_limit = 16;
  struct known_constructor {
    const Path::t* path;
    bool unconstrained;
  };
  Env::env env;
  known_constructor known[known_limit];  // the first known_count are in use
  std::size_t known_count = 0;

  explicit constructor_lookups(Env::env e) : env(e) {}

  // A missing declaration counts as constrained: the full check reports it.
  bool declared_unconstrained(const Path::t* p) {
    for (std::size_t i = 0; i < known_count; i++)
      if (known[i].path == p) return known[i].unconstrained;
    const type_declaration* d = Env::find_type_by_path_opt(p, env);
    bool u = d && unconstrained(d);
    if (known_count < known_limit) known[known_count++] = known_constructor{p, u};
    return u;
  }

  // Whether a constructor of a constrained or missing declaration is
  // reachable from TY.
  bool reaches_constrained(type_expr* ty, node_marks& seen) {
    ty = Btype::representative(ty);
    if (!seen.visit(ty)) return false;
    const type_desc* d = ty->desc;
    if (d->tag() == desc_tag::Tconstr && !declared_unconstrained(d->path())) return true;
    bool found = false;
    Btype::iter_subtypes([&](type_expr* t) { found = found || reaches_constrained(t, seen); }, ty);
    return found;
  }
  bool reaches_constrained(type_expr* ty) {
    node_marks seen;
    return reaches_constrained(ty, seen);
  }
};

struct constraint_check {
  constructor_lookups& lookups;
  node_marks visited;

  bool declared_unconstrained(const Path::t* p) { return lookups.declared_unconstrained(p); }

  // When no constrained constructor is reachable, checking TY enforces
  // nothing, and the instances of its polymorphic parts need not be made.
  void check_if_constrained(const Location::t& loc, type_expr* ty) {
    if (lookups.reaches_constrained(ty)) check(loc, ty);
  }

  void check(const Location::t& loc, type_expr* ty) {
    ty = Btype::representative(ty);
    if (!visited.visit(ty)) return;
    const type_desc* d = ty->desc;
    if (d->tag() == desc_tag::Tconstr) {
      if (declared_unconstrained(d->path())) {
        for (type_expr* a : d->args()) check(loc, a);
        return;
      }
      type_list vars;
      for (std::size_t i = 0; i < d->args().size(); i++) vars.push_back(Ctype::new_variable());
      type_expr* inst = Ctype::new_constructor_type(d->path(), vars);
      try {
        Ctype::enforce_declaration_constraints(lookups.env, inst);
      } catch (const Not_found&) {
        error e(error::Tag::Unavailable_type_constructor);
        e.path = d->path();
        fail(loc, std::move(e));
      } catch (const Ctype::Unify&) {
        Misc::fatal_error("Typedecl.check_type_constraints");
      }
      if (!Ctype::matches_by_unification(lookups.env, ty, inst))
        fail(loc, with_types(error::Tag::Constraint_failed, ty, inst));
      for (type_expr* a : d->args()) check(loc, a);
      return;
    }
    if (d->tag() == desc_tag::Tpoly) {
      check(loc, Ctype::instantiate_polymorphic(false, d->args(), d->t1()).second);
      return;
    }
    Btype::iter_subtypes([&](type_expr* t) { check(loc, t); }, ty);
  }
};

// Whether the manifest reaches a constructor of a constrained or missing
// declaration. An abbreviation of a group that names no member cannot
// expand to itself; its expansion can only fail through such a
// constructor, so without one the recursion check has nothing to find.
bool manifest_reaches_constrained(constructor_lookups& lookups, const type_declaration* decl) {
  return decl->type_manifest && lookups.reaches_constrained(decl->type_manifest);
}

void check_declaration_constraints(constructor_lookups& lookups, const syntax_decl& sd,
                                   const type_declaration* decl) {
  const PT* sdecl = sd.second;
  constraint_check cc{lookups, {}};
  if (decl->type_kind.tag == type_kind_tag::Type_variant) {
    for (const auto& [name, args] : decl->type_kind.constructors) {
      const Parsetree::constructor_decl* sc = nullptr;
      for (const auto& c : sdecl->ptype_kind.constructors)
        if (c.name == name) sc = &c;
      if (!sc || sc->args.size() != args.size()) Misc::fatal_error("Typedecl.check_constraints");
      for (std::size_t i = 0; i < args.size(); i++) cc.check_if_constrained(sc->args[i]->ptyp_loc, args[i]);
    }
  }
  if (decl->type_kind.tag == type_kind_tag::Type_record) {
    for (const auto& l : decl->type_kind.labels) {
      const Parsetree::label_decl* sl = nullptr;
      for (const auto& x : sdecl->ptype_kind.labels)
        if (x.name == l.name) sl = &x;
      if (!sl) Misc::fatal_error("Typedecl.check_constraints");
      cc.check_if_constrained(sl->ty->ptyp_loc, l.type);
    }
  }
  if (decl->type_manifest) cc.check_if_constrained(sdecl->ptype_manifest->ptyp_loc, decl->type_manifest);
}

// ---------------------------------------------------------------------------
// Re-exported definitions.

bool same_shape(Env::env, Ident::t*, const type_declaration* found, const type_declaration* decl) {
  const type_kind_desc& a = found->type_kind;
  const type_kind_desc& b = decl->type_kind;
  if (a.tag != b.tag || found->type_arity != decl->type_arity) return false;
  if (a.constructors.size() != b.constructors.size() || a.labels.size() != b.labels.size()) return false;
  for (std::size_t i = 0; i < a.constructors.size(); i++)
    if (a.constructors[i].first != b.constructors[i].first ||
        a.constructors[i].second.size() != b.constructors[i].second.size())
      return false;
  for (std::size_t i = 0; i < a.labels.size(); i++)
    if (a.labels[i].name != b.labels[i].name || a.labels[i].mut != b.labels[i].mut) return false;
  return true;
}

void check_reexported_definition(Env::env env, const syntax_decl& sd, Ident::t* id,
                                 const type_declaration* decl) {
  if (decl->type_kind.tag == type_kind_tag::Type_abstract || !decl->type_manifest) return;
  Location::t loc = loc_of(sd.second);
  type_expr* m = Btype::representative(decl->type_manifest);
  auto mismatch = [&] { fail(loc, with_types(error::Tag::Definition_mismatch, decl->type_manifest, nullptr)); };
  if (m->desc->tag() != desc_tag::Tconstr) mismatch();
  const Path::t* path = m->desc->path();
  try {
    const type_declaration* found = Env::find_type_by_path(path, env);
    if (m->desc->args().size() != decl->type_params.size()) mismatch();
    if (!Ctype::types_equal(env, false, m->desc->args(), decl->type_params)) mismatch();
    const type_declaration* sub =
        Subst::apply_to_type_declaration(Subst::add_type_path(id, path, Subst::identity), decl);
    if (!check_type_declaration_inclusion(env, id, found, sub)) mismatch();
  } catch (const Not_found&) {
    error e(error::Tag::Unavailable_type_constructor);
    e.path = path;
    fail(loc, std::move(e));
  }
}

bool all_abstract(const std::vector<type_declaration*>& decls) {
  for (const type_declaration* d : decls)
    if (d->type_kind.tag != type_kind_tag::Type_abstract) return false;
  return true;
}

// Whether the source of a group's declarations names one of its members as
// a type constructor (an unqualified name). Forms it does not know count as
// naming them.
struct member_names {
  const std::vector<syntax_decl>& group;

  bool named(const Longident::t* lid) const {
    if (lid->tag != Longident::t::Tag::Lident) return false;
    for (const auto& sd : group)
      if (sd.first == lid->name) return true;
    return false;
  }
  bool any(const Parsetree::list<Parsetree::core_type*>& l) const {
    for (const Parsetree::core_type* t : l)
      if (type(t)) return true;
    return false;
  }
  bool row(const Parsetree::Ptyp_variant& v) const {
    for (const Parsetree::row_field& f : v.rows)
      if (f.tag == Parsetree::row_field::Tag::Rinherit ? type(f.inherit) : any(f.args)) return true;
    return false;
  }
  bool object(const Parsetree::Ptyp_object& o) const {
    for (const Parsetree::core_field_type* f : o.fields)
      if (f->pfield_desc.ty && type(f->pfield_desc.ty)) return true;
    return false;
  }
  bool konst(const Parsetree::Ptyp_konst& k) const {
    for (const Parsetree::konst_elem& e : k.konst)
      if (type(e.ty) || (e.bound && type(e.bound))) return true;
    return type(k.ty);
  }

  bool type(const Parsetree::core_type* t) const {
    using namespace Parsetree;
    using Tag = core_type_desc::Tag;
    const core_type_desc* d = t->ptyp_desc;
    switch (d->tag) {
      case Tag::Ptyp_any:
      case Tag::Ptyp_var: return false;
      case Tag::Ptyp_arrow: return type(as<Ptyp_arrow>(d).arg) || type(as<Ptyp_arrow>(d).res);
      case Tag::Ptyp_tuple: return any(as<Ptyp_tuple>(d).tys);
      case Tag::Ptyp_constr: return named(as<Ptyp_constr>(d).lid) || any(as<Ptyp_constr>(d).args);
      case Tag::Ptyp_object: return object(as<Ptyp_object>(d));
      case Tag::Ptyp_class: return named(as<Ptyp_class>(d).lid) || any(as<Ptyp_class>(d).args);
      case Tag::Ptyp_alias: return type(as<Ptyp_alias>(d).ty);
      case Tag::Ptyp_variant: return row(as<Ptyp_variant>(d));
      case Tag::Ptyp_poly: return type(as<Ptyp_poly>(d).ty);
      case Tag::Ptyp_konst: return konst(as<Ptyp_konst>(d));
      case Tag::Ptyp_overload: return any(as<Ptyp_overload>(d).tys);
      case Tag::Ptyp_lident: return named(as<Ptyp_lident>(d).lid);
    }
    return true;
  }

  bool decl(const PT* d) const {
    for (const auto& c : d->ptype_cstrs)
      if (type(c.left) || type(c.right)) return true;
    if (d->ptype_manifest && type(d->ptype_manifest)) return true;
    for (const auto& c : d->ptype_kind.constructors)
      if (any(c.args)) return true;
    for (const auto& l : d->ptype_kind.labels)
      if (type(l.ty)) return true;
    return false;
  }
};

// Whether the types just translated for SDECL may reach a constructor of a
// constrained declaration. They reach only the constructors the translation
// made, each checked unconstrained there (a member by its approximation, and
// the member itself keeps distinct variables for parameters), unless the
// declaration unified its constraints or the translation took structure
// from elsewhere.
bool translation_may_reach_constrained(const PT* sdecl) {
  return !sdecl->ptype_cstrs.empty() || Typetexp::cells.structure_from_elsewhere;
}

// Whether the types just translated for SDECL may hold a variable that is
// not a parameter. Without constraints and outside a private definition,
// every named variable is a parameter (or an error), `_` and open variant
// rows are errors, and quantified variables become universal; the only
// variables left are the rows of open object types and what structure from
// elsewhere brings.
bool translation_may_leave_free_variables(const PT* sdecl) {
  return !sdecl->ptype_cstrs.empty() || is_private_kind(sdecl) || Typetexp::cells.structure_from_elsewhere ||
         Typetexp::cells.open_object_rows;
}

// Whether the bodies of a group need its approximations bound to translate:
// when one names a member, or is private (it looks up its "#row" companion).
bool refers_to_members(const std::vector<syntax_decl>& group) {
  member_names names{group};
  for (const auto& sd : group)
    if (is_private_kind(sd.second) || names.decl(sd.second)) return true;
  return false;
}

// The "#row" companions of the private declarations, first, in order,
// then the group; empty for a group without private declarations.
std::vector<syntax_decl> with_row_companions(const std::vector<syntax_decl>& group) {
  std::vector<syntax_decl> all;
  for (const auto& sd : group) {
    if (!is_private_kind(sd.second)) continue;
    auto* row = Parsetree::make<PT>(*sd.second);
    row->ptype_cstrs = {};
    row->ptype_kind = Parsetree::type_kind{};
    row->ptype_manifest = nullptr;
    all.emplace_back(sd.first + "#row", row);
  }
  if (!all.empty()) all.insert(all.end(), group.begin(), group.end());
  return all;
}

// One set of lists serves every group (see state).
group_lists& emptied_group_lists() {
  group_lists& l = cells.group;
  l.approx.clear();
  l.decls.clear();
  l.required.clear();
  return l;
}

}  // namespace

declaration_inclusion check_type_declaration_inclusion = same_shape;

bool is_private_kind(const PT* sdecl) {
  return sdecl->ptype_kind.tag == Parsetree::type_kind::Tag::Ptype_private;
}

bool is_float_type(Env::env env, type_expr* ty) {
  type_expr* t = Btype::representative(Ctype::expand_head_abbrevs(env, ty));
  return t->desc->tag() == desc_tag::Tconstr && Path::equal(t->desc->path(), Predef::float_path);
}

void generalize_declaration_types(const type_declaration* decl) {
  for (type_expr* p : decl->type_params) Ctype::generalize_type_simple(p);
  for (const auto& c : decl->type_kind.constructors)
    for (type_expr* a : c.second) Ctype::generalize_type_simple(a);
  for (const auto& l : decl->type_kind.labels) Ctype::generalize_type_simple(l.type);
  if (decl->type_manifest) Ctype::generalize_type_simple(decl->type_manifest);
}

void fix_row_of_private_type(Env::env env, const Location::t& loc, const Path::t* path,
                             type_declaration* decl) {
  if (!decl->type_manifest) Misc::fatal_error("Typedecl.fix_row_of_private_type");
  type_expr* t = Btype::representative(Ctype::expand_head_abbrevs(env, decl->type_manifest));
  type_expr* rv;
  if (t->desc->tag() == desc_tag::Tvariant) {
    const row_desc* row = Btype::row_representative(t->desc->row());
    set_desc(t, Tvariant(make_row(row->row_fields, row->row_more, row->row_closed, true, row->row_name)));
    rv = Btype::row_is_static(row) ? Btype::new_generic_type(Tnil()) : Btype::representative(row->row_more);
  } else if (t->desc->tag() == desc_tag::Tobject) {
    rv = Ctype::object_row_end(t);
  } else {
    error e(error::Tag::Bad_fixed_type);
    e.name = "is not an object or variant";
    fail(loc, std::move(e));
  }
  if (rv->desc->tag() != desc_tag::Tvar) {
    error e(error::Tag::Bad_fixed_type);
    e.name = "has no row variable";
    fail(loc, std::move(e));
  }
  set_desc(rv, Tconstr(path, decl->type_params, new_memo_cell()));
}

namespace {

// A cyclic abbreviation, or one whose expansion clashes, is this module's
// error.
void check_abbreviation_recursion(Env::env env, const Location::t& loc, const Path::t* path,
                                  const type_declaration* decl) {
  if (!decl->type_manifest) return;
  try {
    Ctype::check_abbreviation_recursion(env, path, decl->type_params, decl->type_manifest);
  } catch (const Ctype::Recursive_abbrev&) {
    error e(error::Tag::Recursive_abbrev);
    e.name = Path::to_string(path);
    fail(loc, std::move(e));
  } catch (const Ctype::Unify& u) {
    fail(loc, with_trace(error::Tag::Type_clash, u.tr));
  }
}

// A recursive use of a parameterised abbreviation must pass its parameters
// unchanged, also through the abbreviations TO_CHECK selects.
void check_regularity(Env::env env, const Location::t& loc, const Path::t* path, const type_declaration* decl,
                      const std::function<bool(const Path::t*)>& to_check) {
  if (!decl->type_manifest || decl->type_params.empty()) return;
  auto [args, body] = Ctype::instantiate_parameterized(decl->type_params, decl->type_manifest);
  regularity r{env, loc, path, args, to_check, {}};
  r.walk(body, path, {});
}

}  // namespace

void check_declaration_recursion(Env::env env, const Location::t& loc, const Path::t* path,
                                 const type_declaration* decl,
                                 const std::function<bool(const Path::t*)>& to_check) {
  check_abbreviation_recursion(env, loc, path, decl);
  check_regularity(env, loc, path, decl, to_check);
}

void name_private_recursion(const PT* sdecl, Ident::t* id, type_declaration* decl) {
  if (!is_private_kind(sdecl) || decl->type_kind.tag != type_kind_tag::Type_abstract) return;
  if (!decl->type_manifest) return;
  type_expr* r = Btype::representative(decl->type_manifest);
  type_expr* r2 = Btype::new_type_at_level(r->level, r->desc);
  if (!Ctype::occurs_in(r, r2)) return;
  Btype::link_type(r, Btype::new_type_at_level(
                          r->level, Tconstr(Path::Pident(id), decl->type_params, new_memo_cell())));
  decl->type_manifest = r2;
}

std::pair<decl_list, Env::env> translate_type_declarations(Env::env env,
                                                           const std::vector<syntax_decl>& group) {
  decl_list members;
  Env::env newenv = translate_type_declarations(env, group, members);
  return {std::move(members), newenv};
}

Env::env translate_type_declarations(Env::env env, const std::vector<syntax_decl>& group0, decl_list& result) {
  std::vector<syntax_decl> extended = with_row_companions(group0);
  const std::vector<syntax_decl>& group = extended.empty() ? group0 : extended;
  // The members' identifiers, paired with their declarations once made.
  result.clear();
  result.reserve(group.size());
  for (const auto& sd : group) result.emplace_back(Ident::create_fresh(sd.first), nullptr);
  Ctype::init_definition_level(Ident::stamp_counter());
  Ctype::enter_definition_level();
  group_lists& lists = emptied_group_lists();
  std::vector<type_declaration*>& approx = lists.approx;
  std::vector<type_declaration*>& decls = lists.decls;
  Env::env newenv = env;
  // The approximations bind no constructors and labels, so bodies that do
  // not name a member translate the same without them. Such bodies cannot
  // reach a member, so the checks that follow members through the group
  // have nothing to follow either. Nothing then sees the approximations:
  // they are not made, and their manifests are not unified with the
  // constructors (a fresh variable, seen by no type, takes any).
  bool members_named = refers_to_members(group);
  // Whether the walks looking for constructors of constrained declarations
  // can find one in the members. Without constraints and structure from
  // elsewhere, a body reaches only the constructors its translation made,
  // each checked unconstrained there, and the members themselves: their
  // parameters stay distinct variables (nothing but a constraint or such
  // structure unifies them), so they are unconstrained too.
  bool may_reach_constrained = false;
  // Whether a member may hold a variable that is not its parameter.
  bool may_be_open = false;
  try {
    Env::env temp = env;
    for (std::size_t i = 0; members_named && i < group.size(); i++) {
      approx.push_back(approximation(group[i].second));
      temp = Env::bind_type(result[i].first, Path::Pident(result[i].first), approx.back(), temp);
    }
    for (std::size_t i = 0; i < group.size(); i++) {
      decls.push_back(translate_declaration(temp, group[i], result[i].first));
      may_reach_constrained = may_reach_constrained || translation_may_reach_constrained(group[i].second);
      may_be_open = may_be_open || translation_may_leave_free_variables(group[i].second);
    }
    for (std::size_t i = group.size(); i-- > 0;)
      newenv = Env::bind_type(result[i].first, Path::Pident(result[i].first), decls[i], newenv);
    for (std::size_t i = 0; i < approx.size(); i++) {
      if (!approx[i]->type_manifest) continue;
      type_list vars;
      for (std::size_t k = 0; k < approx[i]->type_params.size(); k++) vars.push_back(Ctype::new_variable());
      try {
        Ctype::unify_types_fresh(newenv, Ctype::new_constructor_type(Path::Pident(result[i].first), vars),
                                 approx[i]->type_manifest);
      } catch (const Ctype::Unify& u) {
        fail(loc_of(group[i].second), with_trace(error::Tag::Type_clash, u.tr));
      }
    }
  } catch (...) {
    Ctype::leave_definition_level();
    throw;
  }
  Ctype::leave_definition_level();
  for (const type_declaration* d : decls) generalize_declaration_types(d);
  auto in_group = [&result](const Path::t* p) {
    for (const auto& member : result)
      if (Path::equal(p, Path::Pident(member.first))) return true;
    return false;
  };
  // The declarations the group's types name, looked up once in the group's
  // environment for the recursion and constraint checks.
  constructor_lookups lookups(newenv);
  for (std::size_t i = 0; i < group.size(); i++) {
    if (!members_named && (!may_reach_constrained || !manifest_reaches_constrained(lookups, decls[i]))) continue;
    check_abbreviation_recursion(newenv, loc_of(group[i].second), Path::Pident(result[i].first), decls[i]);
    if (members_named) check_regularity(newenv, loc_of(group[i].second), Path::Pident(result[i].first), decls[i], in_group);
  }
  for (std::size_t i = 0; may_be_open && i < group.size(); i++) {
    type_expr* v = Ctype::unbound_variable_of_type_declaration(decls[i]);
    if (!v) continue;
    error e(error::Tag::Unbound_type_var);
    e.t1 = v;
    e.decl = decls[i];
    fail(loc_of(group[i].second), std::move(e));
  }
  for (std::size_t i = 0; i < group.size(); i++) check_reexported_definition(newenv, group[i], result[i].first, decls[i]);
  for (std::size_t i = 0; may_reach_constrained && i < group.size(); i++)
    check_declaration_constraints(lookups, group[i], decls[i]);
  for (std::size_t i = 0; i < group.size(); i++) name_private_recursion(group[i].second, result[i].first, decls[i]);
  std::vector<required_variance>& required = lists.required;
  for (std::size_t i = 0; i < group.size(); i++) {
    result[i].second = decls[i];
    required.push_back(required_variance_of(group[i].second));
  }
  // The members are closed: they passed the unbound-variable check above,
  // or could hold no variable but their parameters.
  // Declarations without constructors and labels are bound without side
  // effects, so the environment bound above serves the fixpoint as it is.
  if (all_abstract(decls)) {
    variance_fixpoint_in_place(newenv, decls, result, required, members_named, true);
    return newenv;
  }
  return variance_fixpoint(env, result, required, members_named, true, newenv);
}

// ---------------------------------------------------------------------------
// Exceptions, values, `with type` constraints and recursive modules.

exception_declaration translate_exception(Env::env env, const Parsetree::exception_declaration& args) {
  Typetexp::reset_type_variables();
  exception_declaration tys = at_definition_level([&] {
    exception_declaration r;
    for (const Parsetree::core_type* a : args) r.push_back(Typetexp::translate_simple_type(env, true, a));
    return r;
  });
  for (type_expr* t : tys) Ctype::generalize_type_simple(t);
  return tys;
}

std::pair<const Path::t*, exception_declaration> translate_exception_rebind(Env::env env,
                                                                            const Location::t& loc,
                                                                            const Longident::t* lid) {
  const constructor_description* c;
  try {
    c = Env::lookup_constructor_by_longident(lid, env);
  } catch (const Not_found&) {
    error e(error::Tag::Unbound_exception);
    e.lid = lid;
    fail(loc, std::move(e));
  }
  if (c->cstr_tag.kind != constructor_tag_kind::Cstr_exception) {
    error e(error::Tag::Not_an_exception);
    e.lid = lid;
    fail(loc, std::move(e));
  }
  return {c->cstr_tag.path, c->cstr_args};
}

value_description* translate_value_declaration(Env::env env, const Parsetree::value_description* d) {
  type_expr* ty = Typetexp::translate_type_scheme(env, d->pval_type);
  if (d->pval_prim.empty()) return make_value(ty, Val_reg());
  int arity = Ctype::function_type_arity(ty);
  if (arity == 0) fail(d->pval_type->ptyp_loc, error(error::Tag::Null_arity_external));
  std::vector<std::string> strings(d->pval_prim.begin(), d->pval_prim.end());
  Primitive::description prim = Primitive::parse_declaration(arity, strings);
  if (Clflags::native_code && prim.prim_arity > 5 && prim.prim_native_name.empty())
    fail(d->pval_type->ptyp_loc, error(error::Tag::Missing_native_external));
  return make_value(ty, Val_prim(prim));
}

const type_declaration* translate_with_constraint(Env::env env, Ident::t* id, const Path::t* row_path,
                                                  const PT* sdecl) {
  Typetexp::reset_type_variables();
  type_declaration* decl = at_definition_level([&] {
    auto* d = Arena::make<type_declaration>();
    d->type_params = enter_parameters(sdecl);
    for (const auto& c : sdecl->ptype_cstrs) {
      type_expr* right = Typetexp::translate_simple_type(env, false, c.right);
      type_expr* left = Typetexp::translate_simple_type(env, false, c.left);
      try {
        Ctype::unify_types_fresh(env, left, right);
      } catch (const Ctype::Unify& u) {
        fail(c.loc, with_trace(error::Tag::Unconsistent_constraint, u.tr));
      }
    }
    if (sdecl->ptype_manifest)
      d->type_manifest = Typetexp::translate_simple_type(env, !is_private_kind(sdecl), sdecl->ptype_manifest);
    d->type_arity = (int)d->type_params.size();
    if (row_path) fix_row_of_private_type(env, loc_of(sdecl), row_path, d);
    if (type_expr* v = Ctype::unbound_variable_of_type_declaration(d)) {
      error e(error::Tag::Unbound_type_var);
      e.t1 = v;
      e.decl = d;
      fail(loc_of(sdecl), std::move(e));
    }
    name_private_recursion(sdecl, id, d);
    d->type_variance = compute_declaration_variance(env, false, d, required_variance_of(sdecl));
    return d;
  });
  generalize_declaration_types(decl);
  return decl;
}

const type_declaration* approximate_type_declaration(int arity) {
  type_declaration* d = at_definition_level([&] {
    auto* r = Arena::make<type_declaration>();
    for (int i = 0; i < arity; i++) r->type_params.push_back(Ctype::new_variable());
    r->type_arity = arity;
    r->type_variance = invariant((std::size_t)arity);
    return r;
  });
  generalize_declaration_types(d);
  return d;
}

decl_list approximate_type_declarations(Env::env, const std::vector<syntax_decl>& group) {
  decl_list r;
  for (const auto& sd : group) {
    const type_declaration* d = approximate_type_declaration((int)sd.second->ptype_params.size());
    r.emplace_back(Ident::create_fresh(sd.first), d);
  }
  return r;
}

void check_recursive_module_type_declaration(Env::env env, const Location::t& loc,
                                             const std::vector<Ident::t*>& ids, const Path::t* path,
                                             const type_declaration* decl) {
  auto recursive = [&ids](const Path::t* p) {
    Ident::t* h = Path::head_ident(p);
    for (Ident::t* id : ids)
      if (Ident::equal(h, id)) return true;
    return false;
  };
  check_declaration_recursion(env, loc, path, decl, recursive);
}

}  // namespace Typedecl
