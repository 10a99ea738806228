// Copying and instantiation.
//
// An instance of a scheme copies every generic node to a fresh node at the
// current level and shares every other node. While an instantiation runs,
// each copied node holds Tsubst of its copy (its old description is on
// Btype's save list), so a node reached twice gets one copy; every
// instantiate operation ends with Btype::restore_copied_types, also when an
// exception passes, so no mark outlives it.
//
// Variant rows are copied through their row variable: the row variable is
// marked with Tsubst of a generic pair (copied row variable, copied variant),
// so a second variant over the same row variable becomes a link to the first
// copy. Polymorphic instances (instantiate_polymorphic) copy again, under
// each binder, every subterm that mentions a universal variable of the
// polymorphic type, so that no node of an instance is shared between two
// scopes of one universal variable; the other subterms are copied once, after
// the walk, through the ordinary copy step.
//
// A large scheme without variables is not copied: instantiate gives the
// scheme itself, whose nodes it records in shared_scheme_nodes. Those nodes
// stay generic and unchanged (unification does not link them, lower_level
// does not lower them), so the scheme reads the same after any use of it.
#include <array>
#include <climits>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "typing/types/ctype.h"
#include "typing/env/env.h"
#include "utils/clflags.h"

namespace Ctype {

using Btype::generalised_level;

type_expr* state::no_anti_unification(type_expr*, type_expr*) {
  throw std::logic_error("typing/ctype: Ctype.anti_unify_hook");
}

namespace {

[[noreturn]] void assertion(const char* what) {
  throw std::logic_error(std::string("typing/ctype: ") + what);
}

bool is_generic(const type_expr* t) { return t->level == generalised_level; }

// Restores the copied nodes when the instantiation ends, however it ends.
struct restore_on_exit {
  restore_on_exit() = default;
  restore_on_exit(const restore_on_exit&) = delete;
  restore_on_exit& operator=(const restore_on_exit&) = delete;
  ~restore_on_exit() { Btype::restore_copied_types(); }
};

// Enters a definition level for the scope's duration.
struct definition_level_scope {
  definition_level_scope() { enter_definition_level(); }
  definition_level_scope(const definition_level_scope&) = delete;
  definition_level_scope& operator=(const definition_level_scope&) = delete;
  ~definition_level_scope() { leave_definition_level(); }
};

const type_desc* copy_constr(const type_desc* d, type_expr* stub) {
  type_expr* a = memoized_abbreviation(d->path(), d->args(), current_abbreviations);
  if (a && representative(a) != stub) return Tlink(a);
  type_list args = Btype::map_types(copy_generic_nodes, d->args());
  memo_cell* cell = new_memo_cell();
  const abbrev_memo* cur = current_abbreviations->contents;
  cell->contents = cur->tag == memo_tag::Mcons ? Mlink(current_abbreviations) : cur;
  return Tconstr(d->path(), std::move(args), cell);
}

const type_desc* copy_field(const type_desc* d) {
  const field_kind* k = Btype::field_kind_representative(d->kind());
  if (k->tag == field_kind_tag::Fabsent) return Tlink(copy_generic_nodes(d->t2()));
  if (k->tag == field_kind_tag::Fvar) Btype::duplicate_field_kind(k->cell);
  return Btype::copy_description(copy_generic_nodes, d);
}

const type_desc* copy_variant(type_expr* t, const type_desc* d, type_expr* stub) {
  const row_desc* row = Btype::row_representative(d->row());
  type_expr* more = representative(row->row_more);
  if (more->desc->tag() == desc_tag::Tsubst) {
    type_expr* s = more->desc->t1();
    if (s->desc->tag() == desc_tag::Ttuple && s->desc->args().size() == 2) {
      type_expr* t2 = s->desc->args()[1];
      t->desc = Tsubst(t2);
      return Tlink(t2);
    }
  }
  bool keep = !is_generic(more);
  type_expr* more2;
  switch (more->desc->tag()) {
    case desc_tag::Tsubst:
      more2 = more->desc->t1();
      break;
    case desc_tag::Tconstr:
      if (keep) Btype::remember_description(more, more->desc);
      more2 = copy_generic_nodes(more);
      break;
    case desc_tag::Tvar:
    case desc_tag::Tunivar:
      Btype::remember_description(more, more->desc);
      more2 = keep ? more : new_type(more->desc);
      break;
    default:
      assertion("Ctype.copy_generic_nodes: row end");
  }
  more->desc = Tsubst(Btype::new_generic_type(Ttuple({more2, stub})));
  return Tvariant(Btype::copy_row_description(copy_generic_nodes, true, row, keep, more2));
}

// --- Constraint pre-pass.

template <class F>
void walk_once(std::unordered_set<type_expr*>& visited, type_expr* t, F& on_node) {
  if (!visited.insert(t).second) return;
  if (on_node(t)) return;
  Btype::iter_subtypes([&](type_expr* s) { walk_once(visited, s, on_node); }, t);
}

// --- Free universal variables.

struct univar_analysis {
  node_table<inv_type_expr*> inverted{17};
  std::unordered_map<type_expr*, node_set> free;

