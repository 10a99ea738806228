// Services of the type algebra on whole type graphs after inference: the
// normalisation done before a type is printed or stored, the copies that no
// longer mention an identifier going out of scope, and small services on
// single types (cyclic abbreviations, arity, head copies for printing,
// folding a type into an abbreviation, conjunctive variant types).
//
// Normalisation marks the nodes it has visited (negative levels) so shared
// and cyclic graphs are visited once; normalize_type_graph clears the marks.
// Its changes to node descriptions are logged, like every change a
// backtrack must be able to undo.
//
// A non-dependent copy records each copied node with its copy in a table of
// its own, so that sharing and cycles are kept; variables are shared with the
// input, not copied. The table plays the part of Tsubst marks: expanding an
// abbreviation in the middle of a copy runs another copy (instantiation of
// the abbreviation's body) that restores Btype's save list when it ends, which
// would wipe marks written into the nodes. A variant's row variable is
// entered in a second table pointing to the variant's copy, so that other
// variant nodes sharing the row share the copy. Nothing of the input is
// written, so every exit leaves the input as it was. Abbreviations whose path
// mentions the identifier are expanded and the expansion copied; one that
// cannot be expanded makes the copy fail with Not_found.
#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "typing/types/ctype.h"
#include "typing/env/env.h"
#include "utils/misc.h"

