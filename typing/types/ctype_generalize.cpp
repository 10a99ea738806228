// Generalisation and closedness.
//
// A definition typed between enter_definition_level and
// leave_definition_level leaves its own nodes above the current level. The
// generalisers turn such nodes generic and stop at nodes at or below the
// current level (they belong to enclosing definitions) and at nodes already
// generic, so each is linear in the nodes it changes. lower_level is the
// opposite move, for a type that escapes into an older scope: every node
// above the target level is lowered to it, and an abbreviation whose path is
// newer than the target level is expanded first (or reported as an escape).
//
// Level changes of existing nodes go through Btype::set_type_level so that a
// backtrack restores them. The closedness walks mark visited nodes in their
// levels (v becomes -1 - v) and clear the marks before returning, except
// collect_free_variables and check_type_closed, whose callers clear them.
#include <stdexcept>

#include "typing/types/ctype.h"
#include "typing/env/env.h"
#include "typing/types/subst.h"
#include "utils/misc.h"

namespace Ctype {

using Btype::generalised_level;

namespace {

bool is_generic(const type_expr* t) { return t->level == generalised_level; }

void forget_simple_abbrevs() { simple_abbrevs->contents = Mnil(); }

void mark_node(type_expr* t) { t->level = Btype::mark_pivot - t->level; }

// --- Full and structural generalisation.

// A frontier that keeps nothing, for the walks whose callers want none.
struct no_frontier {
  void push_back(type_expr*) {}
};

// Makes every node above the current level below TY generic, and adds the
// nodes where the walk stops to FRONTIER (a type_list or a no_frontier).
template <class Frontier>
void generalize_walk(Frontier& frontier, type_expr* ty) {
  type_expr* t = representative(ty);
  if (t->level <= current_level || is_generic(t)) {
    frontier.push_back(t);
    return;
  }
  Btype::set_type_level(t, generalised_level);
  auto walk = [&](type_expr* s) { generalize_walk(frontier, s); };
  if (t->desc->tag() == desc_tag::Tconstr) Btype::iter_memo_types(walk, t->desc->memo()->contents);
  Btype::iter_subtypes(walk, t);
}

void generalize_structure_walk(int var_level, type_expr* ty) {
  type_expr* t = representative(ty);
  if (is_generic(t)) return;
  if (t->desc->tag() == desc_tag::Tvar && t->level > var_level) {
    Btype::set_type_level(t, var_level);
    return;
  }
  if (t->level <= current_level) return;
  Btype::set_type_level(t, generalised_level);
  if (t->desc->tag() == desc_tag::Tconstr) t->desc->memo()->contents = Mnil();
  Btype::iter_subtypes([&](type_expr* s) { generalize_structure_walk(var_level, s); }, t);
}

// --- Lowering.

type_expr* fresh_at(int level) { return new_variable_at_level(level); }

void lower_walk(Env::env env, int level, type_expr* t0) {
  type_expr* t = representative(t0);
  if (t->level <= level) return;
  // A generic part of a scheme that its instances share holds nothing to
  // lower; left generic, it stays out of unification's reach.
  if (is_shared_scheme_node(t) && copy_is_identity(t, level)) return;
  const type_desc* d = t->desc;
  switch (d->tag()) {
    case desc_tag::Tconstr:
      if (level < Path::max_stamp(d->path())) {
        type_expr* e;
        try {
          e = expand_once_hook(env, t);
        } catch (const Cannot_expand&) {
          throw Unify(trace{{t, fresh_at(level)}});
        }
        Btype::link_type(t, e);
        lower_walk(env, level, t);
        return;
      }
      break;
    case desc_tag::Tobject:
      if (d->oname()->contents && level < Path::max_stamp(d->oname()->contents->path)) {
        Btype::set_type_name(d->oname(), nullptr);
        lower_walk(env, level, t);
        return;
      }
      break;
    case desc_tag::Tvariant: {
      const row_desc* row = Btype::row_representative(d->row());
      if (row->row_name && level < Path::max_stamp(row->row_name->path)) {
        Btype::log_type_change(t);
        t->desc = Tvariant(
            make_row(row->row_fields, row->row_more, row->row_closed, row->row_fixed, nullptr));
      }
      break;
    }
    case desc_tag::Tfield:
      if (d->name() == dummy_method) throw Unify(trace{{t, fresh_at(level)}});
      break;
    default:
      break;
  }
  Btype::set_type_level(t, level);
  Btype::iter_subtypes([&](type_expr* s) { lower_walk(env, level, s); }, t);
}

void nongen_walk(Env::env env, int v, type_expr* t0) {
  type_expr* t = representative(t0);
  if (is_generic(t) || t->level <= v) return;
  Btype::set_type_level(t, generalised_level);
  const type_desc* d = t->desc;
  switch (d->tag()) {
    case desc_tag::Tconstr: {
      const std::vector<variance>* vs = declared_variances(env, d->path());
      d->memo()->contents = Mnil();
      for (std::size_t i = 0; i < d->args().size(); ++i) {
        if (vs && i < vs->size() && (*vs)[i].inj)
          lower_level(env, v, d->args()[i]);
        else
          nongen_walk(env, v, d->args()[i]);
      }
      return;
    }
    case desc_tag::Tarrow:
      lower_level(env, v, d->t1());
      nongen_walk(env, v, d->t2());
      return;
    default:
      Btype::iter_subtypes([&](type_expr* s) { nongen_walk(env, v, s); }, t);
  }
}

// --- Generalisation from roots.

// The walk's working lists are plain vectors: they die with the walk, and
// arena storage would stay behind as they grow.
using node_stack = std::vector<type_expr*>;

// The nodes met by the walk, each renumbered with the negative level -1 - k
// of its position k, and the inverted edges: the parents of entry k are the
// chain of `edges` from its `first_parent`, the most recently found first.
struct reachability {
  struct entry {
    type_expr* node;
    int first_parent;  // index in `edges`, -1 when none
  };
  struct edge {
    type_expr* parent;
    int next;
  };
  std::vector<entry> entries;
  std::vector<edge> edges;
  node_stack roots;  // most recent last
  type_expr* root;