  void add(type_expr* u, inv_type_expr* e) {
    const type_desc* d = e->inv_type->desc;
    if (d->tag() == desc_tag::Tpoly)
      for (type_expr* v : d->args())
        if (representative(v) == u) return;
    auto it = free.find(e->inv_type);
    if (it == free.end()) {
      free.emplace(e->inv_type, node_set{u});
    } else {
      if (it->second.count(u)) return;
      it->second.insert(u);
    }
    for (inv_type_expr* p : e->inv_parents) add(u, p);
  }
};

}  // namespace

type_expr* copy_generic_nodes(type_expr* ty) {
  type_expr* t = representative(ty);
  const type_desc* d = t->desc;
  if (d->tag() == desc_tag::Tsubst) return d->t1();
  if (!is_generic(t)) return t;
  Btype::remember_description(t, d);
  type_expr* c = new_variable();
  t->desc = Btype::copy_mark(c);
  switch (d->tag()) {
    case desc_tag::Tconstr:
      c->desc = copy_constr(d, c);
      break;
    case desc_tag::Tfield:
      c->desc = copy_field(d);
      break;
    case desc_tag::Tvariant:
      c->desc = copy_variant(t, d, c);
      break;
    default:
      c->desc = Btype::copy_description(copy_generic_nodes, d);
  }
  return c;
}

namespace {

// The walk of copy_is_identity: its stack and the nodes it marked, kept
// between walks (a walk starts no other). A node it enters is generic and is
// marked by the level identity_mark, above every level of a node, until the
// walk ends.
struct identity_walk {
  std::vector<type_expr*> stack, marked;
};
constexpr int identity_mark = generalised_level + 1;

// The number of nodes from which instantiate shares a scheme without
// variables instead of copying it.
constexpr std::size_t smallest_shared_scheme = 64;

// Whether the copy of the generic node T would be T: its description holds
// no cell that a copy duplicates, and no path newer than LEVEL.
bool copies_as_itself(const type_expr* t, int level) {
  const type_desc* d = t->desc;
  switch (d->tag()) {
    case desc_tag::Ttuple:
      return true;
    case desc_tag::Tconstr:
      return Path::max_stamp(d->path()) <= level;
    case desc_tag::Tarrow:
      return Btype::commutable_representative(d->commu())->tag == commutable_tag::Cok;
    default:
      return false;
  }
}

// The walk of copy_is_identity, whose marked nodes it leaves in w.marked:
// all of TY's nodes when the answer is yes.
bool identity_walk_from(identity_walk& w, type_expr* ty, int level) {
  // A copy inside an expansion links constructors to the memo of the
  // abbreviations being expanded; one made while another copy runs reads
  // its marks; under -rectypes a generic cycle of tuples would never be
  // linked by unification, which would then not end; under -principal the
  // levels of an instance tell whether its use is principal.
  if (Clflags::recursive_types || Clflags::principal || Btype::copy_in_progress() ||
      current_abbreviations->contents->tag != memo_tag::Mnil)
    return false;
  w.stack.assign(1, ty);
  w.marked.clear();
  bool identity = true;
  while (identity && !w.stack.empty()) {
    type_expr* t = representative(w.stack.back());
    w.stack.pop_back();
    if (t->level == identity_mark) continue;
    // A copy would share a node that is not generic, but a scheme shared
    // whole must be generic whole: the generalisation of a type that holds
    // an instance stops at its generic nodes, and would miss the others.
    identity = t->level == generalised_level && copies_as_itself(t, level);
    if (!identity) break;
    t->level = identity_mark;
    w.marked.push_back(t);
    Btype::iter_subtypes([&w](type_expr* s) { w.stack.push_back(s); }, t);
  }
  for (type_expr* t : w.marked) t->level = generalised_level;
  return identity;
}

identity_walk walk;

}  // namespace

bool copy_is_identity(type_expr* ty, int level) { return identity_walk_from(walk, ty, level); }

namespace {
// Whether the copy of T is one node that marks nothing: T is a generic
// constructor without arguments (the type of a constant, of a predefined or
// of an abstract type), and no other copy is under way, whose marks the
// restoration at the end of the instantiation would undo.
bool copies_alone(const type_expr* t) {
  return is_generic(t) && t->desc->tag() == desc_tag::Tconstr && t->desc->args().empty() &&
         !Btype::copy_in_progress();
}
}  // namespace

type_expr* instantiate(type_expr* scheme) {
  type_expr* t = representative(scheme);
  if (copies_alone(t)) {
    // What copy_generic_nodes makes of it, without the mark it would leave
    // on T and restore: nothing the copy reads goes through T.
    type_expr* c = new_variable();
    c->desc = copy_constr(t->desc, c);
    return c;
  }
  const int before = Btype::node_counter();
  type_expr* copy;
  {
    restore_on_exit restore;
    copy = copy_generic_nodes(instantiate_constraint_type(scheme));
  }
  // A large scheme without variables is its own instance. Types built from
  // the types of other values (a pair of a pair of ...) share their parts,
  // and copies of them would not: each would be a new part, so the types
  // built from them would double at each step. A small one is copied, so
  // that unification may link the copy, as it links other instances, to
  // the type it meets (which then names the instance's type). The copy
  // makes one node per node of a scheme it would share, so only a copy of
  // that many nodes is worth the walk that tells.
  if (Btype::node_counter() - before >= (int)smallest_shared_scheme && is_generic(t) &&
      identity_walk_from(walk, t, INT_MAX) && walk.marked.size() >= smallest_shared_scheme) {
    if (!cells.shared_scheme_nodes.count(t))
      cells.shared_scheme_nodes.insert(walk.marked.begin(), walk.marked.end());
    return t;
  }
  return copy;
}

type_list instantiate_list(const type_list& schemes) {
  restore_on_exit restore;
  return Btype::map_types(copy_generic_nodes, schemes);
}

std::pair<type_list, type_expr*> instantiate_constructor(const constructor_description* c) {
  restore_on_exit restore;
  type_expr* res = copy_generic_nodes(c->cstr_res);
  type_list args = Btype::map_types(copy_generic_nodes, c->cstr_args);
  return {std::move(args), res};
}

std::pair<type_list, type_expr*> instantiate_parameterized(const type_list& params,
                                                           type_expr* body) {
  restore_on_exit restore;
  type_list ps = Btype::map_types(copy_generic_nodes, params);
  type_expr* b = copy_generic_nodes(body);
  return {std::move(ps), b};
}

std::tuple<type_list, type_list, type_expr*> instantiate_parameterized_2(const type_list& p1,
                                                                         const type_list& p2,
                                                                         type_expr* body) {
  restore_on_exit restore;
  type_list a = Btype::map_types(copy_generic_nodes, p1);
  type_list b = Btype::map_types(copy_generic_nodes, p2);
  type_expr* t = copy_generic_nodes(body);
  return {std::move(a), std::move(b), t};
}

std::pair<type_list, const class_type*> instantiate_class_type(const type_list& params,
                                                               const class_type* c) {
  restore_on_exit restore;
  type_list ps = Btype::map_types(copy_generic_nodes, params);
  const class_type* ct = copy_class_type(c);
  return {std::move(ps), ct};
}

const class_type* copy_class_type(const class_type* c) {
  auto* r = Arena::make<class_type>(*c);
  switch (c->tag) {
    case class_type_tag::Tcty_constr:
      r->body = copy_class_type(c->body);
      r->args = Btype::map_types(copy_generic_nodes, c->args);
      return r;
    case class_type_tag::Tcty_signature: {
      auto* s = Arena::make<class_signature>(*c->sign);
      for (auto& [p, args] : s->cty_inher) args = Btype::map_types(copy_generic_nodes, args);
      for (auto& [name, v] : s->cty_vars) std::get<2>(v) = copy_generic_nodes(std::get<2>(v));
      s->cty_self = copy_generic_nodes(c->sign->cty_self);
      r->sign = s;
      return r;
    }
    case class_type_tag::Tcty_fun:
      r->body = copy_class_type(c->body);
      r->arg = copy_generic_nodes(c->arg);
      return r;
  }
  return r;
}

label_instance instantiate_label(bool fixed, const label_description* l) {
  restore_on_exit restore;
  type_expr* res = copy_generic_nodes(l->lbl_res);
  type_expr* a = representative(l->lbl_arg);
  if (a->desc->tag() == desc_tag::Tpoly) {
    auto [vars, arg] = instantiate_polymorphic(fixed, a->desc->args(), a->desc->t1());
    return {std::move(vars), arg, res};
  }
  return {{}, copy_generic_nodes(l->lbl_arg), res};
}

type_expr* instantiate_constraint_type(type_expr* ty) {
  type_expr* t = representative(ty);
  if (t->desc->tag() != desc_tag::Tkonst && t->desc->tag() != desc_tag::Toverload) return t;
  type_expr* t2 = generalized_constraint_copy(t);
  share_constraint_only_variables(t2);
  return t2;
}

type_expr* generalized_constraint_copy(type_expr* t) {
  type_expr* c;
  {
    definition_level_scope level;
    restore_on_exit restore;
    c = copy_generic_nodes(t);
  }
  generalize_type_simple(c);
  if (c == t) assertion("Ctype.generalized_constraint_copy: not generic");
  type_expr* r = Arena::make<type_expr>(type_expr{c->desc, c->level, c->id});
  c->desc = Tlink(t);
  return r;
}

void share_constraint_only_variables(type_expr* ty) {
  type_expr* t = representative(ty);
  const type_desc* d = t->desc;
  if (d->tag() != desc_tag::Tkonst && d->tag() != desc_tag::Toverload)
    assertion("Ctype.share_constraint_only_variables");
  std::unordered_set<type_expr*> vars;
  if (d->tag() == desc_tag::Tkonst) {
    std::unordered_set<type_expr*> visited;
    auto collect = [&](type_expr* n) {
      if (n->desc->tag() != desc_tag::Tvar || !is_generic(n)) return false;
      vars.insert(n);
      return true;
    };
    walk_once(visited, d->t1(), collect);
  }
  std::unordered_set<type_expr*> visited;
  auto share = [&](type_expr* n) {
    if (n->desc->tag() != desc_tag::Tvar || !is_generic(n)) return false;
    if (!vars.count(n)) {
      Btype::remember_description(n, n->desc);
      n->desc = Tsubst(n);
    }
    return true;
  };
  if (d->tag() == desc_tag::Toverload) {
    walk_once(visited, t, share);
    return;
  }
  for (const konst_elem& e : *d->konst()) {
    walk_once(visited, e.ktype, share);
    if (e.kdepend) walk_once(visited, e.kdepend, share);
  }
}

namespace {

// PARENTS is the caller's vector at the root and a one-element array below
// it (a node is reached from one parent), so no vector is built per node.
template <class Parents>
void add_inverted(node_table<inv_type_expr*>& table, const Parents& parents, type_expr* ty) {
  type_expr* t = representative(ty);
  if (inv_type_expr** e = table.find_opt(t)) {
    auto& ps = (*e)->inv_parents;
    ps.insert(ps.begin(), parents.begin(), parents.end());
    return;
  }
  std::vector<inv_type_expr*> ps(parents.begin(), parents.end());
  auto* e = Arena::make<inv_type_expr>(inv_type_expr{t, std::move(ps)});
  table.add(t, e);
  std::array<inv_type_expr*, 1> self{e};
  Btype::iter_subtypes([&](type_expr* s) { add_inverted(table, self, s); }, t);
}

}  // namespace

void build_inverted_graph(node_table<inv_type_expr*>& table,
                          const std::vector<inv_type_expr*>& parents, type_expr* ty) {
  add_inverted(table, parents, ty);
}

free_univars_fn compute_free_universal_variables(type_expr* ty) {
  auto a = std::make_shared<univar_analysis>();
  build_inverted_graph(a->inverted, {}, ty);
  std::vector<inv_type_expr*> univars;
  a->inverted.iter([&](type_expr* const&, inv_type_expr* const& e) {
    if (e->inv_type->desc->tag() == desc_tag::Tunivar) univars.push_back(e);
  });
  for (inv_type_expr* e : univars) a->add(e->inv_type, e);
  return [a](type_expr* t) -> const node_set& {
    static const node_set none;
    auto it = a->free.find(t);
    return it == a->free.end() ? none : it->second;
  };
}

std::vector<type_expr*> diff_list(const univar_list* l, const univar_list* tail) {
  std::vector<type_expr*> r;
  for (; l != tail; l = l->tail) {
    if (!l) throw std::invalid_argument("Ctype.diff_list");
    r.push_back(l->head);
  }
  return r;
}

bool univars_conflict(const node_set& s, const std::vector<type_expr*>& l) {
  for (type_expr* t : l)
    if (s.count(representative(t))) return true;
  return false;
}

namespace {

const separation_visited* find_copy(const separation_visited* v, type_expr* t) {
  for (; v; v = v->next)
    if (v->node == t) return v;
  return nullptr;
}

bool is_structure(desc_tag tag) {
  return tag == desc_tag::Tarrow || tag == desc_tag::Ttuple || tag == desc_tag::Tconstr ||
         tag == desc_tag::Tobject || tag == desc_tag::Tvariant;
}

}  // namespace

type_expr* copy_separating_univars(bool fixed, const free_univars_fn& free,
                                   const univar_list* bound, const separation_visited* visited,
                                   type_expr* ty) {
  type_expr* t = representative(ty);
  const node_set& s = free(t);
  if (s.empty()) {
    if (!is_generic(t)) return t;
    type_expr* c = new_variable();
    delayed_copies.push_back([c, t] { c->desc = Tlink(copy_generic_nodes(t)); });
    return c;
  }
  if (const separation_visited* e = find_copy(visited, t)) {
    std::vector<type_expr*> d;
    if (t->desc->tag() != desc_tag::Tunivar) d = diff_list(bound, e->bound);
    if (d.empty() || !univars_conflict(s, d)) return e->copy;
  }
  type_expr* c = new_variable();
  const separation_visited* v2 = visited;
  if (is_structure(t->desc->tag()))
    v2 = Arena::make<separation_visited>(separation_visited{t, c, bound, visited});
  auto rec = [&](type_expr* x) { return copy_separating_univars(fixed, free, bound, v2, x); };
  const type_desc* d = t->desc;
  switch (d->tag()) {
    case desc_tag::Tvariant: {
      const row_desc* row = Btype::row_representative(d->row());
      type_expr* more = representative(row->row_more);
      bool keep = more->desc->tag() == desc_tag::Tvar && !is_generic(more);
      type_expr* more2 = rec(more);
      bool fixed2 = fixed && representative(more2)->desc->tag() == desc_tag::Tvar;
      c->desc = Tvariant(Btype::copy_row_description(rec, fixed2, row, keep, more2));
      break;
    }
    case desc_tag::Tpoly: {
      type_list vs2;
      const univar_list* bound2 = bound;
      for (auto it = d->args().rbegin(); it != d->args().rend(); ++it)
        bound2 = Arena::make<univar_list>(univar_list{representative(*it), bound2});
      for (std::size_t i = 0; i < d->args().size(); ++i) vs2.push_back(new_type(Tunivar()));
      const separation_visited* v3 = v2;
      for (std::size_t i = d->args().size(); i-- > 0;)
        v3 = Arena::make<separation_visited>(
            separation_visited{representative(d->args()[i]), vs2[i], bound2, v3});
      type_expr* body = copy_separating_univars(fixed, free, bound2, v3, d->t1());
      c->desc = Tpoly(body, std::move(vs2));
      break;
    }
    default:
      c->desc = Btype::copy_description(rec, d);
  }
  return c;
}

std::pair<type_list, type_expr*> instantiate_polymorphic(bool fixed, const type_list& univars,
                                                         type_expr* body) {
  restore_on_exit restore;
  type_list vars;
  vars.reserve(univars.size());
  for (std::size_t i = 0; i < univars.size(); ++i) vars.push_back(new_variable());
  const separation_visited* visited = nullptr;
  for (std::size_t i = univars.size(); i-- > 0;)
    visited = Arena::make<separation_visited>(
        separation_visited{representative(univars[i]), vars[i], nullptr, visited});
  delayed_copies.clear();
  type_expr* t =
      copy_separating_univars(fixed, compute_free_universal_variables(body), nullptr, visited, body);
  std::vector<std::function<void()>> pending;
  pending.swap(delayed_copies);
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) (*it)();
  return {std::move(vars), t};
}

}  // namespace Ctype
