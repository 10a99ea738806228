// The translator of type expressions, case by case over Parsetree::core_type.
//
// New nodes are made at Ctype's current level; named parameters at its global
// binding level; quantified structures at the generic level. Variables of one
// expression go to occurring_variables first and meet the named parameters
// only in bind_used_variables, so that under Fixed a variable the translation
// itself determined (unified with a known type) is accepted. Every failure of
// the algebra inside a translation leaves as this module's Error; nothing is
// undone on an error, each entry resets its cells on its next call.
#include "typing/core/typetexp.h"

#include <algorithm>
#include <unordered_map>

#include "common/check.h"
#include "typing/types/btype.h"
#include "typing/types/gtype.h"
#include "typing/print/printtyp.h"
#include "utils/clflags.h"
#include "utils/format.h"
#include "utils/misc.h"
#include "utils/warnings.h"

namespace Typetexp {

state cells;

namespace {

using namespace Parsetree;
using Types::type_expr;
using Types::type_declaration;
using Types::row_field;
using Types::row_desc;
using Types::label;

Location::t loc_of(const core_type* t) { return t->ptyp_loc; }

[[noreturn]] void fail(const Location::t& loc, error e) { throw Error(loc, std::move(e)); }

error simple(error::Tag tag) {
  error e{tag};
  return e;
}
error with_name(error::Tag tag, std::string s) {
  error e{tag};
  e.name = std::move(s);
  return e;
}
error with_lid(error::Tag tag, const Longident::t* lid) {
  error e{tag};
  e.lid = lid;
  return e;
}
error with_trace(error::Tag tag, Ctype::trace tr) {
  error e{tag};
  e.tr = std::move(tr);
  return e;
}
error with_types(error::Tag tag, type_expr* a, type_expr* b) {
  error e{tag};
  e.t1 = a;
  e.t2 = b;
  return e;
}

void set_desc(type_expr* t, const type_desc* d) {
  Btype::log_type_change(t);
  t->desc = d;
}

// A form that takes structure it did not build (declared types, aliases,
// constrained instances) may leave a row ending in a universal variable.
void may_leave_univar_rows() { cells.univar_rows_possible = true; }

// A quantification leaves such a row only where the translation made a
// variant row: no other variant node is in its result.
bool may_have_left_univar_rows() {
  return cells.univar_rows_possible || (cells.quantified_variables && cells.made_variant_rows);
}

// A form that takes structure it did not build (declared types with
// constraints, classes, aliases, inherited rows, the run-time form) or
// unifies structures (which may link in the expansion of an abbreviation)
// may also leave a constructor of a constrained declaration anywhere.
void takes_structure_from_elsewhere() {
  cells.structure_from_elsewhere = true;
  may_leave_univar_rows();
}

// The variant types of the result are made here.
type_expr* new_variant_type(const row_desc* row) {
  cells.made_variant_rows = true;
  return Ctype::new_type(Tvariant(row));
}

const type_expr* find_alias(const std::string& name) {
  for (const auto& [n, v] : cells.scheme_alias_variables)
    if (n == name) return v;
  return nullptr;
}
type_expr* find_univar(const std::string& name) {
  for (const auto& [n, v] : cells.universal_variable_scope)
    if (n == name) return v;
  return nullptr;
}
template <class L>
bool contains(const L* l, const std::string& s) {
  for (const label& x : *l)
    if (x == s) return true;
  return false;
}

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

// Whether the parameters are distinct generic variables: then instantiating
// them gives fresh variables, and unifying those with the arguments only
// links each to its argument, which changes nothing the translation keeps as
// long as no argument stands above the current level (the unification would
// lower it).
bool generic_unconstrained(const Types::type_declaration* d) {
  if (!unconstrained(d)) return false;
  for (type_expr* p : d->type_params)
    if (Btype::representative(p)->level != Btype::generalised_level) return false;
  return true;
}

bool all_at_or_below_current_level(const type_list& args) {
  for (type_expr* a : args)
    if (Btype::representative(a)->level > Ctype::current_level) return false;
  return true;
}

// Instantiates the parameters as one list, so that shared structure stays
// shared.
type_list instance_params(const type_list& params) {
  type_list r;
  r.reserve(params.size());
  for (type_expr* p : params) r.push_back(Ctype::copy_generic_nodes(p));
  Btype::restore_copied_types();
  return r;
}

// ---------------------------------------------------------------------------
// Forms.

struct variant_fields;

// One translation: the environment, the handler of the run-time form and
// the policy stay the same for every node of the type, so the recursion
// carries only the node.
struct translator {
  Env::env env;
  const runtime_handler& h;
  policy pol;

  type_expr* translate(const core_type* t);
  type_list translate_args(const list<core_type*>& stys);
  type_expr* translate_fields(const list<core_field_type*>& fields, std::size_t from = 0);