  static std::size_t position_of(int index) { return static_cast<std::size_t>(-1 - index); }

  void add_parent(std::size_t k, type_expr* parent) {
    edges.push_back(edge{parent, entries[k].first_parent});
    entries[k].first_parent = static_cast<int>(edges.size() - 1);
  }

  // Numbers the nodes reachable from T0 above the current level and records
  // PARENT (null at a root) as one of T0's parents.
  void invert(type_expr* parent, type_expr* t0) {
    type_expr* t = representative(t0);
    if (t->level > current_level || is_generic(t)) {
      int idx = -1 - static_cast<int>(entries.size());
      entries.push_back(entry{t, -1});
      if (parent) add_parent(entries.size() - 1, parent);
      if (is_generic(t) || t == root) roots.push_back(t);
      Btype::set_type_level(t, idx);
      Btype::iter_subtypes([&](type_expr* s) { invert(t, s); }, t);
      return;
    }
    if (t->level < 0 && parent) add_parent(position_of(t->level), parent);
  }

  void raise(type_expr* n) {
    if (is_generic(n)) return;
    int first = entries[position_of(n->level)].first_parent;
    Btype::set_type_level(n, generalised_level);
    for (int e = first; e >= 0; e = edges[static_cast<std::size_t>(e)].next)
      raise(edges[static_cast<std::size_t>(e)].parent);
    if (n->desc->tag() != desc_tag::Tvariant) return;
    type_expr* m = Btype::row_more_var(n->desc->row());
    if ((m->level < 0 || m->level > current_level) && !is_generic(m))
      Btype::set_type_level(m, generalised_level);
  }
};

// --- Closedness.

struct non_closed_scheme {};

void closed_walk(type_expr* t0) {
  type_expr* t = representative(t0);
  if (t->level < 0) return;
  int v = t->level;
  mark_node(t);
  const type_desc* d = t->desc;
  switch (d->tag()) {
    case desc_tag::Tvar:
      if (v != generalised_level) throw non_closed_scheme();
      return;
    case desc_tag::Tfield:
      if (Btype::field_kind_representative(d->kind())->tag == field_kind_tag::Fpresent)
        closed_walk(d->t1());
      closed_walk(d->t2());
      return;
    case desc_tag::Tvariant: {
      const row_desc* row = Btype::row_representative(d->row());
      Btype::iter_row_types(closed_walk, row);
      if (!Btype::row_is_static(row)) closed_walk(row->row_more);
      return;
    }
    default:
      Btype::iter_subtypes(closed_walk, t);
  }
}

void free_walk(bool real, type_expr* t0) {
  type_expr* t = representative(t0);
  if (t->level < 0) return;
  mark_node(t);
  const type_desc* d = t->desc;
  auto walk_real = [](type_expr* s) { free_walk(true, s); };
  switch (d->tag()) {
    case desc_tag::Tvar:
      free_variables_found.emplace_back(t, real);
      return;
    case desc_tag::Tobject:
      free_walk(false, d->t1());
      return;
    case desc_tag::Tfield:
      free_walk(true, d->t1());
      free_walk(false, d->t2());
      return;
    case desc_tag::Tvariant: {
      const row_desc* row = Btype::row_representative(d->row());
      Btype::iter_row_types(walk_real, row);
      if (!Btype::row_is_static(row)) free_walk(false, row->row_more);
      return;
    }
    default:
      Btype::iter_subtypes(walk_real, t);
  }
}

// Generalises TY, the memo of parameterless abbreviations forgotten first.
template <class Frontier>
void generalize_into(Frontier& frontier, type_expr* ty) {
  forget_simple_abbrevs();
  generalize_walk(frontier, ty);
}

}  // namespace

void generalize_type(type_list& frontier, type_expr* ty) { generalize_into(frontier, ty); }

void generalize_type_simple(type_expr* ty) {
  no_frontier none;
  generalize_into(none, ty);
}

type_list generalize_iteratively(int min_level, const type_list& tys) {
  std::vector<type_expr*> frontier;
  for (type_expr* t : tys) generalize_into(frontier, t);
  type_list r;
  for (auto it = frontier.rbegin(); it != frontier.rend(); ++it)
    if ((*it)->level > min_level) r.push_back(*it);
  return r;
}

void generalize_structure(int var_level, type_expr* ty) {
  forget_simple_abbrevs();
  generalize_structure_walk(var_level, ty);
}

void generalize_structure_at_current_level(type_expr* ty) {
  generalize_structure(current_level, ty);
}

void generalize_structure_at_global_level(type_expr* ty) {
  generalize_structure(global_level, ty);
}

void generalize_arrow_spine(type_expr* ty) {
  for (;;) {
    type_expr* t = representative(ty);
    if (t->level < current_level || is_generic(t)) return;
    const type_desc* d = t->desc;
    if (d->tag() == desc_tag::Tarrow) {
      ty = d->t2();
    } else if (d->tag() == desc_tag::Tpoly) {
      ty = d->t1();
    } else {
      return;
    }
    Btype::set_type_level(t, generalised_level);
  }
}

void lower_level(Env::env env, int level, type_expr* ty) { lower_walk(env, level, ty); }

const std::vector<variance>* declared_variances(Env::env env, const Path::t* p) {
  try {
    return &Env::find_type_by_path(p, env)->type_variance;
  } catch (const Not_found&) {
    return nullptr;
  }
}

void lower_nongeneralizable_levels(Env::env env, type_expr* ty) {
  forget_simple_abbrevs();
  try {
    nongen_walk(env, nongen_level, ty);
  } catch (Unify& u) {
    if (u.tr.size() != 1) throw;
    throw Unify(trace{{ty, u.tr[0].second}});
  }
}

void generalize_reachable_from_roots(type_expr* root, type_expr* ty) {
  // The walk's storage is kept between calls, as the walk starts no other.
  static reachability r;
  r.entries.clear();
  r.edges.clear();
  r.roots.clear();
  r.root = representative(root);
  r.invert(nullptr, ty);
  if (r.root->level < 0) Btype::iter_subtypes([&](type_expr* s) { r.invert(nullptr, s); }, r.root);
  for (auto it = r.roots.rbegin(); it != r.roots.rend(); ++it) r.raise(*it);
  for (const reachability::entry& e : r.entries)
    if (!is_generic(e.node)) Btype::set_type_level(e.node, current_level);
}

type_expr* duplicate_type_with_levels(type_expr* ty) {
  type_expr* t = Subst::copy_type(Subst::identity, ty);
  Btype::restore_copied_types();
  return t;
}

type_expr* correct_levels(type_expr* ty) { return duplicate_type_with_levels(ty); }

const class_type* duplicate_class_type_with_levels(const class_type* c) {
  const class_type* r = Subst::apply_to_class_type(Subst::identity, c);
  Btype::restore_copied_types();
  return r;
}

bool scheme_is_closed(type_expr* ty) {
  bool closed = true;
  try {
    closed_walk(ty);
  } catch (const non_closed_scheme&) {
    closed = false;
  }
  Btype::clear_visited(ty);
  return closed;
}

namespace {

// Walks TY, leaving its free variables in free_variables_found in the
// reverse of the order collect_free_variables gives; the caller empties it.
void find_free_variables(type_expr* ty) {
  free_variables_found.clear();
  free_walk(true, ty);
}

}  // namespace

std::vector<std::pair<type_expr*, bool>> collect_free_variables(type_expr* ty) {
  find_free_variables(ty);
  std::vector<std::pair<type_expr*, bool>> r(free_variables_found.rbegin(),
                                             free_variables_found.rend());
  free_variables_found.clear();
  return r;
}

type_list free_type_variables(type_expr* ty) {
  find_free_variables(ty);
  type_list r;
  r.reserve(free_variables_found.size());
  for (auto it = free_variables_found.rbegin(); it != free_variables_found.rend(); ++it)
    r.push_back(it->first);
  free_variables_found.clear();
  Btype::clear_visited(ty);
  return r;
}

type_list generic_free_variables(type_expr* ty) {
  auto l = collect_free_variables(ty);
  Btype::clear_visited(ty);
  type_list r;
  for (const auto& [v, real] : l)
    if (is_generic(v)) r.push_back(v);
  return r;
}

// The variable reported is the first of collect_free_variables's list.
void check_type_closed(type_expr* ty) {
  find_free_variables(ty);
  if (free_variables_found.empty()) return;
  auto [var, real] = free_variables_found.back();
  free_variables_found.clear();
  throw Non_closed(var, real);
}

bool parameterized_type_is_closed(const type_list& params, type_expr* ty) {
  for (type_expr* p : params) Btype::mark_visited(p);
  bool ok = true;
  try {
    check_type_closed(ty);
  } catch (const Non_closed&) {
    ok = false;
  }
  for (type_expr* p : params) Btype::clear_visited(p);
  Btype::clear_visited(ty);
  return ok;
}

type_expr* unbound_variable_of_type_declaration(const type_declaration* d) {
  for (type_expr* p : d->type_params) Btype::mark_visited(p);
  try {
    for (const auto& c : d->type_kind.constructors)
      for (type_expr* a : c.second) check_type_closed(a);
    for (const auto& l : d->type_kind.labels) check_type_closed(l.type);
    if (d->type_manifest) check_type_closed(d->type_manifest);
  } catch (const Non_closed& e) {
    Btype::clear_visited_declaration(d);
    return e.var;
  }
  Btype::clear_visited_declaration(d);
  return nullptr;
}

std::optional<closed_class_failure> class_unbound_variable(const type_list& params,
                                                           const class_signature* sign) {
  type_expr* self = representative(sign->cty_self);
  auto [fields, rest] = sorted_object_fields(fields_of_object(self));
  for (type_expr* p : params) Btype::mark_visited(p);
  Btype::mark_visited(rest);
  for (const field& f : fields)
    if (f.label == dummy_method) Btype::mark_visited(f.type);
  Btype::mark_type_node(self);
  std::optional<closed_class_failure> failure;
  for (const field& f : fields) {
    if (Btype::field_kind_representative(f.kind)->tag != field_kind_tag::Fpresent) continue;
    try {
      check_type_closed(f.type);
    } catch (const Non_closed& e) {
      failure = closed_class_failure{closed_class_failure_tag::CC_Method, e.var, e.real, f.label,
                                     f.type};
      break;
    }
  }
  Btype::mark_subtypes(self);
  for (type_expr* p : params) Btype::clear_visited(p);
  Btype::clear_visited_class_signature(sign);
  return failure;
}

}  // namespace Ctype