namespace Ctype {

namespace {

[[noreturn]] void assertion(const char* what) {
  throw std::logic_error(std::string("typing/ctype: ") + what);
}

bool is_marked(const type_expr* t) { return t->level < 0; }

// ---------------------------------------------------------------------------
// Normalisation.

bool type_in(Env::env env, const type_list& keep, type_expr* u) {
  for (type_expr* k : keep)
    if (types_equal(env, false, {k}, {u})) return true;
  return false;
}

// A conjunctive field with its duplicate types removed, or the field itself.
const row_field* deduplicate_conjunctive_row_field(Env::env env, const row_field* f) {
  if (f->tag != row_field_tag::Reither || f->args.size() < 2) return f;
  type_list keep{f->args[0]};  // newest first
  for (std::size_t i = 1; i < f->args.size(); ++i)
    if (!type_in(env, keep, f->args[i])) keep.insert(keep.begin(), f->args[i]);
  if (keep.size() > f->args.size() - 1) return f;
  std::reverse(keep.begin(), keep.end());
  const row_field* f2 = Reither(f->constant, std::move(keep), f->matching, new_row_field_cell());
  Btype::set_row_field_link(f->cell, f2);
  return f2;
}

void normalize_variant(Env::env env, type_expr* t) {
  const row_desc* row = Btype::row_representative(t->desc->row());
  std::vector<row_field_list::value_type> fields;
  fields.reserve(row->row_fields.size());
  for (const auto& [l, f0] : row->row_fields) {
    const row_field* f = deduplicate_conjunctive_row_field(env, Btype::row_field_representative(f0));
    if (f->tag == row_field_tag::Rabsent) continue;
    fields.emplace_back(l, f);
  }
  std::stable_sort(fields.begin(), fields.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  Btype::log_type_change(t);
  t->desc = Tvariant(make_row(row_field_list(std::move(fields)), row->row_more, row->row_closed, row->row_fixed,
                              row->row_name));
}

void normalize_object_name(type_expr* t) {
  name_cell* cell = t->desc->oname();
  const type_name* n = cell->contents;
  if (!n) return;
  if (n->args.empty()) Misc::fatal_error("Ctype.normalize_type_rec");
  type_expr* v = n->args.front();
  type_expr* v2 = Btype::representative(v);
  switch (v2->desc->tag()) {
    case desc_tag::Tnil: {
      // The row has been closed: the object is the abbreviation itself.
      type_list args(n->args.begin() + 1, n->args.end());
      Btype::log_type_change(t);
      t->desc = Tconstr(n->path, std::move(args), new_memo_cell());
      return;
    }
    case desc_tag::Tvar:
    case desc_tag::Tunivar: {
      if (v2 == v) return;
      type_list args = n->args;
      args.front() = v2;
      Btype::set_type_name(cell, make_type_name(n->path, std::move(args)));
      return;
    }
    default:
      Btype::set_type_name(cell, nullptr);
      return;
  }
}

void normalize_object_fields(type_expr* t, type_expr* chain) {
  type_expr* fi = Btype::representative(chain);
  if (is_marked(fi)) return;
  auto [sorted, rest] = sorted_object_fields(fi);
  type_expr* fi2 = build_field_chain(fi->level, sorted, rest);
  Btype::log_type_change(t);
  // The chain's head is rewritten too: logged as well, so that a backtrack
  // gives it back its own chain.
  Btype::log_type_change(fi);
  fi->desc = fi2->desc;
}

// ---------------------------------------------------------------------------
// Non-dependent copies.

struct nondep_copier {
  Env::env env;
  const Ident::t* id;
  std::unordered_map<type_expr*, type_expr*> copies;
  std::unordered_map<type_expr*, type_expr*> variants;  // row variable -> variant copy

  nondep_copier(Env::env e, const Ident::t* i) : env(e), id(i) {}

  type_expr* operator()(type_expr* ty) { return copy(ty); }

  type_expr* copy(type_expr* ty) {
    type_expr* t = Btype::representative(ty);
    switch (t->desc->tag()) {
      case desc_tag::Tvar:
      case desc_tag::Tunivar:
        return t;
      default:
        break;
    }
    auto [it, fresh] = copies.emplace(t, nullptr);
    if (!fresh) return it->second;
    type_expr* t2 = Btype::new_generic_var();
    it->second = t2;
    t2->desc = copy_desc(t, t2, t->desc);
    return t2;
  }

  const type_desc* copy_desc(type_expr* t, type_expr* t2, const type_desc* d) {
    switch (d->tag()) {
      case desc_tag::Tconstr:
        return copy_constr(t, d);
      case desc_tag::Tobject:
        return copy_object(d);
      case desc_tag::Tvariant:
        return copy_variant(t, t2, d);
      default:
        return Btype::copy_description(*this, d);
    }
  }

  const type_desc* copy_constr(type_expr* t, const type_desc* d) {
    if (!Path::contains_ident(id, d->path()))
      return Tconstr(d->path(), Btype::map_types(*this, d->args()), new_memo_cell());
    type_expr* expansion;
    try {
      expansion = expand_abbreviation(env, Btype::new_type_at_level(t->level, d));
    } catch (const Cannot_expand&) {
      throw Not_found();
    }
    return Tlink(copy(expansion));
  }

  const type_desc* copy_object(const type_desc* d) {
    const type_name* n = d->oname()->contents;
    const type_name* n2 = nullptr;
    if (n && !Path::contains_ident(id, n->path))
      n2 = make_type_name(n->path, Btype::map_types(*this, n->args));
    name_cell* cell = new_name_cell(n2);
    return Tobject(copy(d->t1()), cell);
  }

  const type_desc* copy_variant(type_expr* t, type_expr* t2, const type_desc* d) {
    const row_desc* row = Btype::row_representative(d->row());
    type_expr* more = Btype::representative(row->row_more);
    auto [it, fresh] = variants.emplace(more, t2);
    if (!fresh) {
      // Copied already through another node sharing the row.
      copies[t] = it->second;
      return Tlink(it->second);
    }
    bool is_static = Btype::row_is_static(row);
    type_expr* more2 = is_static ? Btype::new_generic_var() : more;
    const row_desc* r = Btype::copy_row_description(*this, true, row, true, more2);
    if (r->row_name && Path::contains_ident(id, r->row_name->path))
      r = make_row(r->row_fields, r->row_more, r->row_closed, r->row_fixed, nullptr);
    return Tvariant(r);
  }
};

type_list copy_list(nondep_copier& c, const type_list& l) { return Btype::map_types(c, l); }

type_expr* copy_option(nondep_copier& c, type_expr* t) { return t ? c.copy(t) : nullptr; }

type_kind_desc copy_kind(nondep_copier& c, const type_kind_desc& k) {
  type_kind_desc r = k;
  for (auto& [name, args] : r.constructors) args = copy_list(c, args);
  for (label_decl& l : r.labels) l.type = c.copy(l.type);
  return r;
}

const class_type* class_type_without_ident(nondep_copier& c, const class_type* cty);

const class_signature* class_signature_without_ident(nondep_copier& c,
                                                     const class_signature* s) {
  class_signature* r = Arena::make<class_signature>();
  r->cty_self = c.copy(s->cty_self);
  for (const auto& [name, v] : s->cty_vars) {
    const auto& [mut, virt, ty] = v;
    r->cty_vars.emplace(name, std::make_tuple(mut, virt, c.copy(ty)));
  }
  r->cty_concr = s->cty_concr;
  for (const auto& [p, args] : s->cty_inher) r->cty_inher.emplace_back(p, copy_list(c, args));
  return r;
}

const class_type* class_type_without_ident(nondep_copier& c, const class_type* cty) {
  switch (cty->tag) {
    case class_type_tag::Tcty_constr: {
      if (Path::contains_ident(c.id, cty->path)) return class_type_without_ident(c, cty->body);
      class_type* r = Arena::make<class_type>(*cty);
      r->args = copy_list(c, cty->args);
      r->body = class_type_without_ident(c, cty->body);
      return r;
    }
    case class_type_tag::Tcty_signature: {
      class_type* r = Arena::make<class_type>(*cty);
      r->sign = class_signature_without_ident(c, cty->sign);
      return r;
    }
    case class_type_tag::Tcty_fun: {
      class_type* r = Arena::make<class_type>(*cty);
      r->arg = c.copy(cty->arg);
      r->body = class_type_without_ident(c, cty->body);
      return r;
    }
  }
  assertion("class_type_without_ident");
}

// ---------------------------------------------------------------------------
// Small services.

bool abbreviation_cycle_walk(Env::env env, Ident::t* id, std::vector<type_expr*>& seen,
                             type_expr* ty) {
  type_expr* t = Btype::representative(ty);
  if (t->desc->tag() != desc_tag::Tconstr) return false;
  const Path::t* p = t->desc->path();
  if (p->kind == Path::Kind::Pident && !Ident::structural_less()(p->ident, id) &&
      !Ident::structural_less()(id, p->ident))
    return true;
  if (std::find(seen.begin(), seen.end(), t) != seen.end()) return true;
  try {
    type_expr* e = expand_abbreviation_opt(env, t);
    if (!e) return false;
    seen.push_back(t);
    return abbreviation_cycle_walk(env, id, seen, e);
  } catch (const Cannot_expand&) {
    return false;
  } catch (const Unify&) {
    return true;
  }
}

void unify_conjunctive_row_fields(Env::env env, const row_desc* row) {
  for (const auto& [l, f0] : row->row_fields) {
    const row_field* f = Btype::row_field_representative(f0);
    if (f->tag != row_field_tag::Reither || f->args.size() < 2) continue;
    type_expr* t1 = f->args.front();
    for (std::size_t i = 1; i < f->args.size(); ++i) unify_types_fresh(env, t1, f->args[i]);
    Btype::set_row_field_link(f->cell,
                              Reither(f->constant, {t1}, f->matching, new_row_field_cell()));
  }
}

void conjunctive_walk(Env::env env, std::vector<type_expr*>& visited, type_expr* ty) {
  type_expr* t = Btype::representative(ty);
  if (std::find(visited.begin(), visited.end(), t) != visited.end()) return;
  visited.push_back(t);
  auto walk = [&](type_expr* c) { conjunctive_walk(env, visited, c); };
  if (t->desc->tag() != desc_tag::Tvariant) {
    Btype::iter_subtypes(walk, t);
    return;
  }
  const row_desc* row = Btype::row_representative(t->desc->row());
  unify_conjunctive_row_fields(env, row);
  Btype::iter_row_types(walk, Btype::row_representative(t->desc->row()));
}

}  // namespace

// ---------------------------------------------------------------------------

void normalize_type_rec(Env::env env, type_expr* ty) {
  type_expr* t = Btype::representative(ty);
  if (is_marked(t)) return;
  Btype::mark_type_node(t);
  const type_desc* d = t->desc;
  if (d->tag() == desc_tag::Tvariant) normalize_variant(env, t);
  if (d->tag() == desc_tag::Tobject) {
    normalize_object_name(t);
    normalize_object_fields(t, d->t1());
  }
  Btype::iter_subtypes([env](type_expr* c) { normalize_type_rec(env, c); }, t);
}

void normalize_type_graph(Env::env env, type_expr* ty) {
  normalize_type_rec(env, ty);
  Btype::clear_visited(ty);
}

bool abbreviation_is_cyclic(Env::env env, Ident::t* id, type_expr* ty) {
  std::vector<type_expr*> seen;
  return abbreviation_cycle_walk(env, id, seen, ty);
}

int function_type_arity(type_expr* ty) {
  int n = 0;
  for (type_expr* t = Btype::representative(ty); t->desc->tag() == desc_tag::Tarrow;
       t = Btype::representative(t->desc->t2()))
    ++n;
  return n;
}

type_expr* unalias_object_fields(type_expr* chain) {
  type_expr* c = Btype::representative(chain);
  const type_desc* d = c->desc;
  switch (d->tag()) {
    case desc_tag::Tfield:
      return Btype::new_type_at_level(
          c->level, Tfield(d->name(), d->kind(), d->t1(), unalias_object_fields(d->t2())));
    case desc_tag::Tvar:
    case desc_tag::Tnil:
      return Btype::new_type_at_level(c->level, d);
    case desc_tag::Tunivar:
      return c;
    case desc_tag::Tconstr:
      return Btype::new_type_at_level(c->level, Tvar());
    default:
      assertion("unalias_object_fields");
  }
}

type_expr* fresh_head_copy(type_expr* ty) {
  type_expr* t = Btype::representative(ty);
  const type_desc* d = t->desc;
  switch (d->tag()) {
    case desc_tag::Tvar:
    case desc_tag::Tunivar:
      return t;
    case desc_tag::Tobject:
      return Btype::new_type_at_level(d->t1()->level,
                                      Tobject(unalias_object_fields(d->t1()), d->oname()));
    case desc_tag::Tvariant: {
      const row_desc* row = Btype::row_representative(d->row());
      type_expr* more = Btype::representative(row->row_more);
      type_expr* more2 = Btype::new_type_at_level(more->level, more->desc);
      return Btype::new_type_at_level(
          t->level,
          Tvariant(make_row(row->row_fields, more2, row->row_closed, row->row_fixed, row->row_name)));
    }
    default:
      return Btype::new_type_at_level(t->level, d);
  }
}

type_expr* fold_into_abbreviation(Ident::t* id, const type_list& args, type_expr* ty) {
  type_expr* t = Btype::representative(ty);
  if (t->desc->tag() == desc_tag::Tvar) return t;
  for (type_expr* a : args)
    if (occurs_in(a, t)) return t;
  type_expr* t2 = Btype::new_type_at_level(t->level, t->desc);
  type_expr* abbrev =
      Btype::new_type_at_level(t->level, Tconstr(Path::Pident(id), args, new_memo_cell()));
  Btype::link_type(t, abbrev);
  return t2;
}

void unify_conjunctive_variant_types(Env::env env, const type_list& params) {
  for (type_expr* p : params) {
    std::vector<type_expr*> visited;
    conjunctive_walk(env, visited, p);
  }
}

type_expr* type_without_ident(Env::env env, const Ident::t* id, type_expr* ty) {
  nondep_copier c{env, id};
  return c.copy(ty);
}

const type_declaration* type_declaration_without_ident(Env::env env, const Ident::t* mid,
                                                       Ident::t* id, bool covariant,
                                                       const type_declaration* decl) {
  nondep_copier c{env, mid};
  type_declaration* r = Arena::make<type_declaration>();
  r->type_params = copy_list(c, decl->type_params);
  r->type_arity = decl->type_arity;
  r->type_manifest = nullptr;
  // The manifest before the kind: with covariant set, either can be lost
  // independently of the other.
  if (decl->type_manifest) {
    try {
      r->type_manifest = fold_into_abbreviation(id, r->type_params, c.copy(decl->type_manifest));
    } catch (const Not_found&) {
      if (!covariant) throw;
    }
  }
  try {
    r->type_kind = copy_kind(c, decl->type_kind);
  } catch (const Not_found&) {
    if (!covariant) throw;
    r->type_kind = type_kind_desc{};
  }
  r->type_variance = decl->type_variance;
  return r;
}

class_declaration* class_declaration_without_ident(Env::env env, const Ident::t* id,
                                                   const class_declaration* decl) {
  if (Path::contains_ident(id, decl->cty_path))
    assertion("class_declaration_without_ident: the class path mentions the identifier");
  nondep_copier c{env, id};
  class_declaration* r = Arena::make<class_declaration>();
  r->cty_params = copy_list(c, decl->cty_params);
  r->cty_type = class_type_without_ident(c, decl->cty_type);
  r->cty_path = decl->cty_path;
  r->cty_new = copy_option(c, decl->cty_new);
  r->cty_variance = decl->cty_variance;
  return r;
}

const cltype_declaration* class_type_declaration_without_ident(Env::env env,
                                                               const Ident::t* id,
                                                               const cltype_declaration* decl) {
  if (Path::contains_ident(id, decl->clty_path))
    assertion("class_type_declaration_without_ident: the class path mentions the identifier");
  nondep_copier c{env, id};
  cltype_declaration* r = Arena::make<cltype_declaration>();
  r->clty_params = copy_list(c, decl->clty_params);
  r->clty_type = class_type_without_ident(c, decl->clty_type);
  r->clty_path = decl->clty_path;
  r->clty_variance = decl->clty_variance;
  return r;
}

}  // namespace Ctype