  type_expr* constr(const core_type* t, const Ptyp_constr& c);
  type_expr* class_type(const core_type* t, const Ptyp_class& c);
  type_expr* alias(const core_type* t, const Ptyp_alias& a);
  void add_tag(variant_fields& vf, const core_type* t, const Ptyp_variant& v, const Parsetree::row_field& rf);
  void add_inherited(variant_fields& vf, const Ptyp_variant& v, const core_type* inh);
  type_expr* variant(const core_type* t, const Ptyp_variant& v);
  type_expr* in_univar_scope(const core_type* ty, const std::vector<std::pair<std::string, type_expr*>>& pairs);
  type_expr* poly(const core_type* t, const Ptyp_poly& p);
};

type_expr* transl_var(policy pol, const core_type* t, interned name) {
  if (!name.empty() && name[0] == '_')
    fail(loc_of(t), with_name(error::Tag::Invalid_variable_name, "'" + name));
  if (const type_expr* a = find_alias(name)) {
    takes_structure_from_elsewhere();
    return const_cast<type_expr*>(a);
  }
  if (type_expr* u = find_univar(name)) return Ctype::instantiate(u);
  if (occurrence* o = cells.occurring_variables.find(name)) return Ctype::instantiate(o->var);
  type_expr* v = pol == policy::Univars ? new_pending_univar() : Ctype::new_variable();
  cells.occurring_variables.add(name, occurrence{v, t});
  return v;
}

void unify_params(Env::env env, bool fresh, const list<core_type*>& stys, const type_list& args,
                  const type_list& params) {
  for (std::size_t i = 0; i < args.size(); i++) {
    try {
      if (fresh)
        Ctype::unify_types_fresh(env, params[i], args[i]);
      else
        Ctype::unify_variable(env, params[i], args[i]);
    } catch (const Ctype::Unify& u) {
      fail(loc_of(stys[i]), with_trace(error::Tag::Type_mismatch, swap_trace_pairs(u.tr)));
    }
  }
}

type_list translator::translate_args(const list<core_type*>& stys) {
  type_list args;
  args.reserve(stys.size());
  for (const core_type* a : stys) args.push_back(translate(a));
  return args;
}

[[noreturn]] void arity_mismatch(const core_type* t, const Longident::t* lid, int declared, int given) {
  error e{error::Tag::Type_arity_mismatch};
  e.lid = lid;
  e.declared = declared;
  e.given = given;
  fail(loc_of(t), std::move(e));
}

type_expr* translator::constr(const core_type* t, const Ptyp_constr& c) {
  Env::pathed<const type_declaration*> found;
  try {
    found = Env::lookup_type_by_longident(c.lid, env);
  } catch (const Not_found&) {
    fail(loc_of(t), with_lid(error::Tag::Unbound_type_constructor, c.lid));
  }
  const type_declaration* decl = found.second;
  if ((int)c.args.size() != decl->type_arity) arity_mismatch(t, c.lid, decl->type_arity, (int)c.args.size());
  // Without parameters there is nothing to unify or enforce.
  if (c.args.empty() && decl->type_params.empty()) return Ctype::new_constructor_type(found.first, {});
  type_list args = translate_args(c.args);
  bool fresh = decl->type_manifest &&
               Btype::representative(decl->type_manifest)->level != Btype::generalised_level;
  bool simple = !fresh && generic_unconstrained(decl);
  if (!simple || !all_at_or_below_current_level(args))
    unify_params(env, fresh, c.args, args, instance_params(decl->type_params));
  type_expr* node = Ctype::new_constructor_type(found.first, std::move(args));
  if (simple || unconstrained(decl)) return node;
  takes_structure_from_elsewhere();
  try {
    Ctype::enforce_declaration_constraints(env, node);
  } catch (const Ctype::Unify& u) {
    fail(loc_of(t), with_trace(error::Tag::Type_mismatch, u.tr));
  }
  return node;
}

// The "#" form: first as an abbreviation of a static variant type.
const type_declaration* variant_abbreviation(Env::env env, const Longident::t* lid,
                                             const Path::t** path) {
  Env::pathed<const type_declaration*> found;
  try {
    found = Env::lookup_type_by_longident(lid, env);
  } catch (const Not_found&) {
    return nullptr;
  }
  const type_declaration* d = found.second;
  for (;;) {
    if (!d->type_manifest) return nullptr;
    type_expr* m = Btype::representative(d->type_manifest);
    if (m->desc->tag() == desc_tag::Tvariant && Btype::row_is_static(m->desc->row())) {
      *path = found.first;
      return found.second;
    }
    if (m->desc->tag() != desc_tag::Tconstr) return nullptr;
    try {
      d = Env::find_type_by_path(m->desc->path(), env);
    } catch (const Not_found&) {
      return nullptr;
    }
  }
}

const Longident::t* hash_name(const Longident::t* lid) {
  switch (lid->tag) {
    case Longident::t::Tag::Lident: return Longident::Lident("#" + lid->name);
    case Longident::t::Tag::Ldot: return Longident::Ldot(lid->prefix, "#" + lid->name);
    case Longident::t::Tag::Lapply: break;
  }
  Misc::fatal_error("Typetexp.transl_type");
}

const row_field* undecided(const row_field* f) {
  if (f->tag != row_field_tag::Rpresent) return f;
  if (f->arg) return Reither(false, {f->arg}, false, new_row_field_cell());
  return Reither(true, {}, false, new_row_field_cell());
}

type_expr* transl_class_variant(const core_type* t, const Ptyp_class& c, const Path::t* path,
                                type_expr* expanded, const type_list& args, policy pol) {
  const row_desc* row = Btype::row_representative(expanded->desc->row());
  for (const label& l : c.tags) {
    bool found = false;
    for (const auto& f : row->row_fields) found = found || f.first == l;
    if (!found) fail(loc_of(t), with_name(error::Tag::Present_has_no_type, l));
  }
  row_field_list fields;
  for (const auto& [l, f] : row->row_fields) {
    bool present = false;
    for (const label& x : c.tags) present = present || x == l;
    fields.emplace_back(l, present ? f : undecided(Btype::row_field_representative(f)));
  }
  const row_desc* r = make_row(std::move(fields), Ctype::new_variable(), true, false,
                               make_type_name(path, args));
  if (!Btype::row_is_static(r) && pol == policy::Univars)
    r = make_row(r->row_fields, new_pending_univar(), r->row_closed, r->row_fixed, r->row_name);
  return new_variant_type(r);
}

// The rarer forms are kept out of line, so that translate, which every
// node of every type goes through, stays a small function.
[[gnu::noinline]]
type_expr* translator::class_type(const core_type* t, const Ptyp_class& c) {
  takes_structure_from_elsewhere();
  const Path::t* path = nullptr;
  const type_declaration* decl = variant_abbreviation(env, c.lid, &path);
  if (decl) {
    Location::prerr_warning(loc_of(t), Warnings::t{Warnings::t::kind::Deprecated});
  } else {
    if (!c.tags.empty()) fail(loc_of(t), with_lid(error::Tag::Unbound_class, c.lid));
    try {
      auto found = Env::lookup_type_by_longident(hash_name(c.lid), env);
      path = found.first;
      decl = found.second;
    } catch (const Not_found&) {
      fail(loc_of(t), with_lid(error::Tag::Unbound_class, c.lid));
    }
  }
  if ((int)c.args.size() != decl->type_arity) arity_mismatch(t, c.lid, decl->type_arity, (int)c.args.size());
  type_list args = translate_args(c.args);
  type_list params = instance_params(decl->type_params);
  unify_params(env, false, c.args, args, params);
  type_expr* expanded;
  try {
    expanded = Ctype::expand_head_abbrevs(env, Ctype::new_constructor_type(path, args));
  } catch (const Ctype::Unify& u) {
    fail(loc_of(t), with_trace(error::Tag::Type_mismatch, u.tr));
  }
  expanded = Btype::representative(expanded);
  if (expanded->desc->tag() == desc_tag::Tvariant)
    return transl_class_variant(t, c, path, expanded, args, pol);
  if (expanded->desc->tag() == desc_tag::Tobject) {
    if (pol == policy::Univars)
      cells.pending_univars.push_back(Ctype::sorted_object_fields(expanded->desc->t1()).second);
    return expanded;
  }
  Misc::fatal_error("Typetexp.transl_type");
}

[[gnu::noinline]]
type_expr* translator::alias(const core_type* t, const Ptyp_alias& a) {
  cells.structure_from_elsewhere = true;
  auto unify_alias = [&](type_expr* v, type_expr* ty) {
    try {
      Ctype::unify_variable(env, v, ty);
    } catch (const Ctype::Unify& u) {
      fail(loc_of(t), with_trace(error::Tag::Alias_type_mismatch, swap_trace_pairs(u.tr)));
    }
  };
  type_expr* v = find_univar(a.name);
  if (!v) {
    if (occurrence* o = cells.occurring_variables.find(a.name)) v = Ctype::instantiate(o->var);
  }
  if (v) {
    type_expr* ty = translate(a.ty);
    unify_alias(v, ty);
    return ty;
  }
  if (Clflags::principal) Ctype::enter_definition_level();
  v = Ctype::new_variable();
  cells.occurring_variables.add(a.name, occurrence{v, t});
  type_expr* ty = translate(a.ty);
  unify_alias(v, ty);
  if (Clflags::principal) {
    Ctype::leave_definition_level();
    Ctype::generalize_structure_at_current_level(v);
  }
  return Ctype::instantiate(v);
}

// The fields of a variant type in the order of their first entry, with the
// hashes of their tags; the first entry of a hash stays. A variant has few
// tags: they are searched in order until there are many, then through an
// index of their hashes.
struct variant_fields {
  static constexpr std::size_t indexed_from = 32;
  Env::env env;
  const core_type* whole;
  row_field_list order{};
  std::vector<int> hashes{};                         // of the fields in order
  std::unordered_map<int, std::size_t> by_hash{};  // filled from indexed_from fields
  const type_name* name = nullptr;

  type_expr* one_field_row(const label& l, const row_field* f) {
    return Ctype::new_type(Tvariant(make_row({{l, f}}, Ctype::new_variable(), true, false, nullptr)));
  }

  // The position of the field of hash H, or the number of fields.
  std::size_t position(int h) const {
    if (!by_hash.empty()) {
      auto it = by_hash.find(h);
      return it == by_hash.end() ? hashes.size() : it->second;
    }
    std::size_t i = 0;
    while (i < hashes.size() && hashes[i] != h) i++;
    return i;
  }

  void push(int h, const label& l, const row_field* f) {
    order.emplace_back(l, f);
    hashes.push_back(h);
    if (hashes.size() == indexed_from)
      for (std::size_t i = 0; i < hashes.size(); i++) by_hash.emplace(hashes[i], i);
    else if (hashes.size() > indexed_from)
      by_hash.emplace(h, hashes.size() - 1);
  }

  // WHERE gives the location of a mismatch.
  void add(const core_type* where, const label& l, const row_field* f) {
    int h = Btype::variant_tag_hash(l);
    std::size_t at = position(h);
    if (at == hashes.size()) {
      push(h, l, f);
      return;
    }
    const auto& [l2, f2] = order[at];
    if (l != l2) {
      error e{error::Tag::Variant_tags};
      e.name = l;
      e.name2 = l2;
      fail(loc_of(whole), std::move(e));
    }
    type_expr* t = one_field_row(l, f);
    type_expr* t2 = one_field_row(l, f2);
    if (Ctype::types_equal(env, false, {t}, {t2})) return;
    cells.structure_from_elsewhere = true;
    try {
      Ctype::unify_types_fresh(env, t, t2);
    } catch (const Ctype::Unify&) {
      fail(loc_of(where), with_types(error::Tag::Constructor_mismatch, t, t2));
    }
  }
};

void translator::add_tag(variant_fields& vf, const core_type* t, const Ptyp_variant& v,
                         const Parsetree::row_field& rf) {
  vf.name = nullptr;
  if (v.present && !contains(&*v.present, rf.lbl)) {
    type_list args = translate_args(rf.args);
    vf.add(t, rf.lbl, Reither(rf.constant, std::move(args), false, new_row_field_cell()));
    return;
  }
  if (rf.args.size() > 1 || (rf.constant && !rf.args.empty()))
    fail(loc_of(t), with_name(error::Tag::Present_has_conjunction, rf.lbl));
  const row_field* f =
      rf.args.empty() ? Rpresent(nullptr) : Rpresent(translate(rf.args[0]));
  vf.add(t, rf.lbl, f);
}

void translator::add_inherited(variant_fields& vf, const Ptyp_variant& v, const core_type* inh) {
  takes_structure_from_elsewhere();
  type_expr* ty = translate(inh);
  type_expr* r = Btype::representative(ty);
  const type_name* candidate =
      r->desc->tag() == desc_tag::Tconstr ? make_type_name(r->desc->path(), r->desc->args()) : nullptr;
  vf.name = vf.order.empty() ? candidate : nullptr;
  type_expr* e = Btype::representative(Ctype::expand_head_abbrevs(env, ty));
  if (e->desc->tag() == desc_tag::Tvar && candidate) {
    error err{error::Tag::Unbound_type_constructor_2};
    err.path = candidate->path;
    fail(loc_of(inh), std::move(err));
  }
  if (e->desc->tag() != desc_tag::Tvariant || !Btype::row_is_static(e->desc->row()))
    fail(loc_of(inh), with_types(error::Tag::Not_a_variant, ty, nullptr));
  const row_desc* row = Btype::row_representative(e->desc->row());
  for (const auto& [l, f0] : row->row_fields) {
    const row_field* f = f0;
    if (v.present && !contains(&*v.present, l)) {
      const row_field* fr = Btype::row_field_representative(f0);
      // An absent field contributes nothing to the variant being built.
      if (fr->tag == row_field_tag::Rabsent) continue;
      f = undecided(fr);
    }
    vf.add(inh, l, f);
  }
}

[[gnu::noinline]]
type_expr* translator::variant(const core_type* t, const Ptyp_variant& v) {
  variant_fields vf{env, t};
  vf.order.reserve(v.rows.size());
  vf.hashes.reserve(v.rows.size());
  for (const Parsetree::row_field& rf : v.rows) {
    if (rf.tag == Parsetree::row_field::Tag::Rtag)
      add_tag(vf, t, v, rf);
    else
      add_inherited(vf, v, rf.inherit);
  }
  // The fields are in the order of their first entry.
  row_field_list fields = std::move(vf.order);
  if (v.present)
    for (const label& l : *v.present) {
      bool found = false;
      for (const auto& f : fields) found = found || f.first == l;
      if (!found) fail(loc_of(t), with_name(error::Tag::Present_has_no_type, l));
    }
  const row_desc* row = make_row(std::move(fields), Ctype::new_variable(), v.closed, false, vf.name);
  if (!Btype::row_is_static(row)) {
    if (pol == policy::Fixed) fail(loc_of(t), with_name(error::Tag::Unbound_type_variable, ".."));
    if (pol == policy::Univars)
      row = make_row(row->row_fields, new_pending_univar(), row->row_closed, row->row_fixed,
                     row->row_name);
  }
  return new_variant_type(row);
}

// Translates TY with the variables PAIRS in scope, innermost, and puts the
// scope back as it was on every exit. Every translation leaves the scope as
// it found it, so a form without variables (the type of each method of an
// object) needs nothing done, and the scope is put back by taking PAIRS off
// its front again: it keeps its storage for the next form.
type_expr* translator::in_univar_scope(const core_type* ty,
                                        const std::vector<std::pair<std::string, type_expr*>>& pairs) {
  if (pairs.empty()) return translate(ty);
  auto& scope = cells.universal_variable_scope;
  scope.insert(scope.begin(), pairs.begin(), pairs.end());
  auto leave_scope = [&scope, n = pairs.size()] {
    VIRLA_CHECK(scope.size() >= n, "Typetexp.in_univar_scope: a translation took variables off the scope");
    scope.erase(scope.begin(), scope.begin() + (long)n);
  };
  type_expr* body;
  try {
    body = translate(ty);
  } catch (...) {
    leave_scope();
    throw;
  }
  leave_scope();
  return body;
}

[[gnu::noinline]]
type_expr* translator::poly(const core_type* t, const Ptyp_poly& p) {
  Ctype::enter_definition_level();
  std::vector<std::pair<std::string, type_expr*>> pairs;
  for (const std::string& n : p.vars) pairs.emplace_back(n, Ctype::new_variable());
  type_expr* body;
  try {
    body = in_univar_scope(p.ty, pairs);
  } catch (...) {
    Ctype::leave_definition_level();
    throw;
  }
  Ctype::leave_definition_level();
  Ctype::generalize_type_simple(body);
  type_list kept;
  for (const auto& [name, var] : pairs) {
    type_expr* v = Btype::row_proxy_node(var);
    if (!Ctype::occurs_in(v, body)) continue;
    if (v->level != Btype::generalised_level || v->desc->tag() != desc_tag::Tvar) {
      error e{error::Tag::Cannot_quantify};
      e.name = name;
      e.t1 = v;
      fail(loc_of(t), std::move(e));
    }
    set_desc(v, Tunivar());
    kept.push_back(v);
  }
  // A row ends in a universal variable only where a variable is quantified:
  // with none kept here, the body leaves such rows only through the forms
  // that say so themselves.
  if (!kept.empty()) cells.quantified_variables = true;
  type_expr* poly = Btype::new_generic_type(Tpoly(body, std::move(kept)));
  // The fresh variable's unification with the quantified type lowers that
  // type's levels and links the variable to it: where lowering alone does
  // the work, the link is made here.
  type_expr* fresh = Ctype::new_variable();
  Ctype::unify_fresh_variable(env, fresh, poly);
  if (Btype::representative(fresh) == fresh) Btype::link_type(fresh, poly);
  return fresh;
}

type_expr* translator::translate(const core_type* t) {
  const core_type_desc* d = t->ptyp_desc;
  using Tag = core_type_desc::Tag;
  switch (d->tag) {
    case Tag::Ptyp_any:
      if (pol == policy::Univars) return new_pending_univar();
      if (pol == policy::Fixed) fail(loc_of(t), with_name(error::Tag::Unbound_type_variable, "_"));
      return Ctype::new_variable();
    case Tag::Ptyp_var: return transl_var(pol, t, as<Ptyp_var>(d).name);
    case Tag::Ptyp_arrow: {
      const auto& a = as<Ptyp_arrow>(d);
      type_expr* arg = translate(a.arg);
      type_expr* res = translate(a.res);
      return Ctype::new_type(Tarrow(a.lbl, arg, res, Cok()));
    }
    case Tag::Ptyp_tuple:
      return Ctype::new_type(Ttuple(translate_args(as<Ptyp_tuple>(d).tys)));
    case Tag::Ptyp_constr: return constr(t, as<Ptyp_constr>(d));
    case Tag::Ptyp_object:
      return Ctype::new_object_type(translate_fields(as<Ptyp_object>(d).fields));
    case Tag::Ptyp_class: return class_type(t, as<Ptyp_class>(d));
    case Tag::Ptyp_alias: return alias(t, as<Ptyp_alias>(d));
    case Tag::Ptyp_variant: return variant(t, as<Ptyp_variant>(d));
    case Tag::Ptyp_poly: return poly(t, as<Ptyp_poly>(d));
    case Tag::Ptyp_konst:
    case Tag::Ptyp_overload: fail(loc_of(t), simple(error::Tag::Cannot_have_lident));
    case Tag::Ptyp_lident:
      takes_structure_from_elsewhere();
      return h(loc_of(t), as<Ptyp_lident>(d).lid);
  }
  Misc::fatal_error("Typetexp.transl_type");
}

type_expr* translator::translate_fields(const list<core_field_type*>& fields, std::size_t from) {
  if (from == fields.size()) return Ctype::new_type(Tnil());
  const core_field_type* f = fields[from];
  if (f->pfield_desc.tag == core_field_desc::Tag::Pfield_var) {
    cells.open_object_rows = true;
    return pol == policy::Univars ? new_pending_univar() : Ctype::new_variable();
  }
  type_expr* ty = translate(f->pfield_desc.ty);
  type_expr* rest = translate_fields(fields, from + 1);
  return Ctype::new_type(Tfield(f->pfield_desc.name, Fpresent(), ty, rest));
}

}  // namespace

// ---------------------------------------------------------------------------
// Variables.

type_expr* refuse_runtime_only_form(const Location::t& loc, const Longident::t*) {
  fail(loc, simple(error::Tag::Cannot_have_etype));
}

type_expr* new_pending_univar() {
  type_expr* v = Ctype::new_variable();
  cells.pending_univars.push_back(v);
  return v;
}

// An expanded trace alternates the two sides, each entry a type with its
// expansion; the pairs of sides are swapped, each side kept whole.
Ctype::trace swap_trace_pairs(const Ctype::trace& tr) {
  Ctype::trace r = tr;
  for (std::size_t i = 0; i + 1 < r.size(); i += 2) std::swap(r[i], r[i + 1]);
  return r;
}

void reset_type_variables() {
  Ctype::reset_global_binding_level();
  cells.bound_type_variables.clear();
  cells.structure_from_elsewhere = false;
  cells.open_object_rows = false;
}

type_expr* enter_type_variable(bool strict, const src_loc& loc, interned name) {
  if (!name.empty() && name[0] == '_')
    fail(loc, with_name(error::Tag::Invalid_variable_name, "'" + name));
  if (type_expr** bound = cells.bound_type_variables.find(name)) {
    if (strict) throw Already_bound();
    return *bound;
  }
  type_expr* v = Ctype::new_global_variable();
  cells.bound_type_variables.add(name, v);
  return v;
}

variable_context save_type_variables() {
  variable_context c{Ctype::global_level, cells.bound_type_variables};
  Ctype::global_level = Ctype::current_level;
  return c;
}

void restore_type_variables(const variable_context& c) {
  Ctype::global_level = c.global_level;
  cells.bound_type_variables = c.table;
}

// ---------------------------------------------------------------------------
// The translator.

type_expr* transl_type(Env::env env, policy pol, const core_type* t) {
  static const runtime_handler refuse = refuse_runtime_only_form;
  translator tr{env, refuse, pol};
  return tr.translate(t);
}

type_expr* transl_type(Env::env env, const runtime_handler& h, policy pol, const core_type* t) {
  translator tr{env, h, pol};
  return tr.translate(t);
}

type_expr* translate_object_fields(Env::env env, const runtime_handler& h, policy pol,
                                   const list<core_field_type*>& fields, std::size_t from) {
  translator tr{env, h, pol};
  return tr.translate_fields(fields, from);
}

// ---------------------------------------------------------------------------
// Binding the variables met, and the entries.

namespace {

using binding_list = std::vector<pending_binding>;

// The variables met are bound in the order of their names.
void sort_occurring_variables() {
  auto& e = cells.occurring_variables.entries;
  std::sort(e.begin(), e.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

void record_used_variables(Env::env env, bool fixed, binding_list& recorded) {
  sort_occurring_variables();
  for (const auto& [name, occ] : cells.occurring_variables.entries) {
    type_expr* v = Ctype::new_global_variable();
    Btype::snapshot snap = Btype::take_snapshot();
    try {
      Ctype::unify_types_fresh(env, v, occ.var);
    } catch (...) {
      Btype::backtrack(snap);
      continue;
    }
    if (type_expr** bound = cells.bound_type_variables.find(name)) {
      if (Btype::representative(*bound)->desc->tag() != desc_tag::Tvar) takes_structure_from_elsewhere();
      recorded.push_back({occ.where, v, *bound});
      continue;
    }
    if (fixed && Btype::representative(occ.var)->desc->tag() == desc_tag::Tvar)
      fail(loc_of(occ.where), with_name(error::Tag::Unbound_type_variable, "'" + name));
    type_expr* w = Ctype::new_global_variable();
    recorded.push_back({occ.where, v, w});
    cells.bound_type_variables.add(name, w);
  }
  cells.occurring_variables.clear();
}

// Performs the unifications recorded, the last one first.
void unify_recorded(Env::env env, const binding_list& recorded) {
  for (auto it = recorded.rbegin(); it != recorded.rend(); ++it) {
    try {
      Ctype::unify_types_fresh(env, it->v, it->w);
    } catch (const Ctype::Unify& u) {
      fail(loc_of(it->where), with_trace(error::Tag::Type_mismatch, u.tr));
    }
  }
}

// The immediate form of bind_used_variables, without a closure. Its list
// keeps its storage from one translation to the next (neither recording nor
// unifying translates types, so no other translation uses it meanwhile).
void bind_used_variables_now(Env::env env, bool fixed) {
  if (cells.occurring_variables.empty()) return;
  binding_list& recorded = cells.recorded_bindings;
  recorded.clear();
  record_used_variables(env, fixed, recorded);
  unify_recorded(env, recorded);
}

}  // namespace

std::function<void()> bind_used_variables(Env::env env, bool fixed) {
  binding_list recorded;
  record_used_variables(env, fixed, recorded);
  return [env, recorded = std::move(recorded)] { unify_recorded(env, recorded); };
}

namespace {

void fix_rows_walk(type_expr* t) {
  t = Btype::representative(t);
  if (t->level < Btype::lowest_unmarked_level) return;
  Btype::mark_type_node(t);
  if (t->desc->tag() == desc_tag::Tvariant) {
    const row_desc* row = Btype::row_representative(t->desc->row());
    if (Btype::representative(Btype::row_more_var(row))->desc->tag() == desc_tag::Tunivar) {
      row_field_list fields;
      for (const auto& [l, f] : row->row_fields) {
        const row_field* r = Btype::row_field_representative(f);
        if (r->tag == row_field_tag::Reither) r = Reither(r->constant, r->args, true, r->cell);
        fields.emplace_back(l, r);
      }
      row = make_row(std::move(fields), row->row_more, row->row_closed, true, row->row_name);
      set_desc(t, Tvariant(row));
    }
    Btype::iter_row_types(fix_rows_walk, row);
    fix_rows_walk(Btype::row_more_var(row));
    return;
  }
  Btype::iter_subtypes(fix_rows_walk, t);
}

}  // namespace

void fix_univar_rows(type_expr* t) {
  fix_rows_walk(t);
  Btype::clear_visited(t);
}

type_expr* translate_simple_type(Env::env env, bool fixed, const core_type* t) {
  cells.universal_variable_scope.clear();
  cells.occurring_variables.clear();
  cells.univar_rows_possible = false;
  cells.quantified_variables = false;
  cells.made_variant_rows = false;
  type_expr* ty = transl_type(env, fixed ? policy::Fixed : policy::Extensible, t);
  bind_used_variables_now(env, fixed);
  if (may_have_left_univar_rows()) fix_univar_rows(ty);
  return ty;
}

type_expr* translate_type_univars(Env::env env, const core_type* t) {
  cells.universal_variable_scope.clear();
  cells.occurring_variables.clear();
  cells.pending_univars.clear();
  Ctype::enter_definition_level();
  type_expr* ty;
  try {
    ty = transl_type(env, policy::Univars, t);
    std::erase_if(cells.occurring_variables.entries,
                  [](const auto& e) { return !cells.bound_type_variables.contains(e.first); });
    bind_used_variables_now(env, false);
  } catch (...) {
    Ctype::leave_definition_level();
    throw;
  }
  Ctype::leave_definition_level();
  Ctype::generalize_type_simple(ty);
  type_list univars;
  for (auto it = cells.pending_univars.rbegin(); it != cells.pending_univars.rend(); ++it) {
    type_expr* v = Btype::representative(*it);
    if (v->desc->tag() != desc_tag::Tvar || v->level != Btype::generalised_level) continue;
    set_desc(v, Tunivar());
    univars.insert(univars.begin(), v);
  }
  fix_univar_rows(ty);
  return Ctype::instantiate(Btype::new_generic_type(Tpoly(ty, std::move(univars))));
}

std::pair<type_expr*, std::function<void()>> translate_type_delayed(Env::env env,
                                                                    const core_type* t) {
  cells.universal_variable_scope.clear();
  cells.occurring_variables.clear();
  type_expr* ty = transl_type(env, policy::Extensible, t);
  return {ty, bind_used_variables(env, false)};
}

namespace {

type_expr* translate_scheme_component(Env::env env, const core_type* t);

// A scheme's body, one level deeper: a constrained type (its elements'
// dependencies translated apart, its element types sharing their named
// variables with the constrained type), an overloaded type (each case
// apart), or a simple type.
type_expr* translate_scheme_body(Env::env env, const core_type* t) {
  using Tag = Parsetree::core_type_desc::Tag;
  Ctype::enter_definition_level();
  type_expr* ty;
  try {
    switch (t->ptyp_desc->tag) {
      case Tag::Ptyp_konst: {
        const auto& c = Parsetree::as<Parsetree::Ptyp_konst>(t->ptyp_desc);
        Types::konstraint k;
        for (const Parsetree::konst_elem& e : c.konst) {
          type_expr* dep = e.bound ? translate_scheme_component(env, e.bound) : nullptr;
          k.push_back({translate_simple_type(env, false, e.ty), dep});
        }
        type_expr* body = translate_simple_type(env, false, c.ty);
        ty = Ctype::new_type(Tkonst(Gtype::restrict_constraint_to_type(k, body), body));
        break;
      }
      case Tag::Ptyp_overload: {
        type_list cases;
        for (const core_type* c : Parsetree::as<Parsetree::Ptyp_overload>(t->ptyp_desc).tys)
          cases.push_back(translate_scheme_component(env, c));
        ty = Gtype::new_overloaded_type(env, cases);
        break;
      }
      default:
        ty = translate_simple_type(env, false, t);
        break;
    }
  } catch (...) {
    Ctype::leave_definition_level();
    throw;
  }
  Ctype::leave_definition_level();
  Ctype::generalize_type_simple(ty);
  return ty;
}

// A part of a scheme whose variable names are its own.
type_expr* translate_scheme_component(Env::env env, const core_type* t) {
  name_table<type_expr*> saved = cells.bound_type_variables;
  reset_type_variables();
  type_expr* ty;
  try {
    ty = translate_scheme_body(env, t);
  } catch (...) {
    cells.bound_type_variables = std::move(saved);
    throw;
  }
  cells.bound_type_variables = std::move(saved);
  return ty;
}

}  // namespace

type_expr* translate_type_scheme(Env::env env, const core_type* t) {
  cells.scheme_alias_variables.clear();
  // The scheme's own variables go to a table of their own, which keeps its
  // storage for the next scheme (schemes do not nest); the variables bound
  // around are put back after.
  name_table<type_expr*>& scheme_variables = cells.scheme_variables;
  std::swap(cells.bound_type_variables, scheme_variables);
  reset_type_variables();
  type_expr* ty;
  try {
    ty = translate_scheme_body(env, t);
  } catch (...) {
    std::swap(cells.bound_type_variables, scheme_variables);
    throw;
  }
  std::swap(cells.bound_type_variables, scheme_variables);
  return ty;
}

type_expr* translate_runtime_type(const runtime_handler& h, Env::env env, const core_type* t) {
  state saved = std::move(cells);
  cells = state{};
  cells.scheme_alias_variables = saved.scheme_alias_variables;
  type_expr* ty;
  try {
    ty = transl_type(env, h, policy::Extensible, t);
    fix_univar_rows(ty);
  } catch (...) {
    cells = std::move(saved);
    throw;
  }
  cells = std::move(saved);
  return ty;
}

// ---------------------------------------------------------------------------
// Messages.

namespace {

void print_lid(Format::formatter& ppf, const Longident::t* lid) { Printtyp::print_longident(ppf, lid); }

// The whole trace, as every unification message prints it: the clash with
// its expansions, the nested clashes that expanded something, and the
// explanation of the deepest explained pair.
void default_unification_printer(Format::formatter& ppf, const Ctype::trace& tr, const char* t1,
                                 const char* t2) {
  Printtyp::print_unification_error(
      true, tr, [t1](Format::formatter& f) { Format::fprintf(f, "%s", t1); }, ppf,
      [t2](Format::formatter& f) { Format::fprintf(f, "%s", t2); });
}

const char* quantify_reason(type_expr* t) {
  if (t->desc->tag() == desc_tag::Tvar) return "it escapes this scope";
  if (t->desc->tag() == desc_tag::Tunivar) return "it is aliased to another variable";
  return "it is not a variable";
}

}  // namespace

unification_printer print_unification_error = default_unification_printer;

void print_error(Format::formatter& ppf, const error& e) {
  using Tag = error::Tag;
  switch (e.tag) {
    case Tag::Unbound_type_variable: Format::fprintf(ppf, "Unbound type parameter %s", e.name); return;
    case Tag::Unbound_type_constructor:
      Format::fprintf(ppf, "Unbound type constructor %a", print_lid, e.lid);
      return;
    case Tag::Unbound_type_constructor_2:
      Format::fprintf(ppf, "The type constructor@ %a@ is not yet completely defined", Printtyp::print_path,
                      e.path);
      return;
    case Tag::Type_arity_mismatch:
      Format::fprintf(ppf, "@[The type constructor %a@ expects %i argument(s),@ but is here applied to %i argument(s)@]",
                      print_lid, e.lid, e.declared, e.given);
      return;
    case Tag::Bound_type_variable: Format::fprintf(ppf, "Already bound type parameter '%s", e.name); return;
    case Tag::Recursive_type: Format::fprintf(ppf, "This type is recursive"); return;
    case Tag::Unbound_class: Format::fprintf(ppf, "Unbound class %a", print_lid, e.lid); return;
    case Tag::Unbound_row_variable: Format::fprintf(ppf, "Unbound row variable in #%a", print_lid, e.lid); return;
    case Tag::Type_mismatch: print_unification_error(ppf, e.tr, "This type", "should be an instance of type"); return;
    case Tag::Alias_type_mismatch:
      print_unification_error(ppf, e.tr, "This alias is bound to type", "but is used as an instance of type");
      return;
    case Tag::Present_has_conjunction:
      Format::fprintf(ppf, "The present constructor %s has a conjunctive type", e.name);
      return;
    case Tag::Present_has_no_type: Format::fprintf(ppf, "The present constructor %s has no type", e.name); return;
    case Tag::Constructor_mismatch:
      Printtyp::reset_variable_names();
      Printtyp::mark_shared_nodes(e.t1);
      Printtyp::mark_shared_nodes(e.t2);
      Format::fprintf(ppf, "@[<hov>%s %a@ %s@ %a@]", "This variant type contains a constructor",
                      Printtyp::print_type, e.t1, "which should be", Printtyp::print_type, e.t2);
      return;
    case Tag::Not_a_variant:
      Printtyp::reset_variable_names();
      Printtyp::mark_shared_nodes(e.t1);
      Format::fprintf(ppf, "@[The type %a@ is not a polymorphic variant type@]", Printtyp::print_type, e.t1);
      return;
    case Tag::Variant_tags:
      Format::fprintf(ppf, "Variant tags `%s@ and `%s have same hash value.@ Change one of them.", e.name, e.name2);
      return;
    case Tag::Invalid_variable_name:
      Format::fprintf(ppf, "The type variable name %s is not allowed in programs", e.name);
      return;
    case Tag::Cannot_quantify:
      Format::fprintf(ppf, "This type scheme cannot quantify '%s :@ %s.", e.name, quantify_reason(e.t1));
      return;
    case Tag::Cannot_have_lident: Format::fprintf(ppf, "This overloaded type is not allowed as a type constraint."); return;
    case Tag::Cannot_have_etype: Format::fprintf(ppf, "This expression is only permitted inside run time types"); return;
  }
}

}  // namespace Typetexp
